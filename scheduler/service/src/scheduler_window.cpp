// frmDorvan: the background scheduler's main window.
//
// Map: the template and helpers · the command line · the handler · the load (Form_Load) with
// the menus, the view settings, the tooltips, the clock and the lists · the list view (column
// clicks, click, properties) · View Log · the view toggles and menu commands (the help file
// and the about box are scheduler/common's) · Form_Resize and the icon's events · the unload
// (Form_Unload).
#include "scheduler/service/scheduler_window.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "platform/clock.h"
#include "platform/help.h"
#include "platform/text.h"
#include "scheduler/common/file_io.h"

#include "scheduler/common/common.h"
#include "scheduler/service/event_properties.h"
#include "scheduler/service/run_log_dialogs.h"
#include "scheduler/service/status_runner.h"
#include "scheduler/store/event_table.h"
#include "scheduler/store/log_table.h"
#include "scheduler/store/schedule_dialog.h"
#include "scheduler/store/scheduler_settings.h"
#include "ui/host.h"
#include "ui/modal.h"
#include "ui/modeless.h"
#include "ui/month_calendar.h"

namespace ktw::scheduler {

namespace {

const ui::TemplateRegistrar kSchedulerWindow{ui::DialogTemplate{
    std::string(kSchedulerWindowTemplate),
    std::string(kSchedulerWindowCaption),
    {0, 0, 320, 200},
    {
        {kListSchedItemsView, ui::WindowClass::ListView, "", {5, 5, 310, 80}, ui::WS_BORDER},
        {kLblActiveList, ui::WindowClass::Static, "Active on ", {5, 90, 150, 8}, ui::SS_NOPREFIX},
        {kLstActive, ui::WindowClass::ListBox, "", {5, 100, 150, 80}, ui::LBS_SORT},
        {kLblCompleted, ui::WindowClass::Static, "Completed: ", {165, 90, 150, 8}, ui::SS_NOPREFIX},
        {kLstCompleted, ui::WindowClass::ListBox, "", {165, 100, 150, 80}},
        {kStatusBar, ui::WindowClass::StatusBar, "", {0, 186, 320, 14}},
    }}};

// The resident launcher and the starters take a window handle they do not use.
constexpr intptr_t kNoWindowHandle = 0;

}  // namespace

std::string CommandLineOf(int argc, const char* const* argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return line;
}

CommandWords ReadCommandWords(std::string_view commandLine) {
  CommandWords words;
  words.stop = commandLine == kStopNowWord;
  words.commandWord = words.stop || commandLine == kUpdateNowWord;
  return words;
}

struct FrmDorvan::Handler : ui::DialogHandler {
  FrmDorvan* form;
  explicit Handler(FrmDorvan* f) : form(f) {}
  bool OnInit(ui::Dialog& d) override {
    form->Load(d);
    return true;
  }
  void OnTimer(ui::Dialog& d, int id) override {
    // A LogDel that unloaded goes here, outside its own handler.
    if (form->log_del_ && form->log_del_->ended()) form->log_del_.reset();
    if (id == kClockTimer) {
      form->ShowClock(d);
      return;
    }
    if (id != kLoopTimer || !form->loop_) return;
    form->loop_->Tick();
    // Nothing to bring forward without a screen; the requests are taken so none pile up.
    TakeRaiseRequests(kBackgroundSchedulerName);
    if (form->loop_->unload_requested()) {
      form->Unload(d);
      return;
    }
    form->ShowLists(d);
  }
  void OnNotify(ui::Dialog& d, const ui::Notification& n) override {
    if (n.id != kListSchedItemsView) return;
    if (n.code == ui::LVN_COLUMNCLICK) form->ColumnClick(d, n.item);
    if (n.code == ui::NM_CLICK) form->ListClick(n.item);
    if (n.code == ui::NM_DBLCLK) {
      form->ListClick(n.item);
      form->ViewEvent(d);
    }
  }
  intptr_t OnMessage(ui::Dialog& d, uint32_t msg, intptr_t, intptr_t lparam) override {
    if (msg == kNotifyCallback) form->IconEvent(d, static_cast<uint32_t>(lparam));
    if (msg == ui::WM_SIZE) form->Resized(d);
    return 0;
  }
  bool OnClose(ui::Dialog& d) override {
    form->Unload(d);
    return true;
  }
  bool OnCommand(ui::Dialog& d, int id, int code) override {
    if (id == ui::IDCANCEL) {
      form->Unload(d);
      return true;
    }
    if (id == kLstCompleted) {
      if (code == ui::LBN_SELCHANGE && form->loop_)
        form->loop_->completed().selected = d.Child(kLstCompleted)->cursel();
      if (code == ui::LBN_DBLCLK) form->ViewLog(d);
      return true;
    }
    return form->Command(d, id);
  }
};

FrmDorvan::FrmDorvan(Options options)
    : options_(std::move(options)), handler_(std::make_unique<Handler>(this)) {
  if (!options_.runners) options_.runners = StatusRunnerFactory();
}

FrmDorvan::~FrmDorvan() = default;

SchedulerEnd FrmDorvan::Run() {
  ui::RunMainWindow(handler_.get(), kSchedulerWindowTemplate, 0);
  return end_;
}

void FrmDorvan::Load(ui::Dialog& d) {
  const ui::SystemMetrics& m = ui::CurrentHost().metrics();
  const ui::Rect r = d.rect();
  d.Move({(m.cxScreen - r.cx) / 2, (m.cyScreen - r.cy) / 2, r.cx, r.cy});

  unloading_at_check_ = true;
  if (CheckSoftware(d, kBackgroundSchedulerName)) {
    end_ = SchedulerEnd::OtherInstance;
    Unload(d);
    return;
  }
  unloading_at_check_ = false;

  words_ = ReadCommandWords(options_.commandLine);

  {
    EventTable table;
    if (!table.OpenTable()) {
      // Without a store there is nothing to run and nowhere to write the exit steps to.
      store_unusable_ = true;
      end_ = SchedulerEnd::StoreUnusable;
      ui::CurrentHost().MessageBox(&d, std::string(kStoreUnusableText) + table.LastError(),
                                   ProgramTitle(), ui::MB_ICONHAND);
      Unload(d);
      return;
    }
    // Its answer is not used: the check is what a start without a command word does.
    if (!words_.commandWord) (void)table.CheckTable();
  }

  loop_ = std::make_unique<SchedulerLoop>(
      LoopOptions::FromSettings(words_.commandWord, words_.stop), options_.runners, sink_);
  loop_->set_message_pump([] { ui::PumpMessages(); });
  FillCompletedFromLog();
  BuildMenus(d);
  saved_position_ = d.rect();
  // Without a desktop the host keeps the icon all the same, so its tip can be looked at.
  ui::CurrentHost().AddNotifyIcon(d, kNotifyIconId, kNotifyCallback, kFirstTooltip);
  shown_tip_ = std::string(kFirstTooltip);
  ApplyViewSettings(d);
  hidden_ = true;
  loop_->Start();
  ShowLists(d);
  d.SetTimer(kLoopTimer, kLoopIntervalMs);
  d.SetTimer(kClockTimer, kLoopIntervalMs);
  ShowClock(d);
  edition_ = GetAppType();
  help_file_ = FindHelpFile(edition_);
}

void FrmDorvan::ColumnClick(ui::Dialog& d, int column) {
  if (!loop_) return;
  AllEventsList& all = loop_->all_events();
  // The same column again turns the order round; a new column keeps it.
  if (column == all.sortColumn)
    all.sortOrder = all.sortOrder == kSortAscending ? kSortDescending : kSortAscending;
  else
    all.sortColumn = column;
  const std::optional<int16_t> key = all.SelectedKey();
  all.Sort();
  all.SelectKeyOrFirst(key);
  ShowLists(d);
}

void FrmDorvan::BuildMenus(ui::Dialog& d) {
  d.menu() = ui::Menu({
      ui::MenuEntry(kMnuFile, "&File",
                    {ui::MenuEntry(kMnuFileDelete, "&Delete Log Table"), ui::MenuSeparator(),
                     ui::MenuEntry(kMnuFileStartScheduler, "&Start Scheduler"), ui::MenuSeparator(),
                     ui::MenuEntry(kMnuFileExit, "E&xit")}),
      ui::MenuEntry(kMnuOptions, "&Options",
                    {ui::MenuEntry(kMnuOptionsAlways, "&Always On Top"),
                     ui::MenuEntry(kMnuOptionsHide, "&Hide When Minimized")}),
      ui::MenuEntry(kMnuView, "&View",
                    {ui::MenuEntry(kMenuViewEvent, "&Event Information"),
                     ui::MenuEntry(kMnuViewLog, "&Log Results"), ui::MenuSeparator(),
                     ui::MenuEntry(kMnuViewStatus, "&Status Bar"),
                     ui::MenuEntry(kMnuViewTooltips, "&Item Tooltips"), ui::MenuSeparator(),
                     ui::MenuEntry(kMnuViewPrefs, "&Preferences")}),
      ui::MenuEntry(
          kMnuHelp, "&Help",
          {ui::MenuEntry(kMenuContents, "&Contents"), ui::MenuEntry(kMnuHelpAbout, "&About")}),
  });
  // The menu bar does not carry it; the icon's right click offers it.
  popup_ = ui::Menu(
      {ui::MenuEntry(kMnuPopup, "&Popup Menu",
                     {ui::MenuEntry(kMnuPopupRestore, "&Restore Background Scheduler"),
                      ui::MenuEntry(kMnuPopupClose, "E&xit Background Scheduler"),
                      ui::MenuSeparator(), ui::MenuEntry(kMnuPopupStart, "&Start Scheduler")})});
  d.menu().Check(kMnuViewStatus, true);
}

void FrmDorvan::ApplyViewSettings(ui::Dialog& d) {
  always_on_top_ = SchedulerSettings().IsOn(SchedulerSwitch::AlwaysOnTop);
  d.menu().Check(kMnuOptionsAlways, always_on_top_);
  d.SetTopmost(always_on_top_);
  d.SetWindowState(ui::WindowState::Minimized);
  hide_when_minimized_ = SchedulerSettings().IsOn(SchedulerSwitch::HideWhenMinimized);
  d.menu().Check(kMnuOptionsHide, hide_when_minimized_);
  if (hide_when_minimized_) d.Show(false);
  item_tooltips_ = SchedulerSettings().IsOn(SchedulerSwitch::ShowItemTooltips);
  d.menu().Check(kMnuViewTooltips, item_tooltips_);
  ToolTipSetCaption(d);
  if (!SchedulerSettings().IsOn(SchedulerSwitch::ShowStatusBar)) {
    d.menu().Check(kMnuViewStatus, false);
    ShowStatusBar(d, false);
  }
}

// The window grows and shrinks by the bar, so the lists keep their size.
void FrmDorvan::ShowStatusBar(ui::Dialog& d, bool on) {
  ui::Window* sb = d.Child(kStatusBar);
  if (!sb || sb->visible() == on) return;
  sb->Show(on);
  ui::Rect r = d.rect();
  r.cy += on ? sb->rect().cy : -sb->rect().cy;
  d.Move(r);
}

void FrmDorvan::ToolTipSetCaption(ui::Dialog& d) {
  const struct {
    int id;
    std::string_view tip;
  } tips[] = {{kListSchedItemsView, kListViewTip},
              {kLstActive, kActiveTip},
              {kLstCompleted, kCompletedTip}};
  for (const auto& t : tips)
    if (ui::Window* w = d.Child(t.id)) w->SetTooltip(item_tooltips_ ? t.tip : std::string_view());
}

void FrmDorvan::ShowClock(ui::Dialog& d) {
  ui::Window* sb = d.Child(kStatusBar);
  if (!sb || !loop_) return;
  const platform::LocalTime t = platform::CurrentClock().NowLocal();
  char clock[16];
  std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  sb->parts = {loop_->status_text(), clock};
}

// The window's controls follow the loop's lists and texts.
void FrmDorvan::ShowLists(ui::Dialog& d) {
  if (!loop_) return;
  if (ui::Window* lv = d.Child(kListSchedItemsView)) {
    if (lv->columns().empty()) lv->columns() = {"Scheduled Events:", "Description"};
    std::vector<ui::ListViewRow> rows;
    for (const AllEventsItem& item : loop_->all_events().items)
      rows.push_back({{item.text, item.subItem},
                      item.tag,
                      static_cast<int>(rows.size()) == loop_->all_events().selected});
    lv->rows() = std::move(rows);
  }
  const auto fill = [&](int id, const std::vector<std::string>& lines, int selected) {
    ui::Window* w = d.Child(id);
    if (!w) return;
    w->ResetContent();
    for (const std::string& line : lines) w->InsertString(-1, line);
    w->SetCurSel(selected);
  };
  fill(kLstActive, loop_->active().lines(), -1);
  fill(kLstCompleted, loop_->completed().lines, loop_->completed().selected);
  if (ui::Window* w = d.Child(kLblActiveList)) w->SetText(loop_->active_caption());
  if (ui::Window* w = d.Child(kLblCompleted)) w->SetText(loop_->completed_caption());
  if (loop_->tooltip() != shown_tip_ && !loop_->tooltip().empty()) {
    shown_tip_ = loop_->tooltip();
    ui::CurrentHost().ModifyNotifyTip(d, kNotifyIconId, shown_tip_);
  }
}

void FrmDorvan::Toggle(ui::Dialog& d, int menuId) {
  const bool on = !d.menu().IsChecked(menuId);
  d.menu().Check(menuId, on);
  SchedulerSwitch which = SchedulerSwitch::AlwaysOnTop;
  std::string_view procedure = "mnuOptionsAlways_Click";
  switch (menuId) {
    case kMnuOptionsAlways:
      always_on_top_ = on;
      d.SetTopmost(on);
      break;
    case kMnuOptionsHide:
      hide_when_minimized_ = on;
      which = SchedulerSwitch::HideWhenMinimized;
      procedure = "mnuOptionsHide_Click";
      break;
    case kMnuViewStatus:
      ShowStatusBar(d, on);
      which = SchedulerSwitch::ShowStatusBar;
      procedure = "mnuViewStatus_Click";
      break;
    default:
      item_tooltips_ = on;
      ToolTipSetCaption(d);
      which = SchedulerSwitch::ShowItemTooltips;
      procedure = "mnuViewTooltips_Click";
      break;
  }
  SchedulerSettings settings;
  if (!settings.SetSwitch(which, on))
    ReportError(kLoopModule, procedure, kReportErrorStyle, kStoreRefusedError,
                settings.LastError());
}

bool FrmDorvan::Command(ui::Dialog& d, int id) {
  switch (id) {
    case kMnuFileExit:
    case kMnuPopupClose:
      Unload(d);
      return true;
    case kMnuFileStartScheduler:
    case kMnuPopupStart:
      StartKVSched(kNoWindowHandle);
      return true;
    case kMnuOptionsAlways:
    case kMnuOptionsHide:
    case kMnuViewStatus:
    case kMnuViewTooltips:
      Toggle(d, id);
      return true;
    case kMenuViewEvent:
      ViewEvent(d);
      return true;
    case kMnuViewLog:
      ViewLog(d);
      return true;
    case kMnuFileDelete:
      OpenLogDel(d);
      return true;
    case kMnuViewPrefs:
      // Its answer is not used: the dialog writes what it changed itself.
      SchedulerPreferences().ShowDialog(always_on_top_, nullptr, &d);
      return true;
    case kMenuContents:
      platform::WinHelp(help_file_, platform::HELP_CONTENTS, 0);
      return true;
    case kMnuHelpAbout:
      ShowAbout(edition_, &d, kBackgroundSchedulerName, kBackgroundSchedulerAbout);
      return true;
    case kMnuPopupRestore:
      d.SetWindowState(ui::WindowState::Normal);
      d.Show(true);
      return true;
    default:
      return false;
  }
}

// ListSchedItemsView_Click: the clicked event becomes the current record.
void FrmDorvan::ListClick(int item) {
  if (!loop_) return;
  AllEventsList& all = loop_->all_events();
  if (all.items.empty()) return;
  if (item >= 0 && static_cast<size_t>(item) < all.items.size()) all.selected = item;
  if (const std::optional<int16_t> key = all.SelectedKey())
    loop_->FindEvent(std::to_string(*key), current_record_);
}

// menuViewEvent_Click: the properties of the selected event.
void FrmDorvan::ViewEvent(ui::Dialog& d) {
  if (!loop_ || loop_->all_events().items.empty()) return;
  ListClick(loop_->all_events().selected);
  ShowEventProperties(current_record_, always_on_top_, &d);
}

// The run-log row of the selected completed line; a row deleted meanwhile shows nothing.
void FrmDorvan::ViewLog(ui::Dialog& d) {
  if (!loop_) return;
  const CompletedList& completed = loop_->completed();
  if (completed.selected < 0 || static_cast<size_t>(completed.selected) >= completed.lines.size())
    return;
  LogTable log;
  if (!FindCompletedRun(log, completed.lines[completed.selected])) {
    // Not found is no error (the row was deleted meanwhile); a store that failed is.
    if (!log.LastError().empty())
      ReportError(kLoopModule, "mnuViewLog_Click", kReportErrorStyle, kStoreRefusedError,
                  log.LastError());
    return;
  }
  ShowLogRecord(log, always_on_top_, &d);
}

// mnuFileDelete_Click: LogDel beside the window, which stays disabled until it unloads.
void FrmDorvan::OpenLogDel(ui::Dialog& d) {
  if (!loop_) return;
  if (log_del_ && log_del_->ended()) log_del_.reset();
  if (log_del_) return;
  log_del_ =
      std::make_unique<LogDel>(loop_->completed(), always_on_top_, [this, &d] { ShowLists(d); });
  if (!log_del_->Show(d)) log_del_.reset();
}

void FrmDorvan::Resized(ui::Dialog& d) {
  if (!hide_when_minimized_) return;
  if (d.window_state() == ui::WindowState::Minimized) {
    d.Show(false);
    hidden_ = true;
  } else {
    hidden_ = false;
  }
}

void FrmDorvan::IconEvent(ui::Dialog& d, uint32_t mouseMessage) {
  if (mouseMessage == ui::WM_RBUTTONUP) {
    // The icon's click carries no point: the popup opens at the mouse, or at the window's
    // corner where the host has no mouse.
    const ui::Rect r = d.rect();
    ui::Host& host = ui::CurrentHost();
    const ui::Point at = host.CursorPosition().value_or(ui::Point{r.x, r.y});
    const int chosen = host.TrackPopupMenu(d, popup_, at);
    if (chosen != 0 && popup_.CanChoose(chosen)) Command(d, chosen);
    return;
  }
  // A restore already under way is not started again by the messages it causes.
  if (!hidden_ || restoring_ || mouseMessage != ui::WM_LBUTTONDBLCLK) return;
  restoring_ = true;
  d.SetWindowState(ui::WindowState::Normal);
  d.Show(true);
  const ui::Rect r = d.rect();
  d.Move({saved_position_.x, saved_position_.y, r.cx, r.cy});
  restoring_ = false;
}

void FrmDorvan::FillCompletedFromLog() {
  CompletedList& completed = loop_->completed();
  completed.lines.clear();
  completed.selected = -1;
  LogTable log;
  for (; log.AtEnd() == 0; log.MoveNext())
    completed.AddLaunch(log.Text(LogField::EndingDate), log.Text(LogField::EndingTime),
                        log.Text(LogField::Report));
}

void FrmDorvan::Unload(ui::Dialog& d) {
  if (unloaded_) return;
  unloaded_ = true;
  d.KillTimer(kLoopTimer);
  d.KillTimer(kClockTimer);
  ui::CurrentHost().DeleteNotifyIcon(d, kNotifyIconId);
  log_del_.reset();
  if (!unloading_at_check_ && !store_unusable_) {
    loop_->ExitSteps();
    if (!words_.commandWord) StartKVServer(kNoWindowHandle);
  }
  loop_.reset();
  d.EndDialog(0);
}

}  // namespace ktw::scheduler
