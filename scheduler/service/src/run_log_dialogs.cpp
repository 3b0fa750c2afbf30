// The run-log dialogs. Map: frmShowLog (one row, read-only) · LogDel (the template, the
// calendars' rules, OK, Delete All, the unload).
#include "scheduler/service/run_log_dialogs.h"

#include <optional>
#include <string>

#include "platform/clock.h"
#include "scheduler/common/common.h"
#include "scheduler/service/scheduler_loop.h"
#include "scheduler/store/date_time_text.h"
#include "ui/host.h"
#include "ui/modal.h"
#include "ui/modeless.h"
#include "ui/month_calendar.h"

namespace ktw::scheduler {
namespace {

// Centres on the whole screen, not on the owner: a dialog 400 wide on a screen 1920 wide gets its
// left edge at 760. The size is passed on unchanged.
void Centre(ui::Dialog& d) {
  const ui::SystemMetrics& m = ui::CurrentHost().metrics();
  const ui::Rect r = d.rect();
  d.Move({(m.cxScreen - r.cx) / 2, (m.cyScreen - r.cy) / 2, r.cx, r.cy});
}

// Caption ids are this base plus the row's distance from kShowLogReport, so the caption of the
// first row is 300. They must stay clear of the ids of the value controls.
constexpr int kCaptionBase = 300;
constexpr int kRowHeight = 12;

// One row describes a line of the dialog for both users of the table: ShowLogTemplate builds the
// caption and value control from it, and OnInit fills that control from the named log field. A new
// line therefore needs one new entry here, and a taller template.
struct FieldRow {
  int id;
  const char* caption;
  LogField field;
  // True gives a read-only edit box, in which a long text can be scrolled; false gives plain
  // static text.
  bool edit;
};
constexpr FieldRow kRows[] = {
    {kShowLogReport, "Report:", LogField::Report, true},
    {kShowLogPath, "Path:", LogField::Path, true},
    {kShowLogDescription, "Description:", LogField::Description, false},
    {kShowLogStartingDate, "Starting Date:", LogField::StartingDate, false},
    {kShowLogStartingTime, "Starting Time:", LogField::StartingTime, false},
    {kShowLogEndingDate, "Ending Date:", LogField::EndingDate, false},
    {kShowLogEndingTime, "Ending Time:", LogField::EndingTime, false},
    {kShowLogStatus, "Status:", LogField::Status, false},
};

// Rows start at 5 and step by 12, so the eight rows end at y = 101. The OK button then stands at
// 105 and ends at 119, inside the height of 130; a ninth row would push it to 131, past the edge.
ui::DialogTemplate ShowLogTemplate() {
  ui::DialogTemplate t{
      std::string(kShowLogTemplate), std::string(kShowLogCaption), {0, 0, 240, 130}, {}};
  int y = 5;
  for (const FieldRow& r : kRows) {
    t.controls.push_back({kCaptionBase + (r.id - kShowLogReport),
                          ui::WindowClass::Static,
                          r.caption,
                          {5, y + 2, 60, 8},
                          ui::SS_NOPREFIX});
    // The edit boxes are taken out of the tab order, as there is nothing to type in them.
    if (r.edit)
      t.controls.push_back({r.id,
                            ui::WindowClass::Edit,
                            "",
                            {70, y, 165, 11},
                            ui::ES_READONLY | ui::ES_AUTOHSCROLL | ui::Not(ui::WS_TABSTOP)});
    else
      t.controls.push_back(
          {r.id, ui::WindowClass::Static, "", {70, y + 2, 165, 8}, ui::SS_NOPREFIX});
    y += kRowHeight;
  }
  t.controls.push_back({ui::IDOK, ui::WindowClass::DefaultButton, "OK", {95, y + 4, 50, 14}});
  return t;
}

// Registers the template during static initialisation, so RunDialog can find it by name later on.
const ui::TemplateRegistrar kShowLog{ShowLogTemplate()};

// Holds a reference to the caller's table and reads its current row once, in OnInit; nothing is
// written back.
struct ShowLogHandler : ui::DialogHandler {
  LogTable& lt;
  bool alwaysOnTop;
  ShowLogHandler(LogTable& t, bool top) : lt(t), alwaysOnTop(top) {}
  bool OnInit(ui::Dialog& d) override {
    Centre(d);
    d.SetTopmost(alwaysOnTop);
    for (const FieldRow& row : kRows)
      if (ui::Window* w = d.Child(row.id)) w->SetText(lt.Text(row.field));
    return false;
  }
  bool OnCommand(ui::Dialog& d, int id, int) override {
    // OK and Cancel do the same here, since there is nothing to save. Other ids are reported as
    // not handled.
    if (id != ui::IDOK && id != ui::IDCANCEL) return false;
    d.EndDialog(id);
    return true;
  }
};

}  // namespace

// The caller must have the table's cursor on the row to show. The handler can live on this stack
// frame because the dialog is modal and ends before RunDialog returns.
void ShowLogRecord(LogTable& lt, bool alwaysOnTop, ui::Window* owner) {
  ShowLogHandler handler(lt, alwaysOnTop);
  ui::RunDialog(&handler, kShowLogTemplate, owner, 0);
}

// ---- LogDel ----

namespace {

// The read-only boxes under the calendars mirror the chosen dates as text. The handler writes them
// and does not read them back: the calendars hold the range that OK uses.
const ui::TemplateRegistrar kLogDelDialog{ui::DialogTemplate{
    std::string(kLogDelTemplate),
    std::string(kLogDelCaption),
    {0, 0, 300, 150},
    {
        {kLblFrom, ui::WindowClass::Static, "Starting From:", {5, 5, 140, 8}},
        {kSSMonthFrom, ui::WindowClass::MonthCalendar, "", {5, 15, 140, 95}, ui::WS_GROUP},
        {kTxtFrom, ui::WindowClass::Edit, "", {5, 113, 140, 12}, ui::ES_READONLY},
        {kLblTo, ui::WindowClass::Static, "To:", {155, 5, 140, 8}},
        {kSSMonthTo, ui::WindowClass::MonthCalendar, "", {155, 15, 140, 95}, ui::WS_GROUP},
        {kTxtTo, ui::WindowClass::Edit, "", {155, 113, 140, 12}, ui::ES_READONLY},
        {kCmdDeleteAll, ui::WindowClass::PushButton, "Delete All", {5, 131, 60, 14}, ui::WS_GROUP},
        {ui::IDOK, ui::WindowClass::DefaultButton, "OK", {170, 131, 60, 14}},
        {ui::IDCANCEL, ui::WindowClass::PushButton, "&Cancel", {235, 131, 60, 14}},
    }}};

// A calendar date and a run-log date text order alike as year * 10000 + month * 100 + day.
int32_t Packed(const ui::CalendarDate& d) { return ui::PackCalendarDate(d); }

// The days the calendars offer.
constexpr ui::CalendarDate kFirstOffered{1900, 1, 1};
constexpr ui::CalendarDate kLastOffered{2100, 12, 31};
// Both ends count as offered: 19000101 and 21001231 pass, 21010101 does not.
bool Offered(const ui::CalendarDate& d) {
  return Packed(d) >= Packed(kFirstOffered) && Packed(d) <= Packed(kLastOffered);
}

// Turns a run-log date into the number that Packed gives a calendar date: the 7th of March 2024
// becomes 20240307. A text that cannot be parsed gives no value, which Ok treats as outside the
// range.
std::optional<int32_t> PackedDateText(std::string_view text) {
  const std::optional<KvCalendarDate> d = ParseDateText(text);
  if (!d) return std::nullopt;
  return Packed({static_cast<int>(d->year), d->month, d->day});
}

std::string DateText(const ui::CalendarDate& d) { return FormatDateText(d.month, d.day, d.year); }

}  // namespace

// The rules of the dialog. Calendar notifications go through OnNotify to FromChosen or ToChosen,
// which keep To from lying before From; the buttons go through OnCommand to Ok, DeleteAll or
// Unload. Successful deletion, Cancel and closing all end in Unload.
struct LogDel::Handler : ui::DialogHandler {
  // The caller's list, held by reference: it must outlive this handler. Deleted rows take their
  // lines off it.
  CompletedList& completed;
  bool alwaysOnTop;
  // May be empty, so it is tested before each call. It runs after a deletion that stopped part-way
  // and at the end of Unload.
  std::function<void()> changed;
  // Set by LogDel::Show. The owner is disabled while the dialog is up, and Unload or the LogDel
  // destructor enables it again.
  ui::Window* owner = nullptr;
  // Makes Unload act once, and tells the LogDel destructor and ended() that the dialog is
  // finished.
  bool unloaded = false;

