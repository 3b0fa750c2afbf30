// formChange, "Change Event": the template, the fill of each showing, the controls' handlers,
// the schedule button, and the checks of OK (AddEvent).
#include "scheduler/editor/change_dialog.h"

#include "editor_common.h"
#include "scheduler/common/common.h"
#include "scheduler/common/file_io.h"
#include "scheduler/store/date_time_text.h"
#include "scheduler/store/schedule_dialog.h"
#include "scheduler/store/scheduler_settings.h"
#include "ui/host.h"
#include "ui/modal.h"

namespace ktw::scheduler {

using namespace change_ids;
using ui::WindowClass;

namespace {

constexpr char kModule[] = "formChange";
constexpr char kPastStartText[] =
    "You have entered a time which is in the past.\r\n\r\n"
    "Would you like to schedule the event to run now?";

// The report and system frames occupy the same rectangle, so only one set may be visible at a
// time. The system controls start hidden, and EventTypeClick swaps the two sets. WS_GROUP on the
// first radio button of each pair, and on the control after the first pair, keeps the event type
// and run mode choices independent.
const ui::TemplateRegistrar kChangeTemplate{ui::DialogTemplate{
    kChangeDialogTemplate,
    "Change Event",
    {0, 0, 290, 250},
    {
        {kFrameEvent, WindowClass::GroupBox, "Event Information", {5, 5, 280, 78}},
        {kLblEventName, WindowClass::Static, "Event &Name:", {12, 18, 60, 8}},
        {kTextEventName, WindowClass::Edit, "", {75, 16, 180, 12}, ui::ES_AUTOHSCROLL},
        {kCmdBrowse, WindowClass::PushButton, "...", {258, 16, 20, 12}},
        {kLblDescription, WindowClass::Static, "New &Description:", {12, 34, 60, 8}},
        {kTextDescription, WindowClass::Edit, "", {75, 32, 203, 12}, ui::ES_AUTOHSCROLL},
        {kCkbCreateNew,
         WindowClass::CheckBox,
         "&Create new event from current information",
         {12, 50, 170, 10}},
        {kCmdSchedule, WindowClass::PushButton, "Sc&hedule...", {218, 64, 60, 14}},
        {kFrameEventType, WindowClass::GroupBox, "Event Type:", {5, 88, 280, 24}},
        {kRadioReportEvent,
         WindowClass::RadioButton,
         "&Report Event",
         {12, 98, 80, 10},
         ui::WS_GROUP | ui::WS_TABSTOP},
        {kRadioSystemEvent, WindowClass::RadioButton, "&System Event", {150, 98, 80, 10}},
        {kFrameReport, WindowClass::GroupBox, "", {5, 116, 280, 56}, ui::WS_GROUP},
        {kLblOutput, WindowClass::Static, "Out&put to:", {12, 126, 60, 8}},
        // A fixed list: a typed destination has no code of its own.
        {kCmbOutput, WindowClass::ComboBox, "", {75, 124, 110, 80}, ui::CBS_DROPDOWNLIST},
        {kLblOutputFile, WindowClass::Static, "Ou&tput file:", {12, 142, 60, 8}},
        {kTextOutputFile, WindowClass::Edit, "", {75, 140, 180, 12}, ui::ES_AUTOHSCROLL},
        {kCmdOutputBrowse, WindowClass::PushButton, "...", {258, 140, 20, 12}},
        {kCkbDateAndTime, WindowClass::CheckBox, "&Include Date and Time", {75, 157, 110, 10}},
        {kFrameSystem, WindowClass::GroupBox, "", {5, 116, 280, 56}, ui::Not(ui::WS_VISIBLE)},
        {kLblCmdLine,
         WindowClass::Static,
         "Command &Line:",
         {12, 132, 60, 8},
         ui::Not(ui::WS_VISIBLE)},
        {kTextCmdLine,
         WindowClass::Edit,
         "",
         {75, 130, 203, 12},
         ui::ES_AUTOHSCROLL | ui::Not(ui::WS_VISIBLE)},
        {kFrameDisplay, WindowClass::GroupBox, "Display", {5, 176, 137, 40}},
        {kCkbStatus, WindowClass::CheckBox, "Event Stat&us", {12, 188, 100, 10}},
        {kCkbErrors, WindowClass::CheckBox, "Event Err&ors", {12, 201, 100, 10}},
        {kFrameRun, WindowClass::GroupBox, "Run", {148, 176, 137, 40}},
        {kRadioAsync,
         WindowClass::RadioButton,
         "&Asynchronously",
         {155, 188, 100, 10},
         ui::WS_GROUP | ui::WS_TABSTOP},
        {kRadioSync, WindowClass::RadioButton, "S&ynchronously", {155, 201, 100, 10}},
        {kOK, WindowClass::DefaultButton, "OK", {175, 228, 50, 14}, ui::WS_GROUP},
        {kCancel, WindowClass::PushButton, "Cancel", {232, 228, 50, 14}},
    }}};

bool Checked(const ui::Window* w) { return w->check() == ui::BST_CHECKED; }
int CheckState(bool on) { return on ? ui::BST_CHECKED : ui::BST_UNCHECKED; }

// Whether a start lies before the present minute; a date that cannot be read is not past.
bool StartIsPast(const InfoRecord& s) {
  // Only SD and ST matter here. An unreadable date or start time gives false, so the user is not
  // asked about a start that cannot be judged.
  const auto date = ParseDateText(s.SD);
  const auto today = ParseDateText(TodayText());
  if (!date || !today) return false;
  // Packs a date into one number whose order is the calendar order: 5 March 1998 becomes 1998 *
  // 10000 + 3 * 100 + 5 = 19980305. Different days are settled by this alone, and the time counts
  // only for a start today.
  const auto key = [](const KvCalendarDate& d) { return d.year * 10000 + d.month * 100 + d.day; };
  if (key(*date) != key(*today)) return key(*date) < key(*today);
  // Normalising comes first because "8:05" would sort after "14:07" as text, while "08:05" sorts
  // before it. A start in the present minute is not past, since the comparison is strict.
  const auto time = NormaliseStartTime(s.ST);
  // Both "HH:MM", so the text order is the time order.
  return time && *time < NowText();
}

}  // namespace

// Connects one showing of the window to the form. It lives on the stack of Show and holds only
// references, so the form and the filler must outlast the modal loop.
struct FormChange::Handler : ui::DialogHandler {
  FormChange& form;
  const Filler& fill;
  Handler(FormChange& f, const Filler& fl) : form(f), fill(fl) {}

