// frmStatus, "Event Server Status": a modeless window that shows what the event runner is
// doing (starting, running for n seconds, finished, failed), and the runner of program events
// (EventRun). Its ready flag is what the scheduler's loop waits on before the next event.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process.h"
#include "ui/modeless.h"
#include "ui/window.h"

namespace ktw::scheduler {

inline constexpr std::string_view kStatusTemplate = "FRMSTATUS";
inline constexpr std::string_view kStatusCaption = "Event Server Status";
inline constexpr int kLblStatus = 101;  // read-only text box
inline constexpr int kLblTime = 102;    // label
inline constexpr int kTimer1 = 1;
inline constexpr int kTimer1IntervalMs = 1000;

inline constexpr std::string_view kStatusLoaded = "Report Server Invoked.";
inline constexpr std::string_view kStatusStarting = "Event Server Invoked.  Starting: ";

// EventRun's results.
inline constexpr int16_t kEventStarted = 0;
inline constexpr int16_t kEventNotStarted = 3;

class FrmStatus {
 public:
  // Loads the form: the window is made hidden and centred on the screen, Timer1 runs.
  FrmStatus();
  ~FrmStatus();  // unloads it
  FrmStatus(const FrmStatus&) = delete;
  FrmStatus& operator=(const FrmStatus&) = delete;

  // The form's variables, as the runner sets them.
  std::string instance;     // the event's name
  std::string CommandLine;  // parameters of a program event
  bool RunAsync = false;
  std::string ReportName;   // the program or document of a program event
  bool ShowErrors = false;  // a failed start is shown (else only logged)

  // False from the start of an event until it is over; a program started synchronously keeps
  // it false until the program has ended (asked of the process at every call).
  bool IsReady();
  void SetReady(bool ready);

  // Shown without waiting (modeless), or hidden.
  void Show();
  void Hide();
  bool shown() const;
  // The texts of lblStatus and lblTime.
  std::string StatusText() const;
  std::string TimeText() const;
  void SetStatusText(std::string_view text);

  // What is happening, in lblTime. Begin starts the run's clock.
  enum class Phase { Idle, Running, Started, Finished, Failed };
  Phase phase() const { return phase_; }
  void Begin();
  void Started();                     // an asynchronous start: nothing more to follow
  void Finished();                    // the run is over
  void Failed(std::string_view why);  // the event could not be run

  // Runs the program event: ReportName mapped to a host path, followed by CommandLine's
  // arguments, without a shell; a document (a file without execute permission) is opened
  // instead. Asynchronous: started and forgotten. Synchronous: IsReady stays false until the
  // program ends. A failed start gives kEventNotStarted and blocks nothing.
  int16_t EventRun();

  // The window, for hosts and tests; null when the host refused to make it.
  ui::Dialog* window();

 private:
  struct Handler;
  void SetTimeText(std::string text);
  void Tick();
  uint64_t ElapsedSeconds() const;
  std::unique_ptr<Handler> handler_;
  std::unique_ptr<ui::ModelessDialog> window_;
  std::string status_text_;
  std::string time_text_;
  bool ready_ = true;
  Phase phase_ = Phase::Idle;
  std::optional<uint64_t> begun_ms_;
  std::optional<platform::WatchedProcess> program_;  // a synchronous program still watched
};

// The arguments of a program event: the program's host path, then the parameters split by
// the Windows rules of a later argument (so a program name rule never applies to them), each
// turned from the system's Windows-1252 into the host's UTF-8.
std::vector<std::string> ProgramEventArgv(std::string_view reportName,
                                          std::string_view commandLine);

}  // namespace ktw::scheduler
