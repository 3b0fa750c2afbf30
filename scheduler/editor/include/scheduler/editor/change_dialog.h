// formChange, "Change Event": the modal dialog through which the editor changes the event
// selected in its list, or makes a new event from it. One object serves every change and keeps
// its variables between showings; its window is made for each showing and filled then, through
// the editor's InitChange, so returning from the schedule dialog never refills it.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "scheduler/common/sch_record.h"
#include "ui/window.h"

namespace ktw::scheduler {

inline constexpr char kChangeDialogTemplate[] = "FORMCHANGE";
inline constexpr std::string_view kChangeCaptionPrefix = "Change Event - ";

// Control ids of FORMCHANGE (the editor's range 300-399), shared with the tests.
namespace change_ids {
inline constexpr int kOK = 1;
inline constexpr int kCancel = 2;
inline constexpr int kFrameEvent = 300;
inline constexpr int kLblEventName = 301;
inline constexpr int kTextEventName = 302;
inline constexpr int kCmdBrowse = 303;
inline constexpr int kLblDescription = 304;
inline constexpr int kTextDescription = 305;
inline constexpr int kCkbCreateNew = 306;
inline constexpr int kCmdSchedule = 307;
inline constexpr int kFrameEventType = 308;
inline constexpr int kRadioReportEvent = 309;  // radioEventType(0)
inline constexpr int kRadioSystemEvent = 310;  // radioEventType(1)
inline constexpr int kFrameReport = 311;
inline constexpr int kLblOutput = 312;
inline constexpr int kCmbOutput = 313;
inline constexpr int kLblOutputFile = 314;
inline constexpr int kTextOutputFile = 315;
inline constexpr int kCmdOutputBrowse = 316;
inline constexpr int kCkbDateAndTime = 317;
inline constexpr int kFrameSystem = 318;
inline constexpr int kLblCmdLine = 319;
inline constexpr int kTextCmdLine = 320;
inline constexpr int kFrameDisplay = 321;
inline constexpr int kCkbStatus = 322;
inline constexpr int kCkbErrors = 323;
inline constexpr int kFrameRun = 324;
inline constexpr int kRadioAsync = 325;  // radioAsync(0)
inline constexpr int kRadioSync = 326;   // radioAsync(1)
}  // namespace change_ids

// What AddEvent answers.
enum ChangeResult : int {
  kChangeDeclined = 0,  // the user would not use a missing event file
  kChangeRejected = 2,  // an output-file value was refused, or the past-start question cancelled
  kChangeAccepted = 6,  // accepted
  kChangeKeptPast = 7,  // accepted, keeping a start in the past
};

// ExitStatus after a showing: every way out sets it.
inline constexpr int16_t kChangeExitSaved = 1;      // OK, and keeping a past start
inline constexpr int16_t kChangeExitCancelled = 2;  // Cancel and the window frame

// The dialog's controls as the editor fills them (InitChange) and reads them back after the
// window closed (ChangeFormToRec).
struct ChangeControls {
  std::string caption;
  std::string eventName;    // textEventName
  std::string description;  // textDescription
  std::string outputFile;   // textOutputFile
  std::string cmdLine;      // textCmdLine
  int outputIndex = -1;     // cmbOutput's list position
  int eventType = 0;        // the radioEventType option: 0 report, 1 system
  int runMode = 1;          // the radioAsync option: 0 asynchronously, 1 synchronously
  bool status = false, errors = false, dateAndTime = false;
  bool createNew = false;  // ckbCreateNew
};

class FormChange {
 public:
  // ---- the public variables ----
  std::string gszEventPath;     // set when the dialog is accepted, ends in "\"
  std::string gszEventName;     // set when the dialog is accepted
  std::string gszDescription;   // as shown or accepted
  std::string saveDescription;  // the stored one, taken when the new description stays empty
  int16_t OutputType = 0;       // the event's destination code
  // lblSD, lblST, lblDays, lblExDays, lblUFY, lblOrd, lblFreq, lblDes, Username, Password.
  InfoRecord schedule;
  int16_t ExitStatus = 0;

  // The controls, as the editor fills them before a showing and as the window left them.
  ChangeControls controls;

  // Fills the variables and `controls` for one showing (the editor's InitChange).
  using Filler = std::function<void(FormChange&)>;
  // Shows the dialog modally over owner, filled by fill; returns when it is hidden again.
  void Show(ui::Window* owner, const Filler& fill);

  // The dialog's checks of one OK: a ChangeResult. Runs on the live window.
  int AddEvent(ui::Dialog& d);

  // The window while it is shown (null otherwise), for the tests.
  ui::Dialog* window() const { return window_; }

 private:
  struct Handler;
  friend struct Handler;
  void Load(ui::Dialog& d, const Filler& fill);
  void EventTypeClick(ui::Dialog& d);
  void OutputClick(ui::Dialog& d);
  void Browse(ui::Dialog& d);
  void OutputBrowse(ui::Dialog& d);
  void Schedule(ui::Dialog& d);
  void ReadBack(const ui::Dialog& d);

  std::string event_file_;         // always the event name box's text
  bool output_file_flag_ = false;  // the output-file controls are enabled
  ui::Dialog* window_ = nullptr;
};

}  // namespace ktw::scheduler
