// Child processes: spawned from an argv vector (never a shell), with no descriptor leaking in,
// reaped through a pidfd so nobody's SIGCHLD handling is touched; plus the Windows command-line
// rules, since the system builds and compares command lines as text.
#pragma once
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace ktw::platform {

struct SpawnOptions {
  std::filesystem::path workingDir;                  // empty: inherit
  std::map<std::string, std::string> setEnv;         // added to / replacing the environment
  bool nullStdio = false;                            // stdin/stdout/stderr to /dev/null
};

class Process {
 public:
  // argv[0] is the program's host path (absolute or relative to the working directory; no
  // PATH search).
  static std::optional<Process> Spawn(const std::vector<std::string>& argv,
                                      const SpawnOptions& options, std::error_code& ec);
  Process(Process&&) noexcept;
  Process& operator=(Process&&) noexcept;
  ~Process();  // a child still running is left running; a finished one is reaped

  pid_t pid() const { return pid_; }
  int pidfd() const { return pidfd_; }  // readable when the child has ended
  // Waits up to timeoutMs (-1: forever). True when the child ended; its exit code (or 128 +
  // signal) is then in *exitCode.
  bool Wait(int timeoutMs, int* exitCode);
  bool Running();
  void Kill();

 private:
  Process(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
  pid_t pid_ = -1;
  int pidfd_ = -1;
  bool reaped_ = false;
  int exitCode_ = 0;
};

// Splits a command line as the Windows C runtime does (CommandLineToArgv rules: blanks and tabs
// separate, "..." groups, 2n backslashes + quote give n backslashes and a quote toggle, 2n+1
// give n and a literal quote, "" inside quotes is a literal quote). The first argument is
// taken up to the next blank, or the closing quote, without backslash processing.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);
// Quotes one argument so that SplitCommandLine gives it back unchanged.
std::string QuoteArgument(std::string_view arg);

// The shell's "open" verb: starts `xdg-open document` detached. False when it cannot start.
bool ShellOpen(const std::string& document);

}  // namespace ktw::platform
