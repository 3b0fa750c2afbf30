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
  std::filesystem::path workingDir;           // empty: inherit
  std::map<std::string, std::string> setEnv;  // added to / replacing the environment
  bool nullStdio = false;                     // stdin/stdout/stderr to /dev/null
};

class Process {
 public:
  // argv[0] is the program's host path: absolute, or relative to options.workingDir (the
  // current directory when that is empty); there is no PATH search (see FindInSearchPath).
  // Only stdin, stdout and stderr are open in the child, which starts with no blocked
  // signals and default dispositions. nullopt (with ec) when it cannot be started.
  static std::optional<Process> Spawn(const std::vector<std::string>& argv,
                                      const SpawnOptions& options, std::error_code& ec);
  Process(Process&&) noexcept;
  Process& operator=(Process&&) noexcept;
  ~Process();  // a child still running is left running; a finished one is reaped

  pid_t pid() const { return pid_; }
  int pidfd() const { return pidfd_; }  // readable when the child has ended
  // Waits up to timeoutMs (-1: forever). True when the child ended; its exit code (or 128 +
  // signal; -1 when someone else reaped it) is then in *exitCode (which may be null).
  bool Wait(int timeoutMs, int* exitCode);
  bool Running();
  void Kill();  // SIGKILL; does not wait

 private:
  Process(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
  pid_t pid_ = -1;
  int pidfd_ = -1;
  bool reaped_ = false;
  int exitCode_ = 0;
};

// Starts a program that is not our child (it is handed to init at once), for "start and
// forget" runs: nothing is left to reap. Same rules for argv and options as Process::Spawn;
// false (with ec) when the program cannot be started.
bool SpawnDetached(const std::vector<std::string>& argv, const SpawnOptions& options,
                   std::error_code& ec);

// A program started by SpawnWatched: not our child, so there is never a zombie to reap however
// long it runs or whenever this object goes, but its end can still be seen. The pidfd is taken
// while the program is held before its exec, so it names that program and no later owner of
// the pid. Move-only; closes the pidfd when it goes.
class WatchedProcess {
 public:
  WatchedProcess(WatchedProcess&& other) noexcept;
  WatchedProcess& operator=(WatchedProcess&& other) noexcept;
  WatchedProcess(const WatchedProcess&) = delete;
  WatchedProcess& operator=(const WatchedProcess&) = delete;
  ~WatchedProcess();

  pid_t pid() const { return pid_; }
  int pidfd() const { return pidfd_; }  // -1 on a kernel without pidfds; readable at the end
  bool Ended() const;

 private:
  friend std::optional<WatchedProcess> SpawnWatched(const std::vector<std::string>&,
                                                    const SpawnOptions&, std::error_code&);
  WatchedProcess(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
  void Reset();
  pid_t pid_ = -1;
  int pidfd_ = -1;
};

// SpawnDetached, keeping a way to see the program's end. nullopt (with ec) when the program
// cannot be started (the exec failed).
std::optional<WatchedProcess> SpawnWatched(const std::vector<std::string>& argv,
                                           const SpawnOptions& options, std::error_code& ec);

// Splits a command line as the Windows C runtime does (CommandLineToArgv rules):
// - blanks and tabs separate arguments, outside quotes; leading blanks are skipped and an
//   empty or all-blank line gives no arguments;
// - the first argument (the program) runs up to the next blank or tab, or, when it starts
//   with a quote, up to the next quote; backslashes and quotes are not processed in it (an
//   unquoted one keeps its quotes as they stand); after its closing quote the next argument
//   begins at once;
// - in later arguments "..." groups text with blanks into one argument (quotes are dropped),
//   2n backslashes before a quote give n backslashes and the quote toggles quoting, 2n+1
//   give n backslashes and a literal quote, backslashes not before a quote are literal, and
//   "" inside quotes gives a literal quote and stays inside quotes.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);
// The arguments of a parameter text (a command line without its program): every word is split
// by the rules of a later argument. "" gives none.
std::vector<std::string> SplitParameters(std::string_view parameters);
// Quotes one argument (not the first) so that SplitCommandLine gives it back unchanged: left
// as it is when it is non-empty and holds no blank, tab, newline, vertical tab or quote.
std::string QuoteArgument(std::string_view arg);
// The command line of argv as text: the program quoted when it is empty or holds a blank or
// tab (a program name cannot hold a quote), then each further argument through
// QuoteArgument, separated by one blank.
std::string BuildCommandLine(const std::vector<std::string>& argv);

// One argument made of a switch and its value, as command-line text that splits back into
// exactly switch + value: the value stays as it is when nothing in it needs quoting, else it is
// quoted by QuoteArgument:  /D + C:\My Data\  =>  /D"C:\My Data\\"
// The switch itself must need no quoting.
std::string QuoteSwitch(std::string_view sw, std::string_view value);

// The index of the first argument where SplitCommandLine(commandLine) differs from `argv`
// (an argument missing on either side counts at its position); nullopt when they are the same,
// argument for argument and byte for byte. This is the proof a command line needs before it is
// handed to a program: no value added, dropped, merged or changed an argument.
std::optional<std::size_t> FirstDifferentArgument(std::string_view commandLine,
                                                  const std::vector<std::string>& argv);

// An executable file of that name in a directory of $PATH (split at ":"; empty and relative
// entries are skipped, so the current directory is never searched). A name with a "/" is not
// searched for.
std::optional<std::filesystem::path> FindInSearchPath(std::string_view name);

// The shell's "open" verb: starts `xdg-open document` detached, with stdio on /dev/null.
// False when xdg-open is not on PATH or cannot start.
bool ShellOpen(const std::string& document);

}  // namespace ktw::platform
