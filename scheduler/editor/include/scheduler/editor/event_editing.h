// The scheduler editor's event editing: the Event tab on which a new event is entered, the
// read-only Schedule tab that shows its schedule, adding it to the store, the reset of the tab,
// the question before an unsaved event is dropped, the schedule dialog, and the commands on an
// existing event of the main window's list (change through formChange, remove, run now).
//
// The main window (formMain) owns the form and its list; it creates the two tab pages in its
// form with CreateEventEditingPages, shows one page and hides the other on a tab switch, hands
// the commands of ids kFirstEditorId..kLastEditorId to EventEditing::OnCommand, and answers
// what the editing needs of it through EditorWindow.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "scheduler/common/sch_info.h"
#include "scheduler/common/sch_record.h"
#include "scheduler/editor/change_dialog.h"
#include "ui/window.h"

namespace ktw::scheduler {

class EventTable;
class ChangeStamp;
class ScheduleDialog;

// The ids of the two pages and their controls (formChange has 300-399).
inline constexpr int kFirstEditorId = 200;
inline constexpr int kLastEditorId = 399;

namespace editor_ids {
// The pages: containers that are children of the form, at the tab control's client area.
inline constexpr int kEventPage = 200;
inline constexpr int kSchedulePage = 201;

// The Event tab.
inline constexpr int kLblEventName = 210;
inline constexpr int kTextEventName = 211;
inline constexpr int kCmdBrowse = 212;
inline constexpr int kLblDescription = 213;
inline constexpr int kTextDescription = 214;
inline constexpr int kFrameEventType = 215;
inline constexpr int kRadioReportEvent = 216;  // radioEventType(0)
inline constexpr int kRadioSystemEvent = 217;  // radioEventType(1)
inline constexpr int kFrameReport = 218;
inline constexpr int kLblOutput = 219;
inline constexpr int kCmbOutput = 220;
inline constexpr int kLblOutputFile = 221;
inline constexpr int kTextOutputFile = 222;
inline constexpr int kCmdOutputBrowse = 223;
inline constexpr int kCkbDateAndTime = 224;
inline constexpr int kFrameSystem = 225;
inline constexpr int kLblCmdLine = 226;
inline constexpr int kTextCmdLine = 227;
inline constexpr int kRunFrame = 228;
inline constexpr int kRadioAsync = 229;  // radioAsync(0)
inline constexpr int kRadioSync = 230;   // radioAsync(1)
inline constexpr int kFrameDisplay = 231;
inline constexpr int kCkbStatus = 232;
inline constexpr int kCkbErrors = 233;

// The Schedule tab: the caption labels, and the value fields InfoRecordToScreen fills.
inline constexpr int kCaptionEN = 250;
inline constexpr int kLblEN = 251;  // the event file name, kept equal to textEventName
inline constexpr int kFrame3 = 252;
inline constexpr int kCaptionSD = 253;  // "Starting Date:" ... "Description:", 253-260
inline constexpr int kLblSD = 270;
inline constexpr int kLblST = 271;
inline constexpr int kLblFreq = 272;
inline constexpr int kLblUFY = 273;
inline constexpr int kLblDays = 274;
inline constexpr int kLblExDays = 275;
inline constexpr int kLblOrd = 276;
inline constexpr int kLblDes = 277;
}  // namespace editor_ids

// The tabs of the main window's tab control, by index.
enum class EditorTab : int { Event = 0, Schedule = 1, Maintenance = 2 };

// The title of the editor's message boxes and its instance name.
inline constexpr std::string_view kEditorTitle = "KVSched";

// The tooltip of an output-list position: the destination's sentence, "" for 8, 9 and others.
std::string OutputToString(int listPosition);

// Creates the Event page (visible) and the Schedule page (hidden) with their controls in form.
// The output list is empty until FillOutputList.
void CreateEventEditingPages(ui::Window& form);

// What the editing needs of the main window.
class EditorWindow {
 public:
  virtual ~EditorWindow() = default;
  // The form the pages live in; message boxes and dialogs are shown over it.
  virtual ui::Dialog& Form() = 0;
  // The window's event table (new events are added through it) and change stamp.
  virtual EventTable& Table() = 0;
  virtual ChangeStamp& Stamp() = 0;
  // SchedulerSettings' OwnerKey, read at start-up.
  virtual const std::string& OwnerKey() const = 0;
  virtual EditorTab CurrentTab() const = 0;
  // cmdRefresh_Click: reloads the list, keeping the selected event when it is still there.
  virtual void RefreshList() = 0;
  // The tag (EventKey) of the selected list item; none when the list is empty.
  virtual std::optional<int16_t> SelectedKey() const = 0;
  virtual int SelectedIndex() const = 0;  // -1 when nothing is selected
  virtual int ListCount() const = 0;
  // Selects the item at index and scrolls it into view.
  virtual void SelectListItem(int index) = 0;
  // Gives the list the keyboard focus when the Maintenance tab is showing.
  virtual void FocusListIfShowing() = 0;
  // File > Add and toolbar button 3.
  virtual void EnableAdd(bool on) = 0;
  // Disables Edit > Change, Edit > Remove, Edit > Refresh and toolbar buttons 7, 8 and 9.
  virtual void DisableListCommands() = 0;
};

// The editing state of the main window, and the commands that work on it.
class EventEditing {
 public:
  explicit EventEditing(EditorWindow& window);
  ~EventEditing();
  EventEditing(const EventEditing&) = delete;
  EventEditing& operator=(const EventEditing&) = delete;

