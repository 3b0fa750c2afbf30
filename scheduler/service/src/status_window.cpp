// frmStatus: the modeless status window and the program events it runs.
#include "scheduler/service/status_window.h"

#include <sys/stat.h>

#include <system_error>
#include <utility>

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "scheduler/common/common.h"
#include "ui/host.h"

namespace ktw::scheduler {

namespace {

// Both controls start empty. The form fills them through SetStatusText and SetTimeText, which find
// them by these ids.
const ui::TemplateRegistrar kStatusForm{ui::DialogTemplate{
    std::string(kStatusTemplate),
    std::string(kStatusCaption),
    {0, 0, 200, 52},
    {
        {kLblStatus,
         ui::WindowClass::Edit,
         "",
         {5, 5, 190, 26},
         ui::ES_MULTILINE | ui::ES_READONLY | ui::Not(ui::WS_TABSTOP)},
        {kLblTime, ui::WindowClass::Static, "", {5, 36, 190, 10}, ui::SS_NOPREFIX},
    }}};

constexpr uint64_t kMsPerSecond = 1000;
// Any execute bit: the file is a program, not a document.
constexpr mode_t kAnyExecute = S_IXUSR | S_IXGRP | S_IXOTH;
// The module and procedure the error report names for a start that failed.
constexpr std::string_view kModule = "frmStatus.frm";
constexpr std::string_view kProcedure = "EventRun";

// Only 1 takes the singular: 0 gives "0 seconds", 1 gives "1 second".
std::string Seconds(uint64_t n) { return std::to_string(n) + (n == 1 ? " second" : " seconds"); }

}  // namespace

// The form owns its handler, so the plain pointer back to the form needs no ownership of its own.
struct FrmStatus::Handler : ui::DialogHandler {
  FrmStatus* form;
  explicit Handler(FrmStatus* f) : form(f) {}
  bool OnInit(ui::Dialog& d) override {
    // Centred on the screen, as the form places itself when it loads.
    const ui::SystemMetrics& m = ui::CurrentHost().metrics();
    const ui::Rect r = d.rect();
    d.Move({(m.cxScreen - r.cx) / 2, (m.cyScreen - r.cy) / 2, r.cx, r.cy});
    d.SetTimer(kTimer1, kTimer1IntervalMs);
    return true;  // a status window takes no focus
  }
  void OnTimer(ui::Dialog&, int id) override {
    if (id == kTimer1) form->Tick();
  }
};

// The handler has to exist before Create is given its pointer. The uses of window_ are guarded, so
// without a window the form still keeps its texts and phase.
FrmStatus::FrmStatus() : handler_(std::make_unique<Handler>(this)) {
  window_ = ui::ModelessDialog::Create(handler_.get(), kStatusTemplate);
  SetStatusText(kStatusLoaded);
}

FrmStatus::~FrmStatus() {
  if (window_) window_->Destroy();
}

ui::Dialog* FrmStatus::window() { return window_ ? &window_->dialog() : nullptr; }

// More than a query: the first call after the watched program ends drops program_, sets ready_ and
// writes the finished text. While a program is held the answer is false, even after
// SetReady(true).
bool FrmStatus::IsReady() {
  if (program_ && program_->Ended()) {
    program_.reset();
    ready_ = true;
    Finished();
  }
  return ready_ && !program_;
}

void FrmStatus::SetReady(bool ready) { ready_ = ready; }

void FrmStatus::Show() {
  if (window_) window_->Show();
}
void FrmStatus::Hide() {
  if (window_) window_->Hide();
}
bool FrmStatus::shown() const { return window_ && window_->shown(); }

std::string FrmStatus::StatusText() const { return status_text_; }
std::string FrmStatus::TimeText() const { return time_text_; }

void FrmStatus::SetStatusText(std::string_view text) {
  status_text_ = std::string(text);
  if (window_) window_->dialog().Child(kLblStatus)->SetText(status_text_);
}

void FrmStatus::SetTimeText(std::string text) {
  time_text_ = std::move(text);
  if (window_) window_->dialog().Child(kLblTime)->SetText(time_text_);
}

// Whole seconds, cut off and not rounded: 1999 ms gives 1. Without a running start time the answer
// is 0.
uint64_t FrmStatus::ElapsedSeconds() const {
  if (!begun_ms_) return 0;
  return (platform::CurrentClock().TickMs() - *begun_ms_) / kMsPerSecond;
}

// The elapsed time counts from this call. EventRun does not make it, so without it the finished
// text would report 0 seconds.
void FrmStatus::Begin() {
  phase_ = Phase::Running;
  begun_ms_ = platform::CurrentClock().TickMs();
  SetTimeText("Starting.");
}

void FrmStatus::Started() {
  phase_ = Phase::Started;
  begun_ms_.reset();
  SetTimeText("Started.");
}

void FrmStatus::Finished() {
  phase_ = Phase::Finished;
  // The text must be made before begun_ms_ is cleared, or ElapsedSeconds would return 0.
  SetTimeText("Finished after " + Seconds(ElapsedSeconds()) + ".");
  begun_ms_.reset();
}

void FrmStatus::Failed(std::string_view why) {
  phase_ = Phase::Failed;
  begun_ms_.reset();
  SetTimeText("Failed: " + std::string(why));
}

void FrmStatus::Tick() {
  // The tick also notices the end of a program that runs synchronously.
  if (IsReady() || phase_ != Phase::Running) return;
  SetTimeText("Running for " + Seconds(ElapsedSeconds()) + ".");
}

std::vector<std::string> ProgramEventArgv(std::string_view reportName,
                                          std::string_view commandLine) {
  // The first element is the program's host path; each word of the command line becomes an
  // argument of its own.
  std::vector<std::string> argv{platform::HostPath(reportName).string()};
  // The texts are the system's (Windows-1252); the program reads them as the host's UTF-8,
  // as it reads its own path.
  for (const std::string& word : platform::SplitParameters(commandLine))
    argv.push_back(platform::AnsiToUtf8(word));
  return argv;
}

int16_t FrmStatus::EventRun() {
  const std::filesystem::path program = platform::HostPath(ReportName);
  std::error_code ec;
  std::string why;
  bool started = false;
  struct stat st {};
  // Only a regular file without an execute bit counts as a document. A missing file fails the stat
  // and goes to the spawn branch, whose error code then explains the failure.
  if (::stat(program.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & kAnyExecute) == 0) {
    // A document: the desktop's opener shows it; there is nothing to wait for.
    started = platform::ShellOpen(program.string());
    if (!started) {
      // ShellOpen answers only yes or no, so an error code is made up here to give the report
      // below a number.
      ec = std::make_error_code(std::errc::no_such_file_or_directory);
      why = "Cannot open " + ReportName + ": no document opener (xdg-open) can be started";
    }
  } else {
    const std::vector<std::string> argv = ProgramEventArgv(ReportName, CommandLine);
    platform::SpawnOptions options;
    options.nullStdio = true;
    // A detached program is not kept, so nothing waits for it. A watched one stays in program_
    // until IsReady sees it end.
    if (RunAsync) {
      started = platform::SpawnDetached(argv, options, ec);
    } else if (auto watched = platform::SpawnWatched(argv, options, ec)) {
      program_ = std::move(*watched);
      started = true;
    }
  }
  if (!started) {
    // An empty text here means that a spawn failed; the opener's failure has already written its
    // own.
    if (why.empty()) why = "Cannot start " + ReportName + ": " + ec.message();
    Failed(why);
    // Failed has already put the reason in the window; ShowErrors only decides between an error
    // report and a log line.
    if (ShowErrors)
      ReportError(kModule, kProcedure, kReportErrorStyle, ec.value(), why);
    else
      SchedulerLog(std::string(kModule) + " " + std::string(kProcedure) + ": " + why);
    return kEventNotStarted;
  }
  // A successful start changes neither the phase nor the time text; Begin, Started and Finished do
  // that.
  return kEventStarted;
}

}  // namespace ktw::scheduler
