// The background scheduler's one-second loop: it keeps the three lists (event_lists.h),
// starts line 0 of the active list when its minute has come, logs each launch, waits for the
// runner, and rebuilds the lists at a new day and when the editor marked the store changed.
// It has no widgets: the window (or the service) reads its lists and texts, and its
// messages go through a sink.
//
// Map: the runner seam (EventRunner) - the message sink - the loop's texts (TimeToSeconds,
// ReportNameOf, OutputFileForRun) - SchedulerLoop.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "scheduler/common/sch_record.h"
#include "scheduler/service/event_lists.h"
#include "scheduler/store/change_stamp.h"
#include "scheduler/store/date_time_text.h"
#include "scheduler/store/event_table.h"
#include "scheduler/store/log_table.h"

namespace ktw::scheduler {

// ---- the runner seam ----
// What the loop needs of the event runner (StatusClass): the properties it sets, in the order
// it sets them, then Show, then IsReady once a tick until it is true.
class EventRunner {
 public:
  virtual ~EventRunner() = default;
  virtual void SetEventType(std::string_view value) = 0;
  virtual void SetCommandLine(std::string_view value) = 0;
  virtual void SetReportName(std::string_view value) = 0;
  virtual void SetDestination(std::string_view value) = 0;
  virtual void SetOutputFile(std::string_view value) = 0;
  virtual void SetRunAsync(bool value) = 0;
  virtual void SetUsername(std::string_view value) = 0;
  virtual void SetPassword(std::string_view value) = 0;
  // The record's "T"/"F" switches, set after the eight above for a runner that reads them.
  virtual void SetStatus(std::string_view /*value*/) {}
  virtual void SetErrors(std::string_view /*value*/) {}
  // 0 when the event was started; anything else means it failed to start.
  virtual int16_t Show(std::string_view eventName) = 0;
  virtual bool IsReady() = 0;
};
// One runner per launch, released when it reports ready.
using EventRunnerFactory = std::function<std::unique_ptr<EventRunner>()>;

// ---- messages ----
struct LoopMessage {
  enum class Kind { Box, Error } kind = Kind::Box;
  // A message box: its text, caption and style (0: the OK button only).
  std::string text, caption;
  uint32_t style = 0;
  // An error report (the common ReportError): where and what.
  std::string module, procedure;
  int32_t number = 0;
  std::string description;
};

class LoopMessageSink {
 public:
  virtual ~LoopMessageSink() = default;
  virtual void Deliver(const LoopMessage& message) = 0;
};

// Boxes through the current host, errors through ReportError: what the window shows and the
// headless host logs.
class HostMessageSink : public LoopMessageSink {
 public:
  void Deliver(const LoopMessage& message) override;
};

inline constexpr std::string_view kLoopModule = "frmDorvan";
inline constexpr std::string_view kIdleText = "<idle>";
inline constexpr std::string_view kRunningPrefix = "Running: ";
inline constexpr std::string_view kImpossibleText = "Impossible";
inline constexpr std::string_view kUnloadFailedCaption = "Unloading KVServer Failed";
inline constexpr std::string_view kPendingEventText =
    "Error: Cannot Unload KVServer -- Pending Event detected";
inline constexpr std::string_view kStartedStatus = "Successfully Started";
inline constexpr std::string_view kFailedStatus = "Failed to Start";
inline constexpr std::string_view kStopNowRunTime = "StopNow";
// The error numbers of the reports: a text that is no date or time, and a store refusal
// (the store says why in the description).
inline constexpr int32_t kTypeMismatchError = 13;
inline constexpr int32_t kStoreRefusedError = 1;
// The store's change stamp is compared when the tick count exceeds this.
inline constexpr int kTicksBetweenStoreChecks = 10;
// The notification icon's tooltip field: 64 characters, the last one the terminating NUL.
inline constexpr size_t kTooltipFieldLength = 64;

// ---- the loop's texts ----
// Compares two "hh:mm:ss" texts (hours at characters 1-2, minutes 4-5, seconds 7-8) as the
// loop always has: an earlier hour of `time` gives 0, a later one 2; with equal hours an
// earlier minute 0, a later 1; with equal minutes the seconds' difference, except that 1
// and 2 give 0. A start is due when this is 0 or less.
int16_t TimeToSeconds(std::string_view time, std::string_view curTime);

// The file the runner starts: EventPath and EventName joined by one separator
// ("C:\r\" + "a.ktw"; "C:\r" + "a.ktw" => "C:\r\a.ktw"; "" + "a.ktw" => "a.ktw").
std::string ReportNameOf(const SchRecord& record);

// The output file of this run: OutputFile, with " (MM-DD-YYYY HH-MM)" of `now` put before
// the extension of the file name when DateAndTime is "T" ("OUT\sales.txt" =>
// "OUT\sales (03-05-1998 14-07).txt"; "D:\my.dir\out" => "D:\my.dir\out (...)").
std::string OutputFileForRun(const SchRecord& record, const platform::LocalTime& now);

// ---- the loop ----
struct LoopOptions {
  std::string ownerKey;
  int fiscalStartMonth = 1;
  bool commandWord = false;  // started with "UpdateNow" or "StopNow"
  bool stop = false;         // started with "StopNow"
  // Read at load: the owner key and the fiscal start month from the store's settings.
  static LoopOptions FromSettings(bool commandWord, bool stop);
};

class SchedulerLoop {
 public:
  SchedulerLoop(LoopOptions options, EventRunnerFactory runners, LoopMessageSink& sink);
  ~SchedulerLoop();
  SchedulerLoop(const SchedulerLoop&) = delete;
  SchedulerLoop& operator=(const SchedulerLoop&) = delete;

