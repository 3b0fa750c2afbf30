// Starting the runtime program for one report run and answering its conversation: the command
// line, the view and the two events of the run, the wait loop, the outputs and the results.
// execRuntime (launcher_export.cpp) feeds it from a report handle.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>
#include "runtime/core/failure.h"

namespace ktw::rt {
class CReportHandle;

// The library's buffers for the switches text and the whole command line.
inline constexpr std::size_t kMaxCommandLine = 299;
inline constexpr std::size_t kMaxRunMessage = 1023;

// What the command line carries besides the handle and the process id.
struct LaunchSettings {
  uint32_t handleNumber = 0;
  bool wait = true;
  int32_t showCommand = 1;  // kept for the call's shape; a Linux program has no show state
  std::optional<std::string> userName;
  std::optional<std::string> password;
  bool suppressTitle = false;
  bool liveMode = false;
  std::string languageId = "0x0409";
  std::string statusFile;  // DUMMY_STATUS_FILE
  std::string dataDir;     // DUMMY_DATADIR
  std::string imageDir;    // DUMMY_IMAGEDIR
  std::string libDir;      // DUMMY_LIBDIR
  // KTW.INI [Defaults] ProgDir32 as written there (system path text), or empty.
  std::string programDir;
};

// The run results a report handle keeps between runs.
struct ConversationResults {
  char statusLetter = 0;
  std::string message;
  uint32_t numbers[3] = {0, 0, 0};  // messages 4, 5 (the page) and 6
  bool finished = false;
  bool released = false;
};

// The caller's outputs; each pointer may be null.
struct RunOutputs {
  uint32_t* status = nullptr;
  uint32_t* page = nullptr;
  char* msgBuf = nullptr;
  int32_t msgSize = 0;
};

// What the conversation needs from the report handle it serves.
class ConversationHost {
 public:
  virtual ~ConversationHost() = default;
  // The next changed job control variable; `first` restarts at the head of the record.
  // False when none is left.
  virtual bool NextVariable(bool first, std::string& name, std::string& value) = 0;
  // Keeps the program's last message on the handle after a run without error.
  virtual void KeepMessage(const std::string& message) = 0;
  // Drops the handle's data-source connection, so that the program opens its own.
  virtual void DropConnection() {}
};

// The arguments the program is meant to receive after its name: "/HI%02x", "/HS%08x", then
// "/HO", "/U…", "/P…", "/H", "/O…", "/D…", "/I…", "/R…", "/HL…" where they apply, and "/B".
// A file or directory value loses the one pair of enclosing quotes the setters wrap it in: the
// quotes belong to the command line, not to the value.
std::vector<std::string> IntendedArguments(const LaunchSettings& settings, uint32_t processId);
// The switches text: each intended argument, its value quoted by the command-line rules when
// it needs it, separated by one blank.
std::string FormatSwitches(const LaunchSettings& settings, uint32_t processId);
// "%s%s %s": the program directory (with a trailing backslash added), "KTWRUN", the switches.
// A program text with a blank is quoted, so that it stays one argument.
std::string FormatCommandLine(std::string_view programDir, std::string_view switches);
// Empty when the command line is sound: split by the rules the program uses, it gives back
// exactly the intended arguments, switch by switch and value by value, and it fits the
// library's buffers. Otherwise why not, naming the switch that went wrong but never its value.
std::string CheckCommandLine(const LaunchSettings& settings, uint32_t processId);

// The host path of the runtime program: "ktwrun" in the program directory, or, with no
// directory, the first found in the runtime library's own directory, the running program's
// directory, the system directory, the Windows directory and then $PATH (never the current
// directory). nullopt with ec (ENOENT) when it is not there.
std::optional<std::filesystem::path> FindRuntimeProgram(std::string_view programDir,
                                                        std::error_code& ec);

// Runs one conversation as execRuntime does; the failure carries the program's status letter
// and message (or why it could not start or ended abnormally). The outputs are written only
// when settings.wait is set.
Result<void> RunRuntimeConversation(const LaunchSettings& settings, ConversationResults& results,
                                    ConversationHost& host, const RunOutputs& outputs);

// How a run drops the handle's data-source connection before the program starts (take the
// current connection's name, leave none current, disconnect it), so that the program opens
// its own. By default the document's data-source layer does it; this replaces that (tests).
void SetRunConnectionDropper(std::function<void(CReportHandle&)> dropper);

// How many runtime programs started by this process still run. The programs are not children
// of the caller (nothing is ever left to reap), so this only counts; tests and benchmarks wait
// on it.
int RuntimeProgramsStillRunning();

}  // namespace ktw::rt