  bool OnInit(ui::Dialog& d) override {
    // Set before Load, so window() already answers while the filler runs.
    form.window_ = &d;
    Guard(kModule, "Form_Load", [&] { form.Load(d, fill); });
    return false;
  }
  bool OnCommand(ui::Dialog& d, int id, int code) override {
    switch (id) {
      case kTextEventName:
        // Keeps event_file_ equal to the box on every edit, because Browse passes it on as the
        // current file.
        if (code == ui::EN_CHANGE) form.event_file_ = d.Child(kTextEventName)->text();
        return true;
      case kRadioReportEvent:
      case kRadioSystemEvent:
        if (code == ui::BN_CLICKED)
          Guard(kModule, "radioEventType_Click", [&] { form.EventTypeClick(d); });
        return true;
      case kCmbOutput:
        if (code == ui::CBN_SELCHANGE)
          Guard(kModule, "cmbOutput_Click", [&] { form.OutputClick(d); });
        return true;
      case kCmdBrowse:
        if (code == ui::BN_CLICKED) Guard(kModule, "cmdBrowse_Click", [&] { form.Browse(d); });
        return true;
      case kCmdOutputBrowse:
        if (code == ui::BN_CLICKED)
          Guard(kModule, "cmdOutputBrowse_Click", [&] { form.OutputBrowse(d); });
        return true;
      case kCmdSchedule:
        if (code == ui::BN_CLICKED) Guard(kModule, "cmdSchedule_Click", [&] { form.Schedule(d); });
        return true;
      case kOK:
        // Only the two accepted results close the dialog. After a declined or rejected check it
        // stays open with the user's entries, and ExitStatus is left alone.
        switch (form.AddEvent(d)) {
          case kChangeAccepted:
          case kChangeKeptPast:
            form.ExitStatus = kChangeExitSaved;
            d.EndDialog(ui::IDOK);
            break;
          default:
            break;  // the field to correct has the focus
        }
        return true;
      case kCancel:
        form.ExitStatus = kChangeExitCancelled;
        d.EndDialog(ui::IDCANCEL);
        return true;
      default:
        return false;
    }
  }
  // The window frame cancels, whatever the previous showing ended with.
  bool OnClose(ui::Dialog& d) override {
    form.ExitStatus = kChangeExitCancelled;
    d.EndDialog(ui::IDCANCEL);
    return true;
  }
  void OnDestroy(ui::Dialog& d) override {
    // The controls must be read while the window still has them. This happens for every way out,
    // so after a cancel the controls hold what was typed, and ExitStatus tells whether it was
    // accepted.
    form.ReadBack(d);
    form.window_ = nullptr;
  }
};

void FormChange::Show(ui::Window* owner, const Filler& fill) {
  // A window that cannot be made changes nothing.
  ExitStatus = kChangeExitCancelled;
  // The handler can be a local because RunDialog returns only after the dialog has ended.
  Handler handler(*this, fill);
  ui::RunDialog(&handler, kChangeDialogTemplate, owner, 0);
}

void FormChange::Load(ui::Dialog& d, const Filler& fill) {
  const ui::SystemMetrics& m = ui::CurrentHost().metrics();
  const ui::Rect r = d.rect();
  // Centres the window on the screen: a 400 pixel wide dialog on a 1024 pixel screen gets x =
  // (1024 - 400) / 2 = 312.
  d.Move({(m.cxScreen - r.cx) / 2, (m.cyScreen - r.cy) / 2, r.cx, r.cy});
  // The filler must run before anything below, since it sets the controls, OutputType and schedule
  // that this showing starts from.
  if (fill) fill(*this);
  const ChangeControls& c = controls;
  // An empty caption leaves the template's title in place.
  if (!c.caption.empty()) d.SetText(c.caption);
  d.Child(kTextEventName)->SetText(c.eventName);
  d.Child(kTextDescription)->SetText(c.description);
  d.Child(kTextOutputFile)->SetText(c.outputFile);
  d.Child(kTextCmdLine)->SetText(c.cmdLine);
  // Zero selects the report option and any other value the system option. The run mode below
  // follows the same pattern, with zero for asynchronous.
  SelectOption(*d.Child(kRadioReportEvent), *d.Child(kRadioSystemEvent), c.eventType == 0 ? 0 : 1);
  SelectOption(*d.Child(kRadioAsync), *d.Child(kRadioSync), c.runMode == 0 ? 0 : 1);
  d.Child(kCkbStatus)->SetCheck(CheckState(c.status));
  d.Child(kCkbErrors)->SetCheck(CheckState(c.errors));
  d.Child(kCkbDateAndTime)->SetCheck(CheckState(c.dateAndTime));
  d.Child(kCkbCreateNew)->SetCheck(CheckState(c.createNew));
  // Assigned directly, so it matches the box without relying on a change notification from
  // SetText.
  event_file_ = c.eventName;
  gszDescription = c.description;
  ui::Window* list = d.Child(kCmbOutput);
  // The list is rebuilt before the selection is made, as a position means nothing in an empty
  // list.
  list->ResetContent();
  for (const OutputDestination& dest : kOutputDestinations) list->AddString(dest.text);
  // The selection comes from the destination code in OutputType. The outputIndex field is not used
  // here; it only carries the position out again in ReadBack.
  list->SetCurSel(ListPositionOfCode(OutputType));
  // Both handlers are called directly to bring the enabled and visible states in line with the
  // values just set.
  OutputClick(d);
  EventTypeClick(d);
}

// Shows the controls of the chosen event type and hides the other set. Hidden controls keep their
// contents, so switching back and forth loses nothing.
void FormChange::EventTypeClick(ui::Dialog& d) {
  const bool report = Checked(d.Child(kRadioReportEvent));
  d.Child(kFrameReport)->Show(report);
  for (int id :
       {kLblOutput, kCmbOutput, kLblOutputFile, kTextOutputFile, kCmdOutputBrowse, kCkbDateAndTime})
    d.Child(id)->Show(report);
  for (int id : {kFrameSystem, kLblCmdLine, kTextCmdLine}) d.Child(id)->Show(!report);
}

// Derives output_file_flag_ from the selected destination and enables the file controls to match.
// AddEvent relies on the flag to decide whether the output file is checked, so it must be
// refreshed whenever the selection changes.
void FormChange::OutputClick(ui::Dialog& d) {
  output_file_flag_ = TakesOutputFile(d.Child(kCmbOutput)->cursel());
  for (int id : {kTextOutputFile, kCmdOutputBrowse, kCkbDateAndTime})
    d.Child(id)->Enable(output_file_flag_);
}

void FormChange::Browse(ui::Dialog& d) {
  const bool report = Checked(d.Child(kRadioReportEvent));
  // Report events start browsing in the directory from the settings, system events in the current
  // directory.
  const std::string defaultDirectory =
      report ? SchedulerSettings().DefaultReportDirectory() : CurrentDirectoryText();
  std::string chosen;
  // When nothing is chosen, both the name box and event_file_ keep their values.
  if (!BrowseEventFile(d, event_file_, defaultDirectory, report, &chosen)) return;
  d.Child(kTextEventName)->SetText(chosen);
  event_file_ = chosen;
}

void FormChange::OutputBrowse(ui::Dialog& d) {
  std::string chosen;
  if (BrowseOutputFile(d, d.Child(kCmbOutput)->cursel(), &chosen))
    d.Child(kTextOutputFile)->SetText(chosen);
}

// Edits a copy of the schedule in a dialog of its own. A result of 0 leaves the form's schedule
// untouched; otherwise the new values go into schedule at once, before OK is pressed here.
void FormChange::Schedule(ui::Dialog& d) {
  ScheduleDialog dlg;
  dlg.SD = schedule.SD;
  dlg.ST = schedule.ST;
  dlg.Freq = schedule.Freq;
  dlg.UFY = schedule.UFY;
  dlg.Days = schedule.Days;
  dlg.ExDays = schedule.ExDays;
  dlg.Ord = schedule.Ord;
  dlg.Username = schedule.Username;
  dlg.Password = schedule.Password;
  if (dlg.Show(&d) == 0) return;
  GetEm(dlg, schedule);
  ui::Window* description = d.Child(kTextDescription);
  // The schedule's own sentence serves as the description only when the box is empty, so typed
  // text is never overwritten.
  if (description->text().empty()) description->SetText(schedule.Des);
}

// Runs the checks in order: event file, output file, description, then past start. The first one
// that fails returns from the lambda, and result tells the caller why.
int FormChange::AddEvent(ui::Dialog& d) {
  // This is the answer for the early return after the missing-file question; later steps overwrite
  // it.
  int result = kChangeDeclined;
  Guard(kModule, "AddEvent", [&] {
    ui::Window* name = d.Child(kTextEventName);
    // The path that is stored is the one looked for (see the main window's AddEvent).
    if (!FileExists(AbsoluteEventFile(name->text()))) {
      const int answer =
          ui::CurrentHost().MessageBox(&d, MissingEventFileText(false, name->text()),
                                       ProgramTitle(), ui::MB_YESNO | ui::MB_ICONEXCLAMATION);
      // Yes accepts a file that does not exist and the checks go on. Any other answer returns to
      // the name box.
      if (answer != ui::IDYES) {
        d.SetFocus(name);
        return;
      }
    }
    event_file_ = name->text();
    std::string directory, file;
    // The absolute path is split so that the stored directory does not depend on the current
    // directory. The output file check below needs the directory too.
    SplitPath(AbsoluteEventFile(event_file_), &directory, &file);

    ui::Window* output = d.Child(kTextOutputFile);
    // The check is skipped when the destination takes no file, and for the list position
    // kSavedDestinationPosition.
    if (output_file_flag_ && d.Child(kCmbOutput)->cursel() != kSavedDestinationPosition) {
      std::string text = output->text();
      // The check works on a copy and may change it, so the box is rewritten only after it
      // succeeds.
      if (!CheckOutputFile(d, directory, &text)) {
        d.SetFocus(output);
        result = kChangeRejected;
        return;
      }
      output->SetText(text);
    }

    ui::Window* description = d.Child(kTextDescription);
    // An emptied description falls back to the stored one, and the box shows it too, so ReadBack
    // picks up the same text.
    if (description->text().empty()) description->SetText(saveDescription);
    gszEventPath = directory;
    gszEventName = file;
    gszDescription = description->text();

    // Only a once event is asked: moving a recurring event's start to now would change its
    // schedule for good, and its past start is where its rules begin.
    result = kChangeAccepted;
    // An event with the frequency "M" returns here as accepted even if its start was years ago.
    if (FrequencyCode(schedule.Freq) != 'O' || !StartIsPast(schedule)) return;
    switch (ui::CurrentHost().MessageBox(&d, kPastStartText, ProgramTitle(),
                                         ui::MB_YESNOCANCEL | ui::MB_ICONEXCLAMATION)) {
      case ui::IDYES:
        // Date and time are replaced together, because today's date with the old time could still
        // be past, or could lie later in the day.
        schedule.SD = TodayText();
        schedule.ST = NowText();
        result = kChangeAccepted;
        break;
      case ui::IDNO:
        // The past start stays as entered. The handler closes the dialog just as for a plain
        // acceptance, but the result keeps the two cases apart.
        result = kChangeKeptPast;
        break;
      default:
        // Cancel, or any other answer, keeps the dialog open with the schedule unchanged.
        result = kChangeRejected;
        break;
    }
  });
  return result;
}

// Copies the window's final state into controls, the reverse of Load. The schedule is not touched,
// as it has no controls here.
void FormChange::ReadBack(const ui::Dialog& d) {
  ChangeControls& c = controls;
  c.caption = d.text();
  c.eventName = d.Child(kTextEventName)->text();
  c.description = d.Child(kTextDescription)->text();
  c.outputFile = d.Child(kTextOutputFile)->text();
  c.cmdLine = d.Child(kTextCmdLine)->text();
  // This is a list position, not a destination code, and OutputType still holds the code from the
  // fill. Whoever stores the event has to convert the position.
  c.outputIndex = d.Child(kCmbOutput)->cursel();
  // One button of each pair is enough to tell the choice: if the first is not checked, the option
  // is 1.
  c.eventType = Checked(d.Child(kRadioReportEvent)) ? 0 : 1;
  c.runMode = Checked(d.Child(kRadioAsync)) ? 0 : 1;
  c.status = Checked(d.Child(kCkbStatus));
  c.errors = Checked(d.Child(kCkbErrors));
  c.dateAndTime = Checked(d.Child(kCkbDateAndTime));
  c.createNew = Checked(d.Child(kCkbCreateNew));
}

}  // namespace ktw::scheduler