  // Start-up: the ten destinations into the output list.
  void FillOutputList();
  // The reset: an empty Event tab, today's default schedule, File > Add and the list
  // commands disabled.
  void FormInitialize();
  // Sets (on) or clears the tooltips of the Event tab's controls.
  void ToolTipSetCaption(bool on);
  // The tab switch to Schedule: today's default schedule, shown, while none was chosen.
  void ShowDefaultSchedule();
  bool schedule_chosen() const { return schedule_chosen_; }

  // ---- the commands ----
  void MnuFileNew();  // File > New, toolbar button 2
  void CmdAdd();      // File > Add, toolbar button 3
  // Validates and adds the event of the Event tab; true when it was added.
  bool AddEvent();
  void CmdSch();     // toolbar button 5
  void CmdChange();  // Edit > Change, popup Change, double click, button 7
  void CmdRemove();  // Edit > Remove, popup Remove, button 8
  void RunNow();     // popup Run Now
  // The unsaved-event question: ui::IDYES, IDNO or IDCANCEL, or 0 when nothing was asked.
  int ExitCheck();
  // A command of the pages' controls (ids kFirstEditorId..kLastEditorId); true when handled.
  bool OnCommand(int id, int code);

  // ---- the state ----
  const std::string& event_file_name() const { return event_file_; }
  bool output_file_flag() const { return output_file_flag_; }
  const InfoRecord& schedule_info() const { return schedule_; }
  const SchRecord& new_event() const { return new_event_; }
  const SchRecord& selected_event() const { return selected_event_; }
  FormChange& change_dialog() { return change_; }

  // formChange filled from the selected-event record; and read back into it (true: make a
  // new event).
  void InitChange(FormChange& change) const;
  bool ChangeFormToRec(const FormChange& change);

 private:
  ui::Window& Control(int id) const;
  void EventNameChange();
  void EventTypeClick();
  void OutputClick();
  void Browse();
  void OutputBrowse();
  void ShowSchedule();
  void FormToStorage(const std::string& directory, const std::string& file,
                     const std::string& description);
  // Finds the row of the list's selected event in table; "Invalid Record" and a refresh when
  // it has gone.
  bool FindSelected(EventTable& table);
  void MarkChanged();

  EditorWindow& window_;
  std::string event_file_;
  bool output_file_flag_ = false;
  bool schedule_chosen_ = false;
  bool tooltips_ = false;
  InfoRecord schedule_;
  SchRecord new_event_;
  SchRecord selected_event_;
  std::unique_ptr<ScheduleDialog> schedule_dialog_;
  FormChange change_;
};

}  // namespace ktw::scheduler
