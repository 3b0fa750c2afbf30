// The helpers of both scheduler programs: the single-instance check, starting the other
// programs, and the common error report.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "ui/window.h"

namespace ktw::scheduler {

// The program's title: message-box captions and the default instance name ("KVSched",
// "KVBGSch"). Until set, the running program's file name.
void SetProgramTitle(std::string_view title);
std::string ProgramTitle();

// Where the helpers report what the programs go on after (a start that failed). Standard
// error until replaced; an empty function restores it.
using SchedulerLogSink = std::function<void(const std::string&)>;
void SetSchedulerLog(SchedulerLogSink sink);
void SchedulerLog(const std::string& line);

// True when another instance of this program runs for the same settings root: it has been
// asked to come forward (scheduler/common/single_instance.h) and the caller ends without
// touching the store. Otherwise this process holds the instance lock for its life, the
// property `programName` = 1 is set on `mainWindow`, and false is returned. An empty name
// stands for ProgramTitle().
bool CheckSoftware(ui::Window& mainWindow, std::string_view programName);
// The raise requests that reached this instance since the last call (for the main loop).
int TakeRaiseRequests(std::string_view programName);
// Waits up to timeoutMs for a raise request; true when one came (for a loop without timers).
bool WaitForRaiseRequest(std::string_view programName, int timeoutMs);

// Start ProgramDirectory + the program ("KVBGSch.exe", "KVServer.exe", "KVSched.exe", each
// as its artifact) detached and without a shell; `parameters` is split by the Windows
// command-line rules. A failed start is logged; false then.
bool StartBGServer(intptr_t window, std::string_view parameters);
bool StartKVServer(intptr_t window);
bool StartKVSched(intptr_t window);
// Gives ServerPath the value ProgramDirectory + "KVServer.exe" when it is empty.
void EnsureServerPath();

// The box both programs show before they end without a usable store, followed by its reason.
inline constexpr std::string_view kStoreUnusableText = "The event store cannot be opened: ";

// The message-box style of every caller (the critical icon), and of the fallback box.
inline constexpr uint32_t kReportErrorStyle = 16;
inline constexpr uint32_t kReportErrorFallbackStyle = 48;
// The text of the error report: "Error occured in: <module>-><procedure>" LF CR
// "Error Number: <number>" LF CR LF CR "<description>".
std::string ReportErrorText(std::string_view module, std::string_view procedure, int32_t number,
                            std::string_view description);
// Shows it through the current host with ProgramTitle() as caption. When the box cannot be
// shown, that failure's own description is shown and then "Error occured but details could
// not be displayed" with style 48.
void ReportError(std::string_view module, std::string_view procedure, uint32_t style,
                 int32_t number, std::string_view description);

}  // namespace ktw::scheduler
