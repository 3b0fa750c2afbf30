// The event editing of the scheduler editor's main window.
//
// Map: the pages and their controls · the tooltips · the reset · the Event tab's handlers ·
// the file dialogs · adding an event · the schedule dialog · change, remove and run now.
#include "scheduler/editor/event_editing.h"

#include <algorithm>

#include "editor_common.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "scheduler/common/common.h"
#include "scheduler/common/file_io.h"
#include "scheduler/common/sch_tab.h"
#include "scheduler/store/change_stamp.h"
#include "scheduler/store/date_time_text.h"
#include "scheduler/store/event_table.h"
#include "scheduler/store/schedule_dialog.h"
#include "scheduler/store/scheduler_settings.h"
#include "ui/host.h"

namespace ktw::scheduler {

using namespace editor_ids;
using ui::WindowClass;

namespace {

constexpr char kModule[] = "Schedule";
void Guard(std::string_view procedure, const std::function<void()>& body) {
  // The qualification is needed: inside this unnamed namespace the plain name finds the
  // two-argument form and hides the shared one.
  scheduler::Guard(kModule, procedure, body);
}

constexpr char kAsyncTip[] =
    "Asynchronous events run simultaneously, while synchronous events run in succession.";
constexpr char kCmdLineTip[] = "The command line will be passed as parameters to the executable.";
constexpr char kReportNameTip[] = "The name of the report that you want to run.";
constexpr char kProgramNameTip[] =
    "The name of an executable to run or the name of a file that has a program association.";
constexpr char kDescriptionTip[] =
    "A description of the event which will help you locate it in the future.";
constexpr char kEventTypeTip[] =
    "Report events can be either a K&V Report or an Velumina Report. System events are all "
    "other programs.";
constexpr char kBrowseTip[] = "Click this button to visually select a file.";
constexpr char kOutputFileTip[] = "The name of the file that the report will be exported to.";
constexpr char kDateAndTimeTip[] =
    "If checked, the date and time will be included as part of the output filename.";
constexpr char kStatusTip[] =
    "If checked, status information will be shown by Scheduler Status when the event is "
    "started.";
constexpr char kErrorsTip[] =
    "If checked, any event error that occurs will be displayed by Scheduler Status.";

// Indexed by list position, not by destination code, so the order has to follow the entries that
// FillOutputList puts into the combo box.
constexpr const char* kOutputTips[] = {
    "The report will be sent to the destination that was saved with it at design time.",
    "The report will be displayed in a window.",
    "The report will be printed on the default printer.",
    "The report will be exported to the text file that you specify.",
    "The report will be exported to the xBase file that you specify.",
    "The report will be exported to a Worksheet file that you specify.",
    "The report viewer will prompt the user for the output type when the report runs.",
    "The report will be exported to the Rich Text Format file that you specify.",
};
constexpr int kOutputTipCount = static_cast<int>(sizeof kOutputTips / sizeof kOutputTips[0]);

constexpr size_t kDescriptionLimit = 255;

constexpr char kUnsavedText[] =
    "The Event has not been added.\r\n\r\nDo you want to add the event?";

// The tab control's client area in the form, where both pages lie (twips).
constexpr TwipsRect kPageArea{120, 480, 6375, 5295};

// The schedule rows of the Schedule tab: caption, value field, size, top.
struct ScheduleRow {
  int captionId, valueId;
  const char* caption;
  int top, width, height;
};
// The tops step by 360 twips, and the last row is taller to hold a description of several lines.
// The caption ids run on from kCaptionSD, so that id and the seven after it belong to these rows.
constexpr ScheduleRow kScheduleRows[] = {
    {kCaptionSD, kLblSD, "Starting Date:", 1560, 1095, 285},
    {kCaptionSD + 1, kLblST, "Starting Time:", 1920, 1095, 285},
    {kCaptionSD + 2, kLblFreq, "Frequency:", 2280, 1095, 285},
    {kCaptionSD + 3, kLblUFY, "Year Type:", 2640, 1095, 285},
    {kCaptionSD + 4, kLblDays, "Days to run:", 3000, 4455, 285},
    {kCaptionSD + 5, kLblExDays, "Excluded Days:", 3360, 4455, 285},
    {kCaptionSD + 6, kLblOrd, "Dates of month to run:", 3720, 4455, 285},
    {kCaptionSD + 7, kLblDes, "Description:", 4080, 4455, 1005},
};
constexpr int kScheduleCaptionLeft = 120;
constexpr int kScheduleValueLeft = 1800;

// The value field of each schedule label.
int LabelId(ScheduleLabel label) {
  // There is no default branch, so a compiler can warn when a label is added to the enumeration;
  // the return after the switch covers a value outside it.
  switch (label) {
    case ScheduleLabel::lblSD:
      return kLblSD;
    case ScheduleLabel::lblST:
      return kLblST;
    case ScheduleLabel::lblExDays:
      return kLblExDays;
    case ScheduleLabel::lblDays:
      return kLblDays;
    case ScheduleLabel::lblUFY:
      return kLblUFY;
    case ScheduleLabel::lblFreq:
      return kLblFreq;
    case ScheduleLabel::lblOrd:
      return kLblOrd;
    case ScheduleLabel::lblDes:
      return kLblDes;
  }
  return kLblDes;
}

// The Schedule tab as a schedule view.
class SchedulePageView : public ScheduleView {
 public:
  // Only a reference is kept, so the form must outlive the view; ShowSchedule makes one for a
  // single call.
  explicit SchedulePageView(ui::Window& form) : form_(form) {}
  void SetLabel(ScheduleLabel label, std::string_view text) override {
    // A label without its control is skipped silently, unlike EventEditing::Control, which throws.
    if (ui::Window* w = form_.Child(LabelId(label))) w->SetText(text);
  }

