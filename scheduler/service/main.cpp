// kvbgsch: the background scheduler. On a desktop its window and notification icon are drawn;
// without one (or with --host=headless) it runs unattended as a service: message boxes take
// their defaults and go to standard error (the journal). SIGTERM or SIGINT end it by the
// window's own exit path under either host.
#include <cstdio>
#include <string>

#include "scheduler/common/common.h"
#include "scheduler/service/scheduler_window.h"
#include "ui/stop_signals.h"
#include "ui_qt/host_choice.h"

namespace {

// Exit codes: a second instance has nothing wrong with it.
enum { kExitOk = 0, kExitStoreUnusable = 1, kExitUsage = 2 };

}  // namespace

int main(int argc, char** argv) {
  using namespace ktw;
  scheduler::SetProgramTitle(scheduler::kBackgroundSchedulerName);
  ui::ProgramHost host(argc, argv, [](const std::string& line) {
    std::fprintf(stderr, "%s: %s\n", std::string(scheduler::kBackgroundSchedulerName).c_str(),
                 line.c_str());
    std::fflush(stderr);
  });
  if (!host.error().empty()) {
    std::fprintf(stderr, "%s: %s\n", std::string(scheduler::kBackgroundSchedulerName).c_str(),
                 host.error().c_str());
    return kExitUsage;
  }
  ui::ScopedStopSignals stopSignals;
  scheduler::FrmDorvan window({scheduler::CommandLineOf(argc, argv), {}});
  return window.Run() == scheduler::SchedulerEnd::StoreUnusable ? kExitStoreUnusable : kExitOk;
}
