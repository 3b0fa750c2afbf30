// Processes: spawning an argv without a shell (Process, with its pidfd), the detached and
// watched starts (a double fork, so no child is ever left a zombie), the Windows command-line
// rules (SplitCommandLine, QuoteArgument, BuildCommandLine, QuoteSwitch, the whole-line
// check), the PATH search and ShellOpen.
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace ktw::platform {
namespace fs = std::filesystem;

namespace {

#ifndef P_PIDFD
constexpr idtype_t P_PIDFD = static_cast<idtype_t>(3);
#endif

int PidfdOpen(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));  // always close-on-exec
#else
  (void)pid;
  errno = ENOSYS;
  return -1;
#endif
}

int PidfdSendSignal(int pidfd, int sig) {
#ifdef SYS_pidfd_send_signal
  return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
#else
  (void)pidfd, (void)sig;
  errno = ENOSYS;
  return -1;
#endif
}

// NUL-terminated copies of texts with a char* array over them, built before any spawn so the
// child side needs no allocation.
class CStringArray {
 public:
  explicit CStringArray(std::vector<std::string> items) : items_(std::move(items)) {
    ptrs_.reserve(items_.size() + 1);
    for (std::string& s : items_) ptrs_.push_back(s.data());
    ptrs_.push_back(nullptr);
  }
  char* const* get() { return ptrs_.data(); }

 private:
  std::vector<std::string> items_;
  std::vector<char*> ptrs_;
};

std::vector<std::string> BuildEnvironment(const std::map<std::string, std::string>& setEnv) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    size_t eq = entry.find('=');
    std::string name(entry.substr(0, eq));
    if (!setEnv.count(name)) env.emplace_back(entry);
  }
  for (const auto& [name, value] : setEnv) env.push_back(name + "=" + value);
  return env;
}

bool Validate(const std::vector<std::string>& argv, std::error_code& ec) {
  if (argv.empty() || argv[0].empty()) {
    ec = std::make_error_code(std::errc::invalid_argument);
    return false;
  }
  for (const std::string& a : argv) {
    if (a.find('\0') != std::string::npos) {
      ec = std::make_error_code(std::errc::invalid_argument);
      return false;
    }
  }
  return true;
}