  Handler(CompletedList& c, bool top, std::function<void()> ch)
      : completed(c), alwaysOnTop(top), changed(std::move(ch)) {}

  static ui::CalendarDate DateOf(const ui::Dialog& d, int id) {
    const ui::Window* w = d.Child(id);
    return w ? ui::GetCalendarDate(*w) : ui::CalendarDate{};
  }
  static void SetDate(ui::Dialog& d, int id, const ui::CalendarDate& date) {
    if (ui::Window* w = d.Child(id)) ui::SetCalendarDate(*w, date);
  }
  static void SetText(ui::Dialog& d, int id, const ui::CalendarDate& date) {
    if (ui::Window* w = d.Child(id)) w->SetText(DateText(date));
  }

  bool OnInit(ui::Dialog& d) override {
    Centre(d);
    d.SetTopmost(alwaysOnTop);
    // One clock reading serves both calendars, so they agree even at midnight. With both on today,
    // OK without another choice deletes the rows that ended today.
    const platform::LocalTime now = platform::CurrentClock().NowLocal();
    const ui::CalendarDate today{now.year, now.month, now.day};
    for (int id : {kSSMonthFrom, kSSMonthTo}) SetDate(d, id, today);
    SetText(d, kTxtFrom, today);
    SetText(d, kTxtTo, today);
    return false;
  }