  // What the window's load does for the loop: remembers today and the change stamp, fills
  // the lists and is idle.
  void Start();
  // Timer_Timer: one tick of the one-second timer.
  void Tick();

  void SetAll();
  void BuildActiveList();
  // Rebuilds the lists, writes NextRunTime (line 0's start and ":00", or "") and gives the
  // number of active lines.
  int NextTimeToRun();
  // Whether an event is still pending; shows the "Unloading KVServer Failed" box when so.
  bool CheckForFutureEvents();
  // The loop's part of the window's exit: NextTimeToRun, and after "StopNow" with nothing
  // left today and nothing pending, NextRunTime "StopNow".
  void ExitSteps();

  bool FindEvent(std::string_view key, SchRecord& record);
  std::string GetLaunchDT(std::string_view key);
  // Stamps today into the row's LaunchDT and clears a run-now request.
  void LetLaunchDT(std::string_view key);
  void UpdateTT(std::string_view message);

  // Called wherever the loop lets pending window messages run.
  void set_message_pump(std::function<void()> pump) { pump_ = std::move(pump); }

  const AllEventsList& all_events() const { return all_; }
  AllEventsList& all_events() { return all_; }
  const ActiveList& active() const { return active_; }
  const CompletedList& completed() const { return completed_; }
  CompletedList& completed() { return completed_; }
  const std::string& status_text() const { return status_; }             // panel 1
  const std::string& active_caption() const { return active_caption_; }  // lblActiveList
  std::string completed_caption() const { return completed_.Caption(); }
  const std::string& tooltip() const { return tooltip_; }
  const SchRecord& current() const { return current_; }
  bool busy() const { return busy_; }
  int tick_count() const { return ticks_; }
  // Set by a tick that found nothing left to do after a command word.
  bool unload_requested() const { return unload_; }

 private:
  struct Today {
    platform::LocalTime local;
    int32_t day = 0;
    std::string text;
  };
  Today ReadToday() const;
  EventTable& Table();
  LogTable& Log();
  void Pump();
  void Complete();
  void Launch(const std::string& key);
  void Deliver(LoopMessage message);
  void Box(std::string text, std::string caption);
  void Error(std::string_view procedure, int32_t number, std::string description);

  LoopOptions options_;
  EventRunnerFactory runners_;
  LoopMessageSink& sink_;
  std::function<void()> pump_;

  AllEventsList all_;
  ActiveList active_;
  CompletedList completed_;
  std::string status_, active_caption_, tooltip_;

  int32_t last_seen_day_ = 0;
  int ticks_ = 0;
  bool busy_ = false;
  bool unload_ = false;
  std::optional<LastChangeStamp> last_change_;
  SchRecord current_;
  // The EndingDate, EndingTime and Report of the run under way, as its run-log row has them.
  std::string launch_date_, launch_time_, launch_report_;

  std::unique_ptr<EventTable> table_;
  std::unique_ptr<LogTable> log_;
  std::unique_ptr<ChangeStamp> stamp_;
  DateTimeText dtt_;
  std::unique_ptr<EventRunner> runner_;
  // Messages delivered since the last rebuild: each is delivered once until the next one.
  std::set<std::string> delivered_;
};

}  // namespace ktw::scheduler