 private:
  ui::Window& form_;
};

// Any state other than BST_CHECKED counts as off, an indeterminate one included.
bool Checked(const ui::Window& w) { return w.check() == ui::BST_CHECKED; }
// This is the stored form of the flags; InitChange takes exactly "T" as set when it reads them
// back.
const char* TF(bool on) { return on ? "T" : "F"; }

}  // namespace

std::string OutputToString(int listPosition) {
  // With nothing selected the position is negative and the tip is empty, which also clears a tip
  // set earlier.
  if (listPosition < 0 || listPosition >= kOutputTipCount) return {};
  return kOutputTips[listPosition];
}

// ---- the pages ----

void CreateEventEditingPages(ui::Window& form) {
  // Both pages cover the same area, and the Schedule page is created hidden, so the Event page
  // shows first. The coordinates of the controls below count from the parent they are added to,
  // not from the form.
  ui::Window* event = AddControl(form, kEventPage, WindowClass::Static, "", kPageArea);
  ui::Window* sched =
      AddControl(form, kSchedulePage, WindowClass::Static, "", kPageArea, ui::Not(ui::WS_VISIBLE));

  AddControl(*event, kLblEventName, WindowClass::Static, "Event &Name:", {120, 720, 975, 255});
  AddControl(*event, kTextEventName, WindowClass::Edit, "", {1200, 720, 4455, 285},
             ui::ES_AUTOHSCROLL);
  AddControl(*event, kCmdBrowse, WindowClass::PushButton, "...", {5760, 720, 495, 300});
  AddControl(*event, kLblDescription, WindowClass::Static, "&Description:", {120, 1320, 975, 255});
  AddControl(*event, kTextDescription, WindowClass::Edit, "", {1200, 1320, 5055, 285},
             ui::ES_AUTOHSCROLL);
  ui::Window* type = AddControl(*event, kFrameEventType, WindowClass::GroupBox,
                                "Event Type:", {120, 1800, 6135, 3375});
  // WS_GROUP on the first button opens the group that the second belongs to. Their checks are set
  // as a pair through SelectOption in OnCommand.
  AddControl(*type, kRadioReportEvent, WindowClass::RadioButton, "&Report Event",
             {240, 360, 3855, 255}, ui::WS_GROUP | ui::WS_TABSTOP);
  AddControl(*type, kRadioSystemEvent, WindowClass::RadioButton, "&System Event",
             {4080, 360, 1575, 255});

  // The report frame and the system frame lie at the same place, and EventTypeClick shows one
  // while hiding the other. The system frame starts hidden, which matches the report choice made
  // in FormInitialize.
  ui::Window* report =
      AddControl(*type, kFrameReport, WindowClass::GroupBox, "", {240, 600, 5655, 1455});
  AddControl(*report, kLblOutput, WindowClass::Static, "Out&put to:", {120, 240, 855, 255});
  // A fixed list: a typed destination has no code of its own.
  AddControl(*report, kCmbOutput, WindowClass::ComboBox, "", {1440, 240, 2055, 315},
             ui::CBS_DROPDOWNLIST);
  AddControl(*report, kLblOutputFile, WindowClass::Static, "Ou&tput file:", {120, 720, 855, 255});
  // The box starts disabled; OutputClick enables it together with its browse button and the date
  // box when the destination takes a file.
  AddControl(*report, kTextOutputFile, WindowClass::Edit, "", {1440, 720, 3495, 285},
             ui::ES_AUTOHSCROLL | ui::WS_DISABLED);
  AddControl(*report, kCmdOutputBrowse, WindowClass::PushButton, "...", {5040, 720, 495, 300});
  AddControl(*report, kCkbDateAndTime, WindowClass::CheckBox, "&Include Date and Time",
             {1440, 1080, 2175, 255});

  ui::Window* system = AddControl(*type, kFrameSystem, WindowClass::GroupBox, "",
                                  {240, 600, 5655, 1335}, ui::Not(ui::WS_VISIBLE));
  AddControl(*system, kLblCmdLine, WindowClass::Static, "Command &Line:", {120, 360, 1215, 255});
  AddControl(*system, kTextCmdLine, WindowClass::Edit, "", {1440, 360, 4095, 285},
             ui::ES_AUTOHSCROLL);

  ui::Window* run =
      AddControl(*type, kRunFrame, WindowClass::GroupBox, "Run", {240, 2160, 2775, 975});
  AddControl(*run, kRadioAsync, WindowClass::RadioButton, "&Asynchronously", {240, 240, 2415, 255},
             ui::WS_GROUP | ui::WS_TABSTOP);
  AddControl(*run, kRadioSync, WindowClass::RadioButton, "S&ynchronously", {240, 600, 2415, 255});
  ui::Window* display =
      AddControl(*type, kFrameDisplay, WindowClass::GroupBox, "Display", {3120, 2160, 2775, 975});
  AddControl(*display, kCkbStatus, WindowClass::CheckBox, "Event Stat&us", {240, 240, 1695, 255});
  AddControl(*display, kCkbErrors, WindowClass::CheckBox, "Event Err&ors", {240, 600, 2415, 255});

  AddControl(*sched, kCaptionEN, WindowClass::Static,
             "Event Name:", {kScheduleCaptionLeft, 720, 1575, 255});
  // EventNameChange keeps this field equal to the name box of the Event tab. It is multiline so
  // that a long path can wrap, and it is left out of the tab order because nothing is typed here.
  AddControl(*sched, kLblEN, WindowClass::Edit, "", {kScheduleValueLeft, 720, 4455, 495},
             ui::ES_READONLY | ui::ES_MULTILINE | ui::Not(ui::WS_TABSTOP));
  AddControl(*sched, kFrame3, WindowClass::GroupBox, "", {kScheduleCaptionLeft, 1200, 6135, 135});
  for (const ScheduleRow& r : kScheduleRows) {
    AddControl(*sched, r.captionId, WindowClass::Static, r.caption,
               {kScheduleCaptionLeft, r.top, 1575, 255});
    // SS_NOPREFIX shows an ampersand in a value as it is, instead of underlining the letter after
    // it.
    AddControl(*sched, r.valueId, WindowClass::Static, "",
               {kScheduleValueLeft, r.top, r.width, r.height}, ui::SS_NOPREFIX);
  }
}

// ---- the object ----

EventEditing::EventEditing(EditorWindow& window) : window_(window) {}
// Defined here, where the full ScheduleDialog type is known, since deleting the dialog made in
// CmdSch requires it.
EventEditing::~EventEditing() = default;

// The search starts at the form although the controls sit in nested frames, so an id must be
// unique across both pages. The result needs no null check; the error is reported when the caller
// runs inside a Guard.
ui::Window& EventEditing::Control(int id) const {
  ui::Window* w = window_.Form().Child(id);
  // The pages are made with the form; a missing control is a fault of the program.
  if (w == nullptr) throw EditorError("the control " + std::to_string(id) + " is missing");
  return *w;
}

void EventEditing::FillOutputList() {
  Guard("FillOutputList", [&] {
    ui::Window& list = Control(kCmbOutput);
    // Clearing first keeps a second call from doubling the entries. They must stay in table order,
    // because the selected position is used as an index into kOutputDestinations.
    list.ResetContent();
    for (const OutputDestination& d : kOutputDestinations) list.AddString(d.text);
  });
}

// ---- the tooltips ----

void EventEditing::ToolTipSetCaption(bool on) {
  // The setting is remembered because two tips depend on state: OutputClick and EventTypeClick
  // renew theirs only while it is on.
  tooltips_ = on;
  Guard("ToolTip_SetCaption", [&] {
    // An empty text takes a tip away, so switching off runs through the same controls as switching
    // on.
    const auto tip = [&](int id, std::string_view text) {
      Control(id).SetTooltip(on ? text : std::string_view());
    };
    for (int id : {kRadioAsync, kRadioSync, kRunFrame}) tip(id, kAsyncTip);
    tip(kCmbOutput, OutputToString(Control(kCmbOutput).cursel()));
    tip(kTextCmdLine, kCmdLineTip);
    // The name box has a different tip for each event type, so the checked button is read at this
    // moment.
    tip(kTextEventName, Checked(Control(kRadioReportEvent)) ? kReportNameTip : kProgramNameTip);
    tip(kTextDescription, kDescriptionTip);
    for (int id : {kRadioReportEvent, kRadioSystemEvent}) tip(id, kEventTypeTip);
    for (int id : {kCmdBrowse, kCmdOutputBrowse}) tip(id, kBrowseTip);
    tip(kTextOutputFile, kOutputFileTip);
    tip(kCkbDateAndTime, kDateAndTimeTip);
    tip(kCkbStatus, kStatusTip);
    tip(kCkbErrors, kErrorsTip);
  });
}

// ---- the reset ----

void EventEditing::FormInitialize() {
  // The form goes back to an empty synchronous report event shown in a window, with a default
  // schedule. It runs after an add from the form and when the user starts a new event.
  Guard("FormInitialize", [&] {
    for (int id : {kTextEventName, kTextDescription, kTextCmdLine}) Control(id).SetText("");
    // Called directly, so that event_file_, the name on the Schedule tab and the Add command
    // follow the emptied box without relying on a change notification.
    EventNameChange();
    window_.EnableAdd(false);
    window_.DisableListCommands();
    Control(kTextOutputFile).SetText("");
    Control(kCmbOutput).SetCurSel(kWindowListPosition);
    // Selecting an entry from code is not taken to raise CBN_SELCHANGE, so the handler is run by
    // hand; it settles output_file_flag_ and the enabled state of the file controls.
    OutputClick();
    Control(kCkbDateAndTime).SetCheck(ui::BST_CHECKED);
    SelectOption(Control(kRadioAsync), Control(kRadioSync), 1);
    SelectOption(Control(kRadioReportEvent), Control(kRadioSystemEvent), 0);
    // This has to follow SelectOption, since it reads the report button to decide which frame to
    // show.
    EventTypeClick();
    Control(kCkbStatus).SetCheck(ui::BST_CHECKED);
    Control(kCkbErrors).SetCheck(ui::BST_CHECKED);
    ui::Dialog& form = window_.Form();
    // The focus moves only when the name box can be seen; with a hidden form or the Schedule tab
    // in front it stays where it is.
    if (window_.CurrentTab() == EditorTab::Event && form.visible() &&
        Control(kTextEventName).visible())
      form.SetFocus(&Control(kTextEventName));
    DefaultSchInfo(schedule_, TodayText(), NowText());
    ShowSchedule();
    // While this is false the schedule is only a default, and ShowDefaultSchedule and AddEvent may
    // replace its date and time with the current ones.
    schedule_chosen_ = false;
  });
}

void EventEditing::ShowDefaultSchedule() {
  // A schedule accepted in the dialog must not be overwritten. A default one is rebuilt, so that a
  // form filled at 09:00 and looked at again at 09:40 shows 09:40.
  if (schedule_chosen_) return;
  Guard("TabMain_Click", [&] {
    DefaultSchInfo(schedule_, TodayText(), NowText());
    ShowSchedule();
  });
}

void EventEditing::ShowSchedule() {
  SchedulePageView view(window_.Form());
  InfoRecordToScreen(schedule_, view);
}

// ---- the Event tab's handlers ----

bool EventEditing::OnCommand(int id, int code) {
  // The result tells whether the id belongs to this editor, not whether something was done: an
  // ignored notification from one of its controls still returns true.
  if (id < kFirstEditorId || id > kLastEditorId) return false;
  switch (id) {
    case kTextEventName:
      if (code == ui::EN_CHANGE) EventNameChange();
      return true;
    // The cut comes after the change: a pasted text of 260 characters is set back to its first
    // 255. The shortened text is within the limit, so a further notification caused by setting it
    // ends there.
    case kTextDescription:
      // The box takes no more than the limit, as a typed text is cut at it.
      if (code == ui::EN_CHANGE && Control(id).text().size() > kDescriptionLimit)
        Control(id).SetText(Control(id).text().substr(0, kDescriptionLimit));
      return true;
    case kRadioReportEvent:
    case kRadioSystemEvent:
      if (code != ui::BN_CLICKED) return true;
      Guard("radioEventType_Click", [&] {
        SelectOption(Control(kRadioReportEvent), Control(kRadioSystemEvent),
                     id == kRadioReportEvent ? 0 : 1);
        EventTypeClick();
      });
      return true;
    case kRadioAsync:
    case kRadioSync:
      if (code == ui::BN_CLICKED)
        Guard("radioAsync_Click", [&] {
          SelectOption(Control(kRadioAsync), Control(kRadioSync), id == kRadioAsync ? 0 : 1);
        });
      return true;
    case kCmbOutput:
      if (code == ui::CBN_SELCHANGE) Guard("cmbOutput_Click", [&] { OutputClick(); });
      return true;
    case kCmdBrowse:
      if (code == ui::BN_CLICKED) Guard("cmdBrowse_Click", [&] { Browse(); });
      return true;
    case kCmdOutputBrowse:
      if (code == ui::BN_CLICKED) Guard("cmdOutputBrowse_Click", [&] { OutputBrowse(); });
      return true;
    // The remaining controls, such as the status and error boxes, need no reaction; FormToStorage
    // reads their state when the event is added.
    default:
      return true;
  }
}

// No error handler of its own: it only copies the text.
void EventEditing::EventNameChange() {
  // ExitCheck, Browse and AddEvent work from this copy, so whatever sets the name box from code
  // also has to call this method.
  event_file_ = Control(kTextEventName).text();
  Control(kLblEN).SetText(event_file_);
  window_.EnableAdd(!event_file_.empty());
}

void EventEditing::EventTypeClick() {
  // Only the visibility changes. Text in the hidden frame stays, and FormToStorage still reads it,
  // so a command line typed for a system event is kept after switching to a report.
  const bool report = Checked(Control(kRadioReportEvent));
  Control(kFrameSystem).Show(!report);
  Control(kFrameReport).Show(report);
  if (tooltips_) Control(kTextEventName).SetTooltip(report ? kReportNameTip : kProgramNameTip);
}

void EventEditing::OutputClick() {
  const int index = Control(kCmbOutput).cursel();
  if (tooltips_) Control(kCmbOutput).SetTooltip(OutputToString(index));
  // The flag is kept for AddEvent, which checks the output file only when it is set. Disabling the
  // box does not empty it, and FormToStorage stores its text all the same.
  output_file_flag_ = TakesOutputFile(index);
  for (int id : {kTextOutputFile, kCmdOutputBrowse, kCkbDateAndTime})
    Control(id).Enable(output_file_flag_);
}

// ---- the file dialogs ----

void EventEditing::Browse() {
  const bool report = Checked(Control(kRadioReportEvent));
  // This directory matters only while the name box is empty; otherwise BrowseEventFile starts from
  // the directory of the present name.
  const std::string defaultDirectory =
      report ? SchedulerSettings().DefaultReportDirectory() : CurrentDirectoryText();
  std::string chosen;
  if (!BrowseEventFile(window_.Form(), event_file_, defaultDirectory, report, &chosen)) return;
  Control(kTextEventName).SetText(chosen);
  EventNameChange();
  // The chosen file decides the event type, not the filter it was picked with: a KVW or KTW file
  // makes a report event and any other a system event. The comparison counts on GetExt giving
  // upper case without the dot.
  const std::string ext = GetExt(chosen);
  SelectOption(Control(kRadioReportEvent), Control(kRadioSystemEvent),
               ext == "KVW" || ext == "KTW" ? 0 : 1);
  EventTypeClick();
}

void EventEditing::OutputBrowse() {
  // A cancelled dialog leaves the box as it was.
  std::string chosen;
  if (BrowseOutputFile(window_.Form(), Control(kCmbOutput).cursel(), &chosen))
    Control(kTextOutputFile).SetText(chosen);
}

// ---- adding an event ----

int EventEditing::ExitCheck() {
  // Only the event name decides whether something is unsaved; a description alone does not. The 0
  // differs from IDYES, IDNO and IDCANCEL, so MnuFileNew can tell that no question was asked.
  if (event_file_.empty()) return 0;
  return ui::CurrentHost().MessageBox(&window_.Form(), kUnsavedText, ProgramTitle(),
                                      ui::MB_YESNOCANCEL | ui::MB_ICONEXCLAMATION);
}

void EventEditing::CmdAdd() {
  // A refused or failed add leaves the form filled, so that the user can correct it. After a
  // successful one the list is reloaded before the reset, which then has the last word on the list
  // commands.
  if (!AddEvent()) return;
  window_.RefreshList();
  FormInitialize();
}

void EventEditing::MnuFileNew() {
  Guard("mnuFileNew_Click", [&] {
    switch (ExitCheck()) {
      case ui::IDYES:
        // The form is cleared only when the add succeeded, so a refused output file does not cost
        // the user the other entries.
        if (AddEvent()) FormInitialize();
        break;
      case ui::IDCANCEL:
        break;
      // Covers both IDNO and the 0 that ExitCheck gives for a form without a name.
      default:
        FormInitialize();
        break;
    }
  });
}

bool EventEditing::AddEvent() {
  // Set to true only as the last step, so an early return from the body and an error caught by
  // Guard both come back as false.
  bool added = false;
  Guard("AddEvent", [&] {
    ui::Dialog& form = window_.Form();
    ui::Window& name = Control(kTextEventName);
    const bool report = Checked(Control(kRadioReportEvent));
    // The path that is stored is the one looked for: a current directory a system text
    // cannot spell gives a path the background scheduler would not find.
    const std::string stored = AbsoluteEventFile(event_file_);
    if (!FileExists(stored)) {
      // The question shows the name as typed, while the look-up used the absolute path. Answering
      // yes continues with the missing file; any other answer goes back to the name box.
      const int answer =
          ui::CurrentHost().MessageBox(&form, MissingEventFileText(report, event_file_),
                                       ProgramTitle(), ui::MB_YESNO | ui::MB_ICONEXCLAMATION);
      if (answer != ui::IDYES) {
        form.SetFocus(&name);
        return;
      }
    }
    std::string directory, file;
    SplitPath(stored, &directory, &file);

    ui::Window& output = Control(kTextOutputFile);
    // The destination saved with the report is exempt even if its entry takes a file, so its
    // output file may be left empty. The other file destinations need a name that passes the
    // check.
    if (Control(kCmbOutput).cursel() != kSavedDestinationPosition && output_file_flag_) {
      std::string text = output.text();
      if (!CheckOutputFile(form, directory, &text)) {
        form.SetFocus(&output);
        return;
      }
      // FormToStorage reads the box and not this local text, so the completed path has to be
      // written back first.
      output.SetText(text);
    }

    // A default schedule may have been on the screen for a while, so its start is set to the
    // moment of the add. The rest of the default stays as it is.
    if (!schedule_chosen_) {
      schedule_.SD = TodayText();
      schedule_.ST = NowText();
    }
    ui::Window& description = Control(kTextDescription);
    // An empty description is replaced by the one shown on the Schedule tab. This has to come
    // before FormToStorage, which is handed the text of the box.
    if (description.text().empty()) description.SetText(Control(kLblDes).text());
    FormToStorage(directory, file, description.text());

    EventTable& table = window_.Table();
    if (!table.AddNew()) throw EditorError(table.LastError());
    // The record is filled between AddNew and Update. When filling it fails, the method leaves
    // without Update and without an error of its own, and the caller gets false.
    if (!StorageToSchRecord(table, new_event_, window_.OwnerKey())) return;
    if (!table.Update()) throw EditorError(table.LastError());
    MarkChanged();
    added = true;
  });
  return added;
}

void EventEditing::FormToStorage(const std::string& directory, const std::string& file,
                                 const std::string& description) {
  // The same record serves one add after another, so a field left unassigned here would carry over
  // the value of the event before.
  SchRecord& r = new_event_;
  r.EventPath = directory;
  r.EventName = file;
  r.Description = description;
  r.CmdLine = Control(kTextCmdLine).text();
  r.SD = schedule_.SD;
  r.ST = schedule_.ST;
  r.Days = schedule_.Days;
  r.ExDays = schedule_.ExDays;
  r.UFY = schedule_.UFY;
  r.Ord = schedule_.Ord;
  r.Freq = schedule_.Freq;
  r.Des = schedule_.Des;
  r.Username = schedule_.Username;
  r.Password = schedule_.Password;
  // The combo box knows only positions while the store holds codes, so the position is translated;
  // with nothing selected the window's code is stored.
  r.OutputDest = OutputCodeText(Control(kCmbOutput).cursel());
  r.OutputFile = Control(kTextOutputFile).text();
  r.Status = TF(Checked(Control(kCkbStatus)));
  r.Errors = TF(Checked(Control(kCkbErrors)));
  r.DateAndTime = TF(Checked(Control(kCkbDateAndTime)));
  r.EventType = Checked(Control(kRadioReportEvent)) ? "0" : "1";
  r.RunAsync = Checked(Control(kRadioAsync));
}

void EventEditing::MarkChanged() {
  // The form's address is handed over as a plain number. A failed stamp becomes an EditorError, so
  // this must be called inside a Guard, and after Update, so that the stamp follows a stored
  // change.
  ChangeStamp& stamp = window_.Stamp();
  if (!stamp.MarkChanged(reinterpret_cast<intptr_t>(&window_.Form())))
    throw EditorError(stamp.LastError());
}

// ---- the schedule dialog ----

void EventEditing::CmdSch() {
  Guard("cmdSch_Click", [&] {
    // Each call makes a new dialog, and the assignment destroys the one from the call before.
    schedule_dialog_ = std::make_unique<ScheduleDialog>();
    ScheduleDialog& dlg = *schedule_dialog_;
    // The fields are filled before Show so that the dialog opens on the present schedule. Des is
    // the one schedule text not handed over; GetEm takes it from the dialog afterwards.
    dlg.ST = schedule_.ST;
    dlg.SD = schedule_.SD;
    dlg.Freq = schedule_.Freq;
    dlg.UFY = schedule_.UFY;
    dlg.Days = schedule_.Days;
    dlg.ExDays = schedule_.ExDays;
    dlg.Ord = schedule_.Ord;
    dlg.Username = schedule_.Username;
    dlg.Password = schedule_.Password;
    // Zero means cancelled; returning here leaves both the schedule and schedule_chosen_ as they
    // were.
    if (dlg.Show(&window_.Form()) == 0) return;
    schedule_chosen_ = true;
    GetEm(dlg, schedule_);
    ShowSchedule();
    ui::Window& description = Control(kTextDescription);
    // A description the user already typed is kept; only an empty box takes the text of the new
    // schedule.
    if (description.text().empty()) description.SetText(schedule_.Des);
  });
}

// ---- change, remove and run now ----

bool EventEditing::FindSelected(EventTable& table) {
  // No selection and a record that can no longer be found are handled alike: a message, a reload
  // of the list and false. On success the table stands on the record, which the callers rely on
  // when they read or edit it.
  const std::optional<int16_t> key = window_.SelectedKey();
  if (key && table.Find(EventKeyCriteria(*key))) return true;
  ui::CurrentHost().MessageBox(&window_.Form(), kInvalidRecordText, ProgramTitle(),
                               ui::MB_OK | ui::MB_ICONEXCLAMATION);
  window_.RefreshList();
  return false;
}

void EventEditing::CmdChange() {
  if (window_.ListCount() == 0) return;
  Guard("cmdChange_Click", [&] {
    EventTable table;
    if (!FindSelected(table)) return;
    // selected_event_ is the working copy: InitChange fills the dialog from it and ChangeFormToRec
    // writes the answers back into it.
    SchRecordToStorage(table, selected_event_);
    change_.Show(&window_.Form(), [this](FormChange& c) { InitChange(c); });
    window_.FocusListIfShowing();
    // The check comes before ChangeFormToRec, so a cancelled dialog changes neither the working
    // copy nor the table.
    if (change_.ExitStatus == kChangeExitCancelled) return;
    const bool copy = ChangeFormToRec(change_);
    // AddNew stores the answers as a further event and leaves the found record alone; Edit changes
    // the record that FindSelected moved to. Both then share the same filling and Update.
    if (!(copy ? table.AddNew() : table.Edit())) throw EditorError(table.LastError());
    if (!StorageToSchRecord(table, selected_event_, window_.OwnerKey())) return;
    if (!table.Update()) throw EditorError(table.LastError());
    MarkChanged();
    window_.RefreshList();
  });
}

void EventEditing::InitChange(FormChange& change) const {
  const SchRecord& r = selected_event_;
  ChangeControls& c = change.controls;
  c.caption = std::string(kChangeCaptionPrefix) + r.EventName;
  // The path is stored with its closing separator, so the two parts are simply put together:
  // "C:\Rep\" and "a.ktw" give "C:\Rep\a.ktw".
  c.eventName = r.EventPath + r.EventName;
  c.description.clear();
  change.saveDescription = r.Description;
  // The values are matched by position, so their order must be that of the members of InfoRecord;
  // a swap of two texts would still compile.
  change.schedule = {r.SD,  r.ST,   r.Days, r.ExDays,   r.UFY,
                     r.Ord, r.Freq, r.Des,  r.Username, r.Password};
  c.outputFile = r.OutputFile;
  // The dialog receives the destination code, not a list position; a stored text that is no number
  // arrives as -1.
  change.OutputType = static_cast<int16_t>(DestinationCodeOf(r.OutputDest));
  c.cmdLine = r.CmdLine;
  // Options are given as 0 for the first button and 1 for the second. Any stored type other than
  // "0" is taken as a system event.
  c.eventType = r.EventType == "0" ? 0 : 1;
  c.runMode = r.RunAsync ? 0 : 1;
  c.status = r.Status == "T";
  c.errors = r.Errors == "T";
  c.dateAndTime = r.DateAndTime == "T";
  c.createNew = false;
}

bool EventEditing::ChangeFormToRec(const FormChange& change) {
  // The working copy is overwritten in place, so a field not assigned here keeps what was read
  // from the table, also when the result is stored as a new event.
  SchRecord& r = selected_event_;
  const ChangeControls& c = change.controls;
  r.EventPath = change.gszEventPath;
  r.EventName = change.gszEventName;
  r.Description = change.gszDescription;
  r.CmdLine = c.cmdLine;
  const InfoRecord& s = change.schedule;
  r.SD = s.SD;
  r.ST = s.ST;
  r.Days = s.Days;
  r.ExDays = s.ExDays;
  r.UFY = s.UFY;
  r.Ord = s.Ord;
  r.Freq = s.Freq;
  r.Des = s.Des;
  r.Username = s.Username;
  r.Password = s.Password;
  // Here the dialog gives a list position, which goes back to a code; InitChange passed the code
  // itself in the other direction.
  r.OutputDest = OutputCodeText(c.outputIndex);
  r.OutputFile = c.outputFile;
  r.Status = TF(c.status);
  r.Errors = TF(c.errors);
  r.DateAndTime = TF(c.dateAndTime);
  r.EventType = c.eventType == 0 ? "0" : "1";
  r.RunAsync = c.runMode == 0;
  return c.createNew;
}

void EventEditing::CmdRemove() {
  if (window_.ListCount() == 0) return;
  Guard("cmdRemove_Click", [&] {
    // Index and key are read before the deletion, because the reload changes the list they refer
    // to.
    const int index = window_.SelectedIndex();
    const std::optional<int16_t> key = window_.SelectedKey();
    EventTable table;
    // A row another program removed meanwhile is gone already: the list is reloaded silently.
    if (key && table.Find(EventKeyCriteria(*key)) && !table.Delete())
      throw EditorError(table.LastError());
    window_.RefreshList();
    // The row that moves up is selected, or the new last one: removing index 4 of five rows leaves
    // four and selects index 3. The count must be above 0, since clamp needs its lower bound not
    // to exceed the upper.
    if (const int count = window_.ListCount(); count > 0)
      window_.SelectListItem(std::clamp(index, 0, count - 1));
    MarkChanged();
  });
}

// The request is the loop's own one-shot run, so the event's start date, start time and
// launch date stay as they are: moving the start would lose it for good, and a weekly or
// monthly event moved to another day would not be due on it.
void EventEditing::RunNow() {
  if (window_.ListCount() == 0) return;
  Guard("mnuPopupRunNow_Click", [&] {
    EventTable table;
    if (!FindSelected(table)) return;
    SchRecordToStorage(table, selected_event_);
    window_.FocusListIfShowing();
    const platform::LocalTime now = platform::CurrentClock().NowLocal();
    // The request holds the full time with its seconds, unlike NowText, which stops at the minute.
    const std::string at = DateTimeText().TimeText(now.hour, now.minute, now.second);
    // The chain stops at the first step that fails, so Update does not run after a failed SetText,
    // and LastError is asked right after the failing step.
    if (!table.Edit() || !table.SetText(EventField::RunNowAt, at) || !table.Update())
      throw EditorError(table.LastError());
    MarkChanged();
    window_.RefreshList();
  });
}

}  // namespace ktw::scheduler