// Owner of a posix_spawn attribute and file-action set.
struct SpawnSetup {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  SpawnSetup() {
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

int SetupSpawn(SpawnSetup& s, const SpawnOptions& options, const std::string& workingDir) {
  // The child starts with no blocked signals and default dispositions, whatever this
  // process has set up.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  int rc = posix_spawnattr_setsigmask(&s.attr, &none);
  if (!rc) rc = posix_spawnattr_setsigdefault(&s.attr, &all);
  if (!rc) rc = posix_spawnattr_setflags(&s.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  if (!rc && options.nullStdio) {
    rc = posix_spawn_file_actions_addopen(&s.actions, 0, "/dev/null", O_RDONLY, 0);
    if (!rc) rc = posix_spawn_file_actions_addopen(&s.actions, 1, "/dev/null", O_WRONLY, 0);
    if (!rc) rc = posix_spawn_file_actions_addopen(&s.actions, 2, "/dev/null", O_WRONLY, 0);
  }
  // Only stdio crosses into the child, even descriptors opened without close-on-exec.
  if (!rc) rc = posix_spawn_file_actions_addclosefrom_np(&s.actions, 3);
  if (!rc && !workingDir.empty())
    rc = posix_spawn_file_actions_addchdir_np(&s.actions, workingDir.c_str());
  return rc;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::optional<Process> Process::Spawn(const std::vector<std::string>& argv,
                                      const SpawnOptions& options, std::error_code& ec) {
  ec.clear();
  if (!Validate(argv, ec)) return std::nullopt;
  CStringArray args(argv);
  CStringArray env(BuildEnvironment(options.setEnv));
  SpawnSetup setup;
  int rc = SetupSpawn(setup, options, options.workingDir.string());
  pid_t pid = -1;
  if (!rc)
    rc = posix_spawn(&pid, argv[0].c_str(), &setup.actions, &setup.attr, args.get(), env.get());
  if (rc) {
    ec.assign(rc, std::generic_category());
    return std::nullopt;
  }
  // The child is not reaped by anyone but us, so its pid stays valid until we wait for it.
  int pidfd = PidfdOpen(pid);
  return Process(pid, pidfd);
}

Process::Process(Process&& o) noexcept
    : pid_(o.pid_), pidfd_(o.pidfd_), reaped_(o.reaped_), exitCode_(o.exitCode_) {
  o.pid_ = -1;
  o.pidfd_ = -1;
  o.reaped_ = true;
}

Process& Process::operator=(Process&& o) noexcept {
  if (this != &o) {
    if (pid_ > 0 && !reaped_) Wait(0, nullptr);
    if (pidfd_ >= 0) close(pidfd_);
    pid_ = o.pid_;
    pidfd_ = o.pidfd_;
    reaped_ = o.reaped_;
    exitCode_ = o.exitCode_;
    o.pid_ = -1;
    o.pidfd_ = -1;
    o.reaped_ = true;
  }
  return *this;
}

Process::~Process() {
  if (pid_ > 0 && !reaped_) Wait(0, nullptr);
  if (pidfd_ >= 0) close(pidfd_);
  pidfd_ = -1;
}

bool Process::Wait(int timeoutMs, int* exitCode) {
  if (pid_ <= 0) return false;
  if (!reaped_) {
    using Steady = std::chrono::steady_clock;
    const auto deadline = Steady::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    auto remaining = [&]() -> int {
      if (timeoutMs < 0) return -1;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now());
      return left.count() > 0 ? static_cast<int>(left.count()) : 0;
    };
    if (pidfd_ >= 0) {
      for (;;) {
        pollfd p{pidfd_, POLLIN, 0};
        int n = poll(&p, 1, remaining());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        break;
      }
    } else {
      // No pidfd (old kernel): poll the child's state.
      for (;;) {
        siginfo_t info{};
        int rc = waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
        if (rc == 0 && info.si_pid == pid_) break;
        if (rc < 0 && errno != EINTR) break;
        if (remaining() == 0) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    siginfo_t info{};
    int rc;
    do {
      rc = pidfd_ >= 0 ? waitid(P_PIDFD, static_cast<id_t>(pidfd_), &info, WEXITED)
                       : waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
      exitCode_ = -1;  // reaped elsewhere (SIGCHLD ignored, or someone's waitpid(-1))
    } else if (info.si_code == CLD_EXITED) {
      exitCode_ = info.si_status;
    } else {
      exitCode_ = 128 + info.si_status;
    }
    reaped_ = true;
  }
  if (exitCode) *exitCode = exitCode_;
  return true;
}

bool Process::Running() { return pid_ > 0 && !Wait(0, nullptr); }

void Process::Kill() {
  if (pid_ <= 0 || reaped_) return;
  if (pidfd_ >= 0 && PidfdSendSignal(pidfd_, SIGKILL) == 0) return;
  // Not yet reaped, so the pid cannot have been reused.
  kill(pid_, SIGKILL);
}

namespace {

// Reads exactly sizeof(T) bytes; false at an early end.
template <typename T>
bool ReadFull(int fd, T* out) {
  char* p = reinterpret_cast<char*>(out);
  size_t got = 0;
  while (got < sizeof(T)) {
    ssize_t n = read(fd, p + got, sizeof(T) - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

// Owner of both ends of a pipe.
struct Pipe {
  int fd[2] = {-1, -1};
  bool Open() { return pipe2(fd, O_CLOEXEC) == 0; }
  void CloseRead() {
    if (fd[0] >= 0) close(fd[0]);
    fd[0] = -1;
  }
  void CloseWrite() {
    if (fd[1] >= 0) close(fd[1]);
    fd[1] = -1;
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
};

// The double fork behind SpawnDetached and SpawnWatched. The middle process hands the
// program's pid up and ends at once (the program goes to init). When `pidfd` is given, the
// program waits before its exec until the pidfd is open, so that the pidfd cannot name another
// process that got the pid after a quick death; *pid and *pidfd are filled on success.
bool StartDetached(const std::vector<std::string>& argv, const SpawnOptions& options,
                   std::error_code& ec, pid_t* pid, int* pidfd) {
  ec.clear();
  if (!Validate(argv, ec)) return false;
  // Everything the forked processes use is prepared here: between fork and exec only
  // async-signal-safe calls are made.
  CStringArray args(argv);
  CStringArray env(BuildEnvironment(options.setEnv));
  std::string dir = options.workingDir.string();
  const char* path = argv[0].c_str();
  Pipe errPipe, pidPipe, goPipe;
  if (!errPipe.Open() || !pidPipe.Open() || !goPipe.Open()) {
    ec.assign(errno, std::generic_category());
    return false;
  }
  const bool watched = pidfd != nullptr;
  pid_t middle = fork();
  if (middle < 0) {
    ec.assign(errno, std::generic_category());
    return false;
  }
  if (middle == 0) {
    int errFd = errPipe.fd[1];
    auto report = [&](int err) {
      ssize_t w = write(errFd, &err, sizeof err);
      (void)w;
      _exit(127);
    };
    setsid();
    pid_t child = fork();
    if (child < 0) report(errno);
    if (child > 0) {
      ssize_t w = write(pidPipe.fd[1], &child, sizeof child);
      (void)w;
      _exit(0);
    }
    // The program: held until the caller has its pidfd (an end of the pipe without the byte
    // means the caller is gone, and nothing is started).
    if (watched) {
      close(goPipe.fd[1]);
      char go = 0;
      ssize_t n;
      do {
        n = read(goPipe.fd[0], &go, 1);
      } while (n < 0 && errno == EINTR);
      if (n != 1) _exit(127);
    }
    // Default signals, stdio, nothing else open but the error pipe.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s) sigaction(s, &dfl, nullptr);
    // The error pipe moves to descriptor 3 first, out of the way of stdio.
    if (errFd != 3) {
      if (dup2(errFd, 3) < 0) report(errno);
      errFd = 3;
    }
    fcntl(3, F_SETFD, FD_CLOEXEC);
    if (options.nullStdio) {
      int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
      if (fd < 0) report(errno);
      for (int t = 0; t < 3; ++t)
        if (fd != t && dup2(fd, t) < 0) report(errno);
      if (fd < 3) fcntl(fd, F_SETFD, 0);
    }
#ifdef SYS_close_range
    syscall(SYS_close_range, 4u, ~0u, 0u);
#else
    for (int fd = 4; fd < 1024; ++fd) close(fd);
#endif
    if (!dir.empty() && chdir(dir.c_str()) != 0) report(errno);
    execve(path, args.get(), env.get());
    report(errno);
  }
  errPipe.CloseWrite();
  pidPipe.CloseWrite();
  goPipe.CloseRead();
  int status = 0;
  while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  pid_t child = -1;
  if (!ReadFull(pidPipe.fd[0], &child)) {
    // The middle process failed before its fork; its error is in the error pipe.
    int err = EAGAIN;
    errPipe.CloseWrite();
    ReadFull(errPipe.fd[0], &err);
    ec.assign(err, std::generic_category());
    return false;
  }
  int fd = -1;
  if (watched) {
    fd = PidfdOpen(child);
    char go = 1;
    ssize_t w;
    do {
      w = write(goPipe.fd[1], &go, 1);
    } while (w < 0 && errno == EINTR);
  }
  goPipe.CloseWrite();
  // The error pipe closes at the program's exec (close-on-exec) or brings its errno.
  int err = 0;
  if (ReadFull(errPipe.fd[0], &err)) {
    if (fd >= 0) close(fd);
    ec.assign(err, std::generic_category());
    return false;
  }
  if (pid) *pid = child;
  if (pidfd) *pidfd = fd;
  return true;
}

}  // namespace

bool SpawnDetached(const std::vector<std::string>& argv, const SpawnOptions& options,
                   std::error_code& ec) {
  return StartDetached(argv, options, ec, nullptr, nullptr);
}

std::optional<WatchedProcess> SpawnWatched(const std::vector<std::string>& argv,
                                           const SpawnOptions& options, std::error_code& ec) {
  pid_t pid = -1;
  int pidfd = -1;
  if (!StartDetached(argv, options, ec, &pid, &pidfd)) return std::nullopt;
  return WatchedProcess(pid, pidfd);
}

WatchedProcess::WatchedProcess(WatchedProcess&& o) noexcept : pid_(o.pid_), pidfd_(o.pidfd_) {
  o.pid_ = -1;
  o.pidfd_ = -1;
}

WatchedProcess& WatchedProcess::operator=(WatchedProcess&& o) noexcept {
  if (this != &o) {
    Reset();
    pid_ = o.pid_;
    pidfd_ = o.pidfd_;
    o.pid_ = -1;
    o.pidfd_ = -1;
  }
  return *this;
}

WatchedProcess::~WatchedProcess() { Reset(); }

void WatchedProcess::Reset() {
  // A caller that is a child subreaper gets the program back as its own child when the middle
  // process ends; an ended one is reaped here so that it does not stay a zombie there either.
  if (pidfd_ >= 0) {
    siginfo_t info{};
    waitid(P_PIDFD, static_cast<id_t>(pidfd_), &info, WEXITED | WNOHANG);
    close(pidfd_);
  }
  pidfd_ = -1;
  pid_ = -1;
}

bool WatchedProcess::Ended() const {
  if (pid_ <= 0) return true;
  if (pidfd_ >= 0) {
    pollfd p{pidfd_, POLLIN, 0};
    int n;
    do {
      n = poll(&p, 1, 0);
    } while (n < 0 && errno == EINTR);
    return n != 0;
  }
  // No pidfd (old kernel): init reaps the program, after which its pid is gone.
  return kill(pid_, 0) != 0 && errno == ESRCH;
}

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> out;
  size_t i = 0;
  const size_t n = line.size();
  while (i < n && IsBlank(line[i])) ++i;
  if (i == n) return out;
  // The program: no backslash processing.
  std::string prog;
  if (line[i] == '"') {
    ++i;
    while (i < n && line[i] != '"') prog += line[i++];
    if (i < n) ++i;  // the closing quote
  } else {
    while (i < n && !IsBlank(line[i])) prog += line[i++];
  }
  out.push_back(std::move(prog));
  for (;;) {
    while (i < n && IsBlank(line[i])) ++i;
    if (i == n) break;
    std::string arg;
    bool inQuote = false;
    while (i < n) {
      size_t slashes = 0;
      while (i < n && line[i] == '\\') ++slashes, ++i;
      if (i < n && line[i] == '"') {
        arg.append(slashes / 2, '\\');
        if (slashes % 2 == 1) {
          arg += '"';
        } else if (inQuote && i + 1 < n && line[i + 1] == '"') {
          arg += '"';
          ++i;
        } else {
          inQuote = !inQuote;
        }
        ++i;
        continue;
      }
      arg.append(slashes, '\\');
      if (i == n || (!inQuote && IsBlank(line[i]))) break;
      arg += line[i++];
    }
    out.push_back(std::move(arg));
  }
  return out;
}

std::vector<std::string> SplitParameters(std::string_view parameters) {
  // The split reads its first word by the program's rules; a stand-in program takes that place.
  std::vector<std::string> words = SplitCommandLine("x " + std::string(parameters));
  if (!words.empty()) words.erase(words.begin());
  return words;
}

std::string QuoteArgument(std::string_view arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos)
    return std::string(arg);
  std::string out = "\"";
  size_t slashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    if (c == '"') {
      // Each backslash before a quote is doubled, and one more escapes the quote.
      out.append(slashes * 2 + 1, '\\');
    } else {
      out.append(slashes, '\\');
    }
    slashes = 0;
    out += c;
  }
  // Backslashes before the closing quote are doubled so that it stays a closing quote.
  out.append(slashes * 2, '\\');
  out += '"';
  return out;
}

std::string BuildCommandLine(const std::vector<std::string>& argv) {
  std::string out;
  for (size_t k = 0; k < argv.size(); ++k) {
    if (k == 0) {
      const std::string& prog = argv[0];
      bool quote = prog.empty() || prog.find_first_of(" \t") != std::string::npos;
      out += quote ? "\"" + prog + "\"" : prog;
    } else {
      out += ' ';
      out += QuoteArgument(argv[k]);
    }
  }
  return out;
}

std::string QuoteSwitch(std::string_view sw, std::string_view value) {
  std::string out(sw);
  if (value.empty()) return out;
  // The switch letters open the argument unquoted; a quoted value right after them joins the
  // same argument, since quotes only group and are dropped.
  out += QuoteArgument(value);
  return out;
}

std::optional<std::size_t> FirstDifferentArgument(std::string_view commandLine,
                                                  const std::vector<std::string>& argv) {
  std::vector<std::string> split = SplitCommandLine(commandLine);
  std::size_t common = std::min(split.size(), argv.size());
  for (std::size_t k = 0; k < common; ++k)
    if (split[k] != argv[k]) return k;
  if (split.size() != argv.size()) return common;
  return std::nullopt;
}

std::optional<fs::path> FindInSearchPath(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  const char* env = std::getenv("PATH");
  if (!env) return std::nullopt;
  std::string_view path = env;
  for (;;) {
    size_t colon = path.find(':');
    std::string_view dir = path.substr(0, colon);
    if (!dir.empty() && dir.front() == '/') {
      fs::path candidate = fs::path(std::string(dir)) / std::string(name);
      struct stat st {};
      if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    if (colon == std::string_view::npos) break;
    path.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

bool ShellOpen(const std::string& document) {
  if (document.empty()) return false;
  std::optional<fs::path> opener = FindInSearchPath("xdg-open");
  if (!opener) return false;
  // A document name that starts with "-" would be read as an option.
  std::string target = document.front() == '-' ? "./" + document : document;
  SpawnOptions options;
  options.nullStdio = true;
  std::error_code ec;
  return SpawnDetached({opener->string(), target}, options, ec);
}

}  // namespace ktw::platform
