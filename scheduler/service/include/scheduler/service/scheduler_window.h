// frmDorvan, "Scheduler Status": the background scheduler's main window over the loop. Its
// load checks for another instance, reads the command words, opens the store, fills the
// completed list from the run log and starts the loop's one-second timer; its unload writes
// NextRunTime back and starts the resident launcher. The same window runs unattended under
// HeadlessHost (the program kvbgsch as a service) and under any other host.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "scheduler/common/help_about.h"
#include "scheduler/service/run_log_dialogs.h"
#include "scheduler/service/scheduler_loop.h"
#include "ui/window.h"

namespace ktw::scheduler {

inline constexpr std::string_view kSchedulerWindowTemplate = "FRMDORVAN";
inline constexpr std::string_view kSchedulerWindowCaption = "Scheduler Status";
// The instance name (the window property and the lock) and the programs' message-box title.
inline constexpr std::string_view kBackgroundSchedulerName = "KVBGSch";
inline constexpr std::string_view kUpdateNowWord = "UpdateNow";
inline constexpr std::string_view kStopNowWord = "StopNow";
inline constexpr int kLoopTimer = 1;
inline constexpr int kLoopIntervalMs = 1000;
inline constexpr int kClockTimer = 2;

// The controls, top to bottom.
enum SchedulerControl : int {
  kListSchedItemsView = 100,
  kLblActiveList = 101,
  kLstActive = 102,
  kLblCompleted = 103,
  kLstCompleted = 104,
  kStatusBar = 105,  // SB: the status text, the clock
};

// The menu commands (the hidden popup's too).
enum SchedulerMenu : int {
  kMnuFile = 1000,
  kMnuFileDelete,
  kMnuFileStartScheduler,
  kMnuFileExit,
  kMnuOptions = 1100,
  kMnuOptionsAlways,
  kMnuOptionsHide,
  kMnuView = 1200,
  kMenuViewEvent,
  kMnuViewLog,
  kMnuViewStatus,
  kMnuViewTooltips,
  kMnuViewPrefs,
  kMnuHelp = 1300,
  kMenuContents,
  kMnuHelpAbout,
  kMnuPopup = 1400,
  kMnuPopupRestore,
  kMnuPopupClose,
  kMnuPopupStart,
};

// The notification icon: its id, and the message its events arrive as (the mouse move, as
// the window has always had them).
inline constexpr int kNotifyIconId = 1;
inline constexpr uint32_t kNotifyCallback = 0x0200;
inline constexpr std::string_view kFirstTooltip = "Active Jobs for today: 0";

inline constexpr std::string_view kListViewTip =
    "This view lists all of the events in the scheduling system. Use the Scheduler to add, "
    "remove or change items in this list.";
inline constexpr std::string_view kActiveTip =
    "This view lists all of the events that are scheduled to run on this calender date.";
inline constexpr std::string_view kCompletedTip =
    "This view lists all of the events that have been completed by the Background Scheduler. "
    "Double click on an event name for more information.";

// What the program's own about box says it is (edition 1).
inline constexpr std::string_view kBackgroundSchedulerAbout =
    "The background scheduler: it starts the scheduled events at their times.";

// The command line as the program received it: its arguments joined by single blanks.
std::string CommandLineOf(int argc, const char* const* argv);

// A command word counts only when it is the whole command line, in its own letter case;
// anything else ("stopnow", " StopNow", "StopNow x") is a start without one.
struct CommandWords {
  bool commandWord = false;  // "UpdateNow" or "StopNow"
  bool stop = false;         // "StopNow"
};
CommandWords ReadCommandWords(std::string_view commandLine);

// How the window ended, for the program's exit code.
enum class SchedulerEnd {
  Unloaded,       // ran and left by its exit steps
  OtherInstance,  // another instance runs; it was asked to come forward
  StoreUnusable,  // the store could not be opened; nothing was run or written
};

class FrmDorvan {
 public:
  struct Options {
    std::string commandLine;
    // The runner of each launch; empty: the real event runner (StatusRunnerFactory).
    EventRunnerFactory runners;
  };
  explicit FrmDorvan(Options options);
  ~FrmDorvan();
  FrmDorvan(const FrmDorvan&) = delete;
  FrmDorvan& operator=(const FrmDorvan&) = delete;

  // Runs the window through the current host's main loop until it is unloaded.
  SchedulerEnd Run();

  // While the window runs: the loop with its lists and texts (null before the store opened
  // and after the unload).
  SchedulerLoop* loop() { return loop_.get(); }
  const CommandWords& command_words() const { return words_; }
  bool hidden() const { return hidden_; }
  const std::string& help_file() const { return help_file_; }
  int edition() const { return edition_; }
  // "Delete Log Entries" while it is open, else null.
  LogDel* log_del() { return log_del_.get(); }

 private:
  struct Handler;
  void Load(ui::Dialog& window);
  void Unload(ui::Dialog& window);
  void FillCompletedFromLog();
  void BuildMenus(ui::Dialog& window);
  void ApplyViewSettings(ui::Dialog& window);
  void ToolTipSetCaption(ui::Dialog& window);
  void ShowStatusBar(ui::Dialog& window, bool on);
  void ShowLists(ui::Dialog& window);
  void ShowClock(ui::Dialog& window);
  bool Command(ui::Dialog& window, int id);
  void IconEvent(ui::Dialog& window, uint32_t mouseMessage);
  void Toggle(ui::Dialog& window, int menuId);
  void ColumnClick(ui::Dialog& window, int column);
  void ViewLog(ui::Dialog& window);
  void ListClick(int item);
  void ViewEvent(ui::Dialog& window);
  void OpenLogDel(ui::Dialog& window);
  void Resized(ui::Dialog& window);

  Options options_;
  std::unique_ptr<Handler> handler_;
  CommandWords words_;
  // True while the single-instance check runs; stays true in a second instance.
  bool unloading_at_check_ = false;
  bool store_unusable_ = false;
  bool unloaded_ = false;
  bool always_on_top_ = false, hide_when_minimized_ = false, item_tooltips_ = false;
  bool hidden_ = false;
  bool restoring_ = false;
  ui::Rect saved_position_;
  std::string shown_tip_;
  std::string help_file_;
  int edition_ = 1;
  SchRecord current_record_;
  ui::Menu popup_;
  SchedulerEnd end_ = SchedulerEnd::Unloaded;
  HostMessageSink sink_;
  std::unique_ptr<SchedulerLoop> loop_;
  // After the loop: it works on the loop's completed list, so it goes first.
  std::unique_ptr<LogDel> log_del_;
};

}  // namespace ktw::scheduler
