// kvsched: the scheduler editor. Its window runs under the headless host until a desktop host
// exists: message boxes take their defaults and go to standard error, a second start brings
// the running window forward and ends, and SIGTERM or SIGINT close the window by its own exit
// path.
#include <cstdio>
#include <string>

#include "scheduler/common/common.h"
#include "scheduler/editor/main_window.h"
#include "ui/headless_host.h"
#include "ui/stop_signals.h"

namespace {

// Exit codes: a second instance has nothing wrong with it.
enum { kExitOk = 0, kExitStoreUnusable = 1 };

}  // namespace

int main() {
  using namespace ktw;
  scheduler::SetProgramTitle(scheduler::kEditorTitle);
  ui::HeadlessHost host([](const std::string& line) {
    std::fprintf(stderr, "%s: %s\n", std::string(scheduler::kEditorTitle).c_str(), line.c_str());
    std::fflush(stderr);
  });
  ui::ScopedHost scope(host);
  ui::ScopedStopSignals stopSignals;
  scheduler::FormMain window;
  return window.Run() == scheduler::EditorEnd::StoreUnusable ? kExitStoreUnusable : kExitOk;
}
