// The help service: recorded calls, opened on a desktop.
#include "platform/help.h"

#include <stdlib.h>

#include "platform/paths.h"
#include "platform/process.h"

namespace ktw::platform {
namespace {

std::vector<HelpCall>& Calls() {
  static std::vector<HelpCall> calls;
  return calls;
}

HelpOpener& OpenerSlot() {
  static HelpOpener opener;
  return opener;
}

// A variable set to an empty string counts as unset.
bool Set(const char* name) {
  const char* v = getenv(name);
  return v != nullptr && *v != '\0';
}

}  // namespace

bool DesktopPresent() { return Set("DISPLAY") || Set("WAYLAND_DISPLAY"); }

// Returns false only when an open was tried and failed; a quit, an empty file name or a missing
// desktop is just recorded and reported as taken.
bool WinHelp(std::string_view file, uint32_t command, uintptr_t data) {
  HelpCall call{std::string(file), command, data, false};
  bool taken = true;
  if (command != HELP_QUIT && !file.empty() && DesktopPresent()) {
    const std::string path = HostPath(file).string();
    call.opened = OpenerSlot() ? OpenerSlot()(path) : ShellOpen(path);
    taken = call.opened;
  }
  std::vector<HelpCall>& calls = Calls();
  // The oldest call makes room first, so the list never grows past kHelpCallsKept.
  if (calls.size() >= kHelpCallsKept) calls.erase(calls.begin());
  calls.push_back(std::move(call));
  return taken;
}

const std::vector<HelpCall>& HelpCalls() { return Calls(); }
void ClearHelpCalls() { Calls().clear(); }
// An empty opener brings back ShellOpen, since WinHelp tests the slot on each open.
void SetHelpOpener(HelpOpener opener) { OpenerSlot() = std::move(opener); }

}  // namespace ktw::platform