  // A click and a selection change of From alike: To never stays before From, so the range
  // cannot be turned round from this side.
  void FromChosen(ui::Dialog& d, const ui::CalendarDate& from) {
    SetText(d, kTxtFrom, from);
    // To is pulled along when it would fall behind: with To on the 12th, moving From from the 10th
    // to the 15th puts To on the 15th too. A To on or after the new From is left alone.
    if (Packed(DateOf(d, kSSMonthTo)) < Packed(from)) {
      SetDate(d, kSSMonthTo, from);
      SetText(d, kTxtTo, from);
    }
  }

  // Accepts a date on or after From. An earlier one is refused with a message, and the calendar
  // and its text both go back to the previous date.
  void ToChosen(ui::Dialog& d, const ui::CalendarDate& to, const ui::CalendarDate& previous,
                bool selectionChange) {
    if (Packed(to) >= Packed(DateOf(d, kSSMonthFrom))) {
      SetText(d, kTxtTo, to);
      return;
    }
    // The click comes first and leaves the refusal to the selection change that follows it.
    if (!selectionChange) return;
    ui::CurrentHost().MessageBox(&d, kToBeforeFromText, ProgramTitle(), ui::MB_OK);
    SetDate(d, kSSMonthTo, previous);
    SetText(d, kTxtTo, previous);
  }

  void OnNotify(ui::Dialog& d, const ui::Notification& n) override {
    // Clicks and selection changes are handled; any other notification is ignored. One user action
    // can bring both, so the handlers must stand being called twice with the same date.
    if (n.code != ui::NM_CLICK && n.code != ui::MCN_SELCHANGE) return;
    const ui::CalendarDate date = ui::UnpackCalendarDate(n.date);
    if (!Offered(date)) {
      // A day the calendar does not offer cannot be chosen: the previous one stays.
      if (n.id == kSSMonthFrom || n.id == kSSMonthTo)
        SetDate(d, n.id, ui::UnpackCalendarDate(n.previous_date));
      return;
    }
    if (n.id == kSSMonthFrom) FromChosen(d, date);
    if (n.id == kSSMonthTo)
      ToChosen(d, date, ui::UnpackCalendarDate(n.previous_date), n.code == ui::MCN_SELCHANGE);
  }

  void Report(std::string_view procedure, const LogTable& log) {
    ReportError(kLogDelModule, procedure, kReportErrorStyle, kStoreRefusedError, log.LastError());
  }

  // Deletes the current row and takes its launch off the list; false when the store refused
  // (the rows before it stay deleted, their lines gone).
  bool DeleteRow(LogTable& log) {
    // The texts are the row's own, copied before the cursor moves past it.
    const std::string line = CompletedLine(
        log.Text(LogField::EndingDate), log.Text(LogField::EndingTime), log.Text(LogField::Report));
    // A refused delete leaves the line on the list, so the list keeps showing what is still in the
    // log.
    if (!log.Delete()) return false;
    completed.RemoveFirstEqual(line);
    return true;
  }

