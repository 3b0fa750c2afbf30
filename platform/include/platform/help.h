// The help service behind the programs' F1 and Help menus (the WinHelp call). Each call is
// recorded (file, command, context), so a log or a test can see what help was asked for; a call
// that shows help opens the file with the desktop's opener when a desktop is there. Without
// one (a service, a test run) the record is all that happens.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ktw::platform {

// The WinHelp commands the programs give.
inline constexpr uint32_t HELP_CONTEXT = 0x0001;
inline constexpr uint32_t HELP_QUIT = 0x0002;
inline constexpr uint32_t HELP_CONTENTS = 0x0003;
inline constexpr uint32_t HELP_HELPONHELP = 0x0004;
inline constexpr uint32_t HELP_FINDER = 0x000B;
inline constexpr uint32_t HELP_KEY = 0x0101;

struct HelpCall {
  std::string file;  // as the caller named it
  uint32_t command = 0;
  uintptr_t data = 0;  // the context number, or what the command takes
  bool opened = false;
  friend bool operator==(const HelpCall&, const HelpCall&) = default;
};

// The most recent calls kept; older ones are dropped, so a long-running program does not grow.
inline constexpr size_t kHelpCallsKept = 64;

// Records the call; every command but HELP_QUIT also opens the file (its host path) when a
// desktop is present. True when the call was taken: recorded, and opened where it had to be.
bool WinHelp(std::string_view file, uint32_t command, uintptr_t data);

// Whether a desktop session is there to show a document (a display to draw on).
bool DesktopPresent();

const std::vector<HelpCall>& HelpCalls();
void ClearHelpCalls();

// What opens the file: ShellOpen (xdg-open) until replaced; an empty function restores it.
using HelpOpener = std::function<bool(const std::string& hostPath)>;
void SetHelpOpener(HelpOpener opener);

}  // namespace ktw::platform
