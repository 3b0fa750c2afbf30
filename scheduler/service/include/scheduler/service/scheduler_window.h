// frmDorvan, "Scheduler Status": the background scheduler's main window over the loop. Its
// load checks for another instance, reads the command words, opens the store, fills the
// completed list from the run log and starts the loop's one-second timer; its unload writes
// NextRunTime back and starts the resident launcher. The same window runs unattended under
// HeadlessHost (the program kvbgsch as a service) and under any other host.
#pragma once
#include <memory>
#include <string>
#include <string_view>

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
// The box that says why the program ends without its store.
inline constexpr std::string_view kStoreUnusableText = "The event store cannot be opened: ";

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

 private:
  struct Handler;
  void Load(ui::Dialog& window);
  void Unload(ui::Dialog& window);
  void FillCompletedFromLog();

  Options options_;
  std::unique_ptr<Handler> handler_;
  CommandWords words_;
  // True while the single-instance check runs; stays true in a second instance.
  bool unloading_at_check_ = false;
  bool store_unusable_ = false;
  bool unloaded_ = false;
  SchedulerEnd end_ = SchedulerEnd::Unloaded;
  HostMessageSink sink_;
  std::unique_ptr<SchedulerLoop> loop_;
};

}  // namespace ktw::scheduler
