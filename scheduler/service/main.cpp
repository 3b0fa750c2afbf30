// kvbgsch: the background scheduler. It runs its window under the headless host, so it runs
// unattended as a service: message boxes take their defaults and go to standard error (the
// journal), and SIGTERM or SIGINT end it by the window's own exit path.
#include <cstdio>
#include <string>

#include "scheduler/common/common.h"
#include "scheduler/service/scheduler_window.h"
#include "ui/headless_host.h"
#include "ui/stop_signals.h"

namespace {

// Exit codes: a second instance has nothing wrong with it.
enum { kExitOk = 0, kExitStoreUnusable = 1 };

}  // namespace

int main(int argc, char** argv) {
  using namespace ktw;
  scheduler::SetProgramTitle(scheduler::kBackgroundSchedulerName);
  ui::HeadlessHost host([](const std::string& line) {
    std::fprintf(stderr, "%s: %s\n", std::string(scheduler::kBackgroundSchedulerName).c_str(),
                 line.c_str());
    std::fflush(stderr);
  });
  ui::ScopedHost scope(host);
  ui::ScopedStopSignals stopSignals;
  scheduler::FrmDorvan window({scheduler::CommandLineOf(argc, argv), {}});
  return window.Run() == scheduler::SchedulerEnd::StoreUnusable ? kExitStoreUnusable : kExitOk;
}