  // Deletes the rows whose ending date lies between the two calendars, both days included. The
  // dates are read from the calendars once, before any row is touched.
  void Ok(ui::Dialog& d) {
    const int32_t from = Packed(DateOf(d, kSSMonthFrom)), to = Packed(DateOf(d, kSSMonthTo));
    // Checked again before deleting, because a click on an earlier To is let through until its
    // selection change arrives.
    if (from > to) {
      ui::CurrentHost().MessageBox(&d, kToBeforeFromText, ProgramTitle(), ui::MB_OK);
      return;
    }
    LogTable log;
    // When the table cannot be opened the error is reported and the dialog stays open, with
    // nothing deleted.
    if (!log.OpenTable()) return Report("cmdOK_Click", log);
    bool failed = false;
    while (log.AtEnd() == 0) {
      // For a range of 20240301 to 20240331 a row ended on 20240331 is deleted and one ended on
      // 20240401 is passed over. The starting date plays no part.
      const std::optional<int32_t> ended = PackedDateText(log.Text(LogField::EndingDate));
      // A row whose date cannot be read lies in no range.
      if (!ended || *ended < from || *ended > to) {
        log.MoveNext();
        continue;
      }
      // There is no MoveNext after a successful delete: the cursor has already gone on to the
      // following row, and another step would skip it.
      if (!DeleteRow(log)) {
        failed = true;
        break;
      }
    }
    if (failed) {
      // What was deleted is off the list; the dialog stays for another try or Cancel.
      Report("cmdOK_Click", log);
      // Some rows may be gone by now although the dialog stays, so whoever shows the log has to
      // refresh.
      if (changed) changed();
      return;
    }
    Unload(d);
  }

  void DeleteAll(ui::Dialog& d) {
    LogTable log;
    if (!log.OpenTable()) return Report("cmdDeleteAll_Click", log);
    // The calendars play no part here. As in Ok, deleting is what moves the cursor, so a refused
    // delete must leave the loop or it would try the same row for ever.
    while (log.AtEnd() == 0) {
      if (!DeleteRow(log)) {
        Report("cmdDeleteAll_Click", log);
        if (changed) changed();
        return;
      }
    }
    // Lines whose rows were gone already (deleted by another program) go too.
    completed.Clear();
    Unload(d);
  }

  // The one way out for Cancel, closing and finished deletions. The flag is set first, so a second
  // call does nothing. The callback comes last, when the owner is enabled again and ended()
  // already answers true.
  void Unload(ui::Dialog& d) {
    if (unloaded) return;
    unloaded = true;
    d.EndDialog(0);
    if (owner) owner->Enable(true);
    if (changed) changed();
  }

  bool OnCommand(ui::Dialog& d, int id, int) override {
    switch (id) {
      case ui::IDOK:
        Ok(d);
        return true;
      case kCmdDeleteAll:
        DeleteAll(d);
        return true;
      case ui::IDCANCEL:
        Unload(d);
        return true;
      default:
        return false;
    }
  }
  bool OnClose(ui::Dialog& d) override {
    Unload(d);
    return true;
  }
};

LogDel::LogDel(CompletedList& completed, bool alwaysOnTop, std::function<void()> changed)
    : handler_(std::make_unique<Handler>(completed, alwaysOnTop, std::move(changed))) {}

LogDel::~LogDel() {
  // Gone while still open (the main window unloads first): the owner is not left disabled.
  if (dlg_ && !handler_->unloaded && handler_->owner) handler_->owner->Enable(true);
  // The dialog was given a raw pointer to the handler, so it is destroyed here, while the handler
  // still exists.
  dlg_.reset();
}

// An object shows its dialog once: dlg_ stays set after the dialog has ended, so a second call
// returns false and a new LogDel is needed to open it again.
bool LogDel::Show(ui::Dialog& owner) {
  if (dlg_) return false;
  // Set before Create so the handler has its owner from the first message on, and cleared if
  // creation fails.
  handler_->owner = &owner;
  dlg_ = ui::ModelessDialog::Create(handler_.get(), kLogDelTemplate, &owner);
  if (!dlg_) {
    handler_->owner = nullptr;
    return false;
  }
  // Disabled after creation has succeeded, so a failure cannot leave the owner locked. This is
  // what makes the modeless dialog hold its owner back like a modal one.
  owner.Enable(false);
  dlg_->Show();
  return true;
}

bool LogDel::ended() const { return handler_->unloaded; }

ui::Dialog* LogDel::dialog() { return dlg_ ? &dlg_->dialog() : nullptr; }

}  // namespace ktw::scheduler
