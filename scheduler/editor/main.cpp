// kvsched: the scheduler editor. Its window is drawn on the desktop when there is one
// (--host=desktop or --host=headless choose); headless, message boxes take their defaults and
// go to standard error. A second start brings the running window forward and ends, and SIGTERM
// or SIGINT close the window by its own exit path under either host.
#include <cstdio>
#include <string>

#include "scheduler/common/common.h"
#include "scheduler/editor/main_window.h"
#include "ui/stop_signals.h"
#include "ui_qt/host_choice.h"

namespace {

// Exit codes: a second instance has nothing wrong with it.
enum { kExitOk = 0, kExitStoreUnusable = 1, kExitUsage = 2 };

}  // namespace

int main(int argc, char** argv) {
  using namespace ktw;
  scheduler::SetProgramTitle(scheduler::kEditorTitle);
  ui::ProgramHost host(argc, argv, [](const std::string& line) {
    std::fprintf(stderr, "%s: %s\n", std::string(scheduler::kEditorTitle).c_str(), line.c_str());
    std::fflush(stderr);
  });
  if (!host.error().empty()) {
    std::fprintf(stderr, "%s: %s\n", std::string(scheduler::kEditorTitle).c_str(),
                 host.error().c_str());
    return kExitUsage;
  }
  ui::ScopedStopSignals stopSignals;
  scheduler::FormMain window;
  return window.Run() == scheduler::EditorEnd::StoreUnusable ? kExitStoreUnusable : kExitOk;
}
