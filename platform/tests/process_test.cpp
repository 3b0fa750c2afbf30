/*
 * Checks the splitting and quoting of command lines and the starting, waiting for, killing and
 * detaching of programs. The text tests treat building and splitting as inverse operations. The
 * process tests run a helper whose first argument picks what it does and which can write its
 * findings to a file, so the parent can inspect the arguments, environment, descriptors and
 * signals a child received. Spawn gives a child that this process waits for itself; SpawnDetached
 * and SpawnWatched start programs that are not its children, so their progress shows through a
 * result file or a pidfd.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>
#include "testing/scratch.h"

namespace fs = std::filesystem;
using namespace ktw::platform;

namespace {

const std::string kHelper = KTW_PROC_HELPER;

using ktw::testing::TempDir;

// A file that cannot be opened reads as empty text. AwaitFile and ZombieChildren rely on that.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// For programs we cannot wait for (detached ones): the result file, once it is there.
std::string AwaitFile(const fs::path& p) {
  // At most 2000 steps of 10 ms, about 20 seconds. After that the missing file reads as empty text
  // and the caller's check fails.
  for (int i = 0; i < 2000 && !fs::exists(p); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return Slurp(p);
}

// Runs the helper to its end and returns what it wrote.
std::string RunHelper(std::vector<std::string> args, const fs::path& out,
                      const SpawnOptions& options = {}) {
  // The helper's path goes in front and the result file goes last, so callers pass just the mode
  // and its operands: {"cwd"} becomes helper, cwd, out.
  args.insert(args.begin(), kHelper);
  args.push_back(out.string());
  std::error_code ec;
  auto p = Process::Spawn(args, options, ec);
  EXPECT_TRUE(p) << ec.message();
  // EXPECT_TRUE records a failure but goes on, so this return keeps an empty p from being
  // dereferenced.
  if (!p) return {};
  // Starts at a value no exit code has, so a Wait that leaves it alone is noticed.
  int code = -2;
  EXPECT_TRUE(p->Wait(-1, &code));
  EXPECT_EQ(code, 0);
  // Read only after the child has ended, when its output is complete.
  return Slurp(out);
}

// Sets an environment variable for the length of a scope and then puts the earlier state back,
// telling an unset variable from an empty one. The change is made to this process's own
// environment, so children started in the scope inherit it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old text is copied before setenv, which may invalidate the pointer from getenv. The
    // comma makes both assignments depend on the condition.
    if (const char* old = getenv(name)) old_ = old, had_ = true;
    setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (had_)
      setenv(name_.c_str(), old_.c_str(), 1);
    else
      unsetenv(name_.c_str());
  }

 private:
  std::string name_, old_;
  bool had_ = false;
};

using Args = std::vector<std::string>;

}  // namespace

TEST(CommandLine, Split) {
  // The first word is the program and has simpler rules than the later arguments. The texts are
  // C++ literals, so a pair of backslashes in the source is one on the line: the 2n+1 case holds
  // three backslashes and a quote, which come out as one backslash and a literal quote.
  struct Case {
    const char* line;
    Args args;
  } cases[] = {
      {"prog a b", {"prog", "a", "b"}},
      {"  prog\ta  \t b  ", {"prog", "a", "b"}},
      {"", {}},
      {" \t ", {}},
      {"\"C:\\Program Files\\KTW\\KTWRUN.EXE\" /R\"x y\" z",
       {"C:\\Program Files\\KTW\\KTWRUN.EXE", "/Rx y", "z"}},
      // The program ends at its closing quote; the next argument starts at once.
      {"\"C:\\a b\\p.exe\"x y", {"C:\\a b\\p.exe", "x", "y"}},
      {"\"unterminated prog", {"unterminated prog"}},
      {"\"\" a", {"", "a"}},
      // No backslash or quote processing in the program.
      {"C:\\dir\\p\\\"x y", {"C:\\dir\\p\\\"x", "y"}},
      // Backslashes are literal unless they precede a quote.
      {"p a\\\\b c\\", {"p", "a\\\\b", "c\\"}},
      {"p a\\\\\\\"b", {"p", "a\\\"b"}},     // 2n+1 before a quote: n and a literal quote
      {"p \"a\\\\\" b", {"p", "a\\", "b"}},  // 2n before a quote: n and the quote closes
      {"p \\\\\\\\\"", {"p", "\\\\"}},       // 4 and an opening quote at the end
      {"p a\"b c\"d", {"p", "ab cd"}},
      {"p \"a\"\"b\"", {"p", "a\"b"}},  // "" inside quotes: literal, still quoted
      {"p \"\"\"\"", {"p", "\""}},
      {"p \"\"", {"p", ""}},
      {"p \"unterminated arg", {"p", "unterminated arg"}},
      {"p a\nb", {"p", "a\nb"}},  // only blanks and tabs separate
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
}

TEST(CommandLine, QuoteAndBuild) {
  struct Case {
    const char* arg;
    const char* quoted;
  } cases[] = {
      {"abc", "abc"},           {"", "\"\""},
      {"a\\b", "a\\b"},         {"/RC:\\DATA\\X.RP5", "/RC:\\DATA\\X.RP5"},
      {"a b", "\"a b\""},       {"a\tb", "\"a\tb\""},
      {"a\"b", "\"a\\\"b\""},   {"a\\\"b", "\"a\\\\\\\"b\""},
      {"a b\\", "\"a b\\\\\""}, {"a\\ b", "\"a\\ b\""},
  };
  for (const Case& c : cases) EXPECT_EQ(QuoteArgument(c.arg), c.quoted) << c.arg;

  EXPECT_EQ(BuildCommandLine({"C:\\Program Files\\KTW\\KTWRUN.EXE", "/Rsales.rp5", "/Dmy data"}),
            "\"C:\\Program Files\\KTW\\KTWRUN.EXE\" /Rsales.rp5 \"/Dmy data\"");
  EXPECT_EQ(BuildCommandLine({"KTWRUN.EXE"}), "KTWRUN.EXE");
  EXPECT_EQ(BuildCommandLine({}), "");
}

TEST(CommandLine, BuildThenSplitGivesTheArgumentsBack) {
  // The program has no way to escape a quote, so it is a plain path here and the awkward values
  // follow as later arguments.
  const Args args = {"C:\\Program Files\\p.exe",
                     "",
                     " ",
                     "a b",
                     "\"",
                     "\\",
                     "\\\\",
                     "\\\"",
                     "a\\",
                     "a b\\",
                     "a b\\\\",
                     "\"\"",
                     "x\"\"y",
                     "\t",
                     "tab\there",
                     "\\\\a b\\",
                     "end\\\"",
                     "a\nb"};
  EXPECT_EQ(SplitCommandLine(BuildCommandLine(args)), args);
  // An empty program has to be written as a pair of quotes, or x would move into its place.
  const Args plain = {"", "x"};
  EXPECT_EQ(SplitCommandLine(BuildCommandLine(plain)), plain);
}

// Values of every shape a caller or a file may hand over travel as exactly one argument.
TEST(CommandLine, QuotedSwitchesComeBackExactly) {
  const char* values[] = {"plain",
                          "O\"Brien",
                          "x\"",
                          "a\" /O/x/INJ",
                          "C:\\My Data\\",
                          "\"C:\\My Data\\\"",
                          "y\" /Uattacker /Pattackerpw",
                          "\\",
                          "\\\\\"",
                          "a\\\\b",
                          "tab\there",
                          "two  blanks",
                          "\"\"",
                          "end\\\\",
                          "new\nline",
                          " lead",
                          "trail ",
                          "\"unclosed",
                          "%PATH%",
                          "a^&b|c",
                          "a;b",
                          "{fn x}",
                          "\\\"{\\"};
  for (const char* v : values) {
    // The /B at the end shows whether a quote or backslash in the value reaches beyond its own
    // argument.
    const std::string line = "KTWRUN " + QuoteSwitch("/P", v) + " /B";
    const Args want = {"KTWRUN", std::string("/P") + v, "/B"};
    EXPECT_EQ(SplitCommandLine(line), want) << line;
    EXPECT_EQ(FirstDifferentArgument(line, want), std::nullopt) << line;
  }
  EXPECT_EQ(QuoteSwitch("/D", "C:\\DATA\\"), "/DC:\\DATA\\");  // nothing to quote
  // The switch stays outside the quotes, and the last backslash is doubled so that it does not
  // escape the closing quote.
  EXPECT_EQ(QuoteSwitch("/D", "C:\\My Data\\"), "/D\"C:\\My Data\\\\\"");
  // An empty value adds nothing, not even a pair of quotes, because the switch alone already makes
  // one argument.
  EXPECT_EQ(QuoteSwitch("/H", ""), "/H");
}

// What a line built by plain joining does to the arguments, and where the proof finds it.
TEST(CommandLine, FirstDifferentArgumentNamesWhereALineWentWrong) {
  // The index counts the program as 0, and nullopt means that the line splits into exactly the
  // wanted arguments. If one list merely ends early, the index is the length of the shorter one: a
  // missing /B gives 2 and an extra /Z gives 3.
  struct Case {
    const char* line;
    Args want;
    std::optional<std::size_t> at;
  } cases[] = {
      {"KTWRUN /Ualice /B", {"KTWRUN", "/Ualice", "/B"}, std::nullopt},
      // A quote in the user name swallows the password and the end switch.
      {"KTWRUN /UO\"Brien /Psekrit /B", {"KTWRUN", "/UO\"Brien", "/Psekrit", "/B"}, 1},
      // A trailing backslash escapes the closing quote: the next switches are lost.
      {"KTWRUN /D\"C:\\My Data\\\" /Ix /B", {"KTWRUN", "/DC:\\My Data\\", "/Ix", "/B"}, 1},
      // A value that adds a switch of its own: everything matches up to the extra argument.
      {"KTWRUN /Ux /Pa /Oevil /B", {"KTWRUN", "/Ux", "/Pa /Oevil", "/B"}, 2},
      {"KTWRUN /Ux", {"KTWRUN", "/Ux", "/B"}, 2},
      {"KTWRUN /Ux /B /Z", {"KTWRUN", "/Ux", "/B"}, 3},
      {"\"C:\\Program Files\\KTWRUN\" /B", {"C:\\Program Files\\KTWRUN", "/B"}, std::nullopt},
      {"C:\\Program Files\\KTWRUN /B", {"C:\\Program Files\\KTWRUN", "/B"}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(FirstDifferentArgument(c.line, c.want), c.at) << c.line;
}

TEST(Process, ArgumentsReachTheChildVerbatim) {
  TempDir t;
  // Text that a shell would expand, split or run.
  const Args args = {"a b", "\"q\"", "$HOME", "*", "x;rm -rf y", "`id`", "\\", "", "tab\tx"};
  Args all = {"args"};
  all.insert(all.end(), args.begin(), args.end());
  std::string expect;
  // The helper ends each argument with a line break, so the empty argument shows as an empty line.
  // A value with a line break of its own would blur where one argument ends.
  for (const std::string& a : args) expect += a + "\n";
  EXPECT_EQ(RunHelper(all, t.path / "out"), expect);
}

TEST(Process, EnvironmentAndWorkingDirectory) {
  TempDir t;
  // Both variables exist in the parent but only KTW_REPLACED is also in setEnv, so one shows
  // inheritance and the other shows that setEnv wins.
  ScopedEnv inherited("KTW_INHERITED", "parent");
  ScopedEnv replaced("KTW_REPLACED", "old");
  SpawnOptions o;
  o.setEnv = {{"KTW_ADDED", "new value"}, {"KTW_REPLACED", "new"}};
  o.workingDir = t.path;
  EXPECT_EQ(RunHelper({"env", "KTW_INHERITED"}, t.path / "1", o), "parent");
  EXPECT_EQ(RunHelper({"env", "KTW_ADDED"}, t.path / "2", o), "new value");
  EXPECT_EQ(RunHelper({"env", "KTW_REPLACED"}, t.path / "3", o), "new");
  EXPECT_EQ(RunHelper({"env", "KTW_NEVER_SET"}, t.path / "4", o), "<unset>");
  // The temporary path may lead through symbolic links, so the child's answer is compared with the
  // resolved form.
  EXPECT_EQ(fs::path(RunHelper({"cwd"}, t.path / "5", o)), fs::canonical(t.path));
}

// Descriptors opened without close-on-exec still stay in the parent.
TEST(Process, NoDescriptorLeaksIntoTheChild) {
  TempDir t;
  int leaky = open("/dev/null", O_RDONLY);
  ASSERT_GE(leaky, 0);
  // dup2 leaves close-on-exec off on the new descriptor. The number 77 lies well above the
  // standard three, so closing just the next few would not be enough.
  ASSERT_EQ(dup2(leaky, 77), 77);
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);

  std::string inherited = RunHelper({"fds"}, t.path / "a");
  std::istringstream lines(inherited);
  std::vector<int> fds;
  // stoi takes the number at the start of each line and ignores what follows, such as the target
  // shown in the nullStdio case.
  for (std::string line; std::getline(lines, line);) fds.push_back(std::stoi(line));
  EXPECT_EQ(fds, (std::vector<int>{0, 1, 2})) << inherited;

  SpawnOptions quiet;
  quiet.nullStdio = true;
  EXPECT_EQ(RunHelper({"fds"}, t.path / "b", quiet), "0 /dev/null\n1 /dev/null\n2 /dev/null\n");

  close(77);
  close(leaky);
  close(pipeFds[0]);
  close(pipeFds[1]);
}

TEST(Process, ChildStartsWithDefaultSignals) {
  TempDir t;
  sigset_t usr1, old;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  // A blocked signal and an ignored one both survive fork and exec, so the child sees the defaults
  // only if Spawn resets them. Handlers would not need this, as exec drops them by itself.
  sigprocmask(SIG_BLOCK, &usr1, &old);
  struct sigaction ignore {
  }, oldInt{}, oldTerm{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGTERM, &ignore, &oldTerm);

  EXPECT_EQ(RunHelper({"signals"}, t.path / "out"), "unblocked default default");

  // The parent's own dispositions and mask go back, since they would otherwise carry over into
  // later tests.
  sigaction(SIGTERM, &oldTerm, nullptr);
  sigaction(SIGINT, &oldInt, nullptr);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

TEST(Process, ExitCodesWaitAndKill) {
  std::error_code ec;
  // 255 is the largest code here because an exit status passes on only its low eight bits.
  for (int code : {0, 3, 255}) {
    auto p = Process::Spawn({kHelper, "exit", std::to_string(code)}, {}, ec);
    ASSERT_TRUE(p) << ec.message();
    int got = -2;
    EXPECT_TRUE(p->Wait(-1, &got));
    EXPECT_EQ(got, code);
    EXPECT_FALSE(p->Running());
    // A second wait gives the same answer.
    EXPECT_TRUE(p->Wait(0, &got));
    EXPECT_EQ(got, code);
  }

  auto p = Process::Spawn({kHelper, "wait"}, {}, ec);
  ASSERT_TRUE(p) << ec.message();
  EXPECT_GT(p->pid(), 0);
  EXPECT_GE(p->pidfd(), 0);
  int got = -2;
  // A wait that runs out returns false and leaves the code alone, which is why got is still -2
  // afterwards. Zero asks without blocking.
  EXPECT_FALSE(p->Wait(0, &got));
  EXPECT_FALSE(p->Wait(20, &got));
  EXPECT_EQ(got, -2);
  EXPECT_TRUE(p->Running());
  p->Kill();
  // Kill only sends the signal, so a wait is still needed to collect the child and its status.
  EXPECT_TRUE(p->Wait(-1, &got));
  // Death by a signal is reported as 128 plus its number, so SIGKILL, which is 9, gives 137.
  EXPECT_EQ(got, 128 + SIGKILL);
  EXPECT_FALSE(p->Running());
  p->Kill();  // harmless once reaped
}

TEST(Process, SpawnErrors) {
  TempDir t;
  std::error_code ec;
  EXPECT_FALSE(Process::Spawn({}, {}, ec));
  EXPECT_EQ(ec, std::errc::invalid_argument);
  EXPECT_FALSE(Process::Spawn({(t.path / "missing").string()}, {}, ec));
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
  // The explicit length of 10 keeps the NUL inside the string. Program arguments end at their
  // first NUL, so the child could not receive this one whole, and Spawn refuses it.
  EXPECT_FALSE(Process::Spawn({kHelper, std::string("nul\0inside", 10)}, {}, ec));
  EXPECT_EQ(ec, std::errc::invalid_argument);
  // A bare name is not looked up on PATH.
  SpawnOptions inTemp;
  // This directory holds no ls either, so the bare name also fails when it is taken as a relative
  // path.
  inTemp.workingDir = t.path;
  EXPECT_FALSE(Process::Spawn({"ls"}, inTemp, ec));
  EXPECT_TRUE(ec);
  // A relative program is found from the child's working directory.
  fs::create_symlink(kHelper, t.path / "tool");
  auto p = Process::Spawn({"./tool", "exit", "7"}, inTemp, ec);
  ASSERT_TRUE(p) << ec.message();
  int code = -1;
  EXPECT_TRUE(p->Wait(-1, &code));
  EXPECT_EQ(code, 7);
  // A file that is not executable.
  std::ofstream(t.path / "plain") << "x";
  EXPECT_FALSE(Process::Spawn({(t.path / "plain").string()}, {}, ec));
  EXPECT_EQ(ec, std::errc::permission_denied);
}

// With SIGCHLD ignored the kernel reaps children itself; waiting must still end.
TEST(Process, WaitEndsWhenSomeoneElseReaped) {
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  // Set before the child starts, so that it is in force whenever the child ends.
  sigaction(SIGCHLD, &ignore, &old);
  std::error_code ec;
  auto p = Process::Spawn({kHelper, "exit", "5"}, {}, ec);
  ASSERT_TRUE(p) << ec.message();
  int got = 0;
  EXPECT_TRUE(p->Wait(-1, &got));
  // The exit status is lost when the kernel reaps the child, so the result is -1 and not the 5 it
  // ended with.
  EXPECT_EQ(got, -1);
  sigaction(SIGCHLD, &old, nullptr);
}

TEST(Process, MovingAndDestroying) {
  std::error_code ec;
  auto a = Process::Spawn({kHelper, "wait"}, {}, ec);
  ASSERT_TRUE(a);
  // Noted before the move, because the object moved from no longer has the child.
  pid_t pid = a->pid();
  Process b = std::move(*a);
  EXPECT_EQ(b.pid(), pid);
  EXPECT_FALSE(a->Wait(0, nullptr));  // moved from: no child any more
  EXPECT_TRUE(b.Running());
  // Destroying the emptied object must not touch the child, which now belongs to b.
  a.reset();
  { Process c = std::move(b); }
  // The destructor left the running child alone.
  EXPECT_EQ(kill(pid, 0), 0);
  // No Process object holds the child any longer, so the test ends and reaps it by hand. A
  // leftover child would upset the later tests that expect waitpid to find none.
  kill(pid, SIGKILL);
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
}

TEST(Process, DetachedProgramIsNotOurChild) {
  TempDir t;
  std::error_code ec;
  ASSERT_TRUE(SpawnDetached({kHelper, "ppid", (t.path / "out").string()}, {}, ec)) << ec.message();
  std::string ppid = AwaitFile(t.path / "out");
  ASSERT_FALSE(ppid.empty());
  EXPECT_NE(std::stoi(ppid), getpid());
  // Nothing was left for us to reap.
  int status = 0;
  // Without children waitpid fails with ECHILD; 0 would mean that one is still running, and a pid
  // that one had been left unreaped. This counts on the earlier tests having reaped their own.
  EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);

  SpawnOptions o;
  o.workingDir = t.path;
  o.nullStdio = true;
  o.setEnv = {{"KTW_DETACHED", "yes"}};
  // The result name e is relative, so the file lands in the child's working directory.
  ASSERT_TRUE(SpawnDetached({kHelper, "env", "KTW_DETACHED", "e"}, o, ec)) << ec.message();
  EXPECT_EQ(AwaitFile(t.path / "e"), "yes");
  ASSERT_TRUE(SpawnDetached({kHelper, "fds", "f"}, o, ec)) << ec.message();
  EXPECT_EQ(AwaitFile(t.path / "f"), "0 /dev/null\n1 /dev/null\n2 /dev/null\n");

  // A failed start still reaches the caller with its reason, although the program would not have
  // been a child of this process.
  EXPECT_FALSE(SpawnDetached({(t.path / "missing").string()}, {}, ec));
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
  EXPECT_FALSE(SpawnDetached({}, {}, ec));
}

// The count includes the descriptor that the listing itself uses, so only the difference between
// two counts has a meaning.
int OpenFdCount() {
  int n = 0;
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) (void)e, ++n;
  return n;
}

// Children of this process that have ended and wait to be reaped.
int ZombieChildren() {
  int zombies = 0;
  for (const auto& e : fs::directory_iterator("/proc")) {
    std::string stat = Slurp(e.path() / "stat");
    // The program name stands in parentheses and may contain blanks and parentheses itself, so the
    // fields are read from after the last closing one. For 12 (a) b) Z 7 that gives state Z and
    // parent 7.
    size_t close = stat.rfind(')');
    // Entries that are not processes, and processes gone since the listing, read as empty text and
    // are skipped.
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (state == 'Z' && ppid == getpid()) ++zombies;
  }
  return zombies;
}

// Blocks until the program's pidfd says it has ended.
void AwaitEnd(const WatchedProcess& p) {
  // A pidfd becomes readable when its process ends. There is no time limit, so a program that
  // keeps running blocks the test.
  pollfd fd{p.pidfd(), POLLIN, 0};
  ASSERT_EQ(poll(&fd, 1, -1), 1);
}

TEST(Process, WatchedProgramIsSeenToEndAndLeavesNothingBehind) {
  TempDir t;
  std::error_code ec;
  // Taken before the first start. The inner scope destroys the handles, so the same count
  // afterwards shows that their descriptors were closed.
  const int fdsBefore = OpenFdCount();
  {
    auto p = SpawnWatched({kHelper, "ppid", (t.path / "out").string()}, {}, ec);
    ASSERT_TRUE(p) << ec.message();
    ASSERT_GE(p->pidfd(), 0);
    AwaitEnd(*p);
    EXPECT_TRUE(p->Ended());
    EXPECT_NE(std::stoi(Slurp(t.path / "out")), getpid());  // not our child
    EXPECT_EQ(ZombieChildren(), 0);
    int status = 0;
    // The same check as for detached programs: this process has no child at all, neither running
    // nor waiting to be reaped.
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    auto running = SpawnWatched({kHelper, "wait"}, {}, ec);
    ASSERT_TRUE(running) << ec.message();
    EXPECT_FALSE(running->Ended());
    WatchedProcess moved = std::move(*running);
    EXPECT_TRUE(running->Ended());  // moved from: nothing to watch
    EXPECT_FALSE(moved.Ended());
    // The program is not a child and cannot be waited for, so the test signals it by pid and
    // watches the pidfd for its end.
    ASSERT_EQ(kill(moved.pid(), SIGKILL), 0);
    AwaitEnd(moved);
    EXPECT_TRUE(moved.Ended());
  }
  EXPECT_EQ(OpenFdCount(), fdsBefore);
  EXPECT_EQ(ZombieChildren(), 0);

  EXPECT_FALSE(SpawnWatched({(t.path / "missing").string()}, {}, ec));
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
  // A failed start has to give back its descriptors and leave no ended child behind either.
  EXPECT_EQ(OpenFdCount(), fdsBefore);
  EXPECT_EQ(ZombieChildren(), 0);
}

TEST(Process, SearchPathSkipsRelativeEntries) {
  TempDir t;
  fs::create_directories(t.path / "bin");
  fs::create_symlink(kHelper, t.path / "bin" / "tool");
  std::ofstream(t.path / "bin" / "data") << "not executable";
  {
    // The missing first directory is passed over. setenv copies the text, so the temporary string
    // may go at the end of this statement.
    ScopedEnv path("PATH", ("/no/such:" + (t.path / "bin").string()).c_str());
    EXPECT_EQ(FindInSearchPath("tool"), t.path / "bin" / "tool");
    // A file that is not executable does not count as found. A name with a slash is refused even
    // though t.path / "bin" / "tool" exists.
    EXPECT_FALSE(FindInSearchPath("data"));
    EXPECT_FALSE(FindInSearchPath("bin/tool"));
    EXPECT_FALSE(FindInSearchPath(""));
  }
  // Relative entries (and empty ones, meaning the current directory) are not searched.
  fs::path cwd = fs::current_path();
  // The tool now lies in the current directory, so searching the dot or the empty entry would find
  // it.
  fs::current_path(t.path / "bin");
  {
    ScopedEnv path("PATH", ".::bin");
    EXPECT_FALSE(FindInSearchPath("tool"));
  }
  fs::current_path(cwd);
}

TEST(Process, ShellOpenUsesXdgOpen) {
  TempDir t;
  fs::create_directories(t.path / "bin");
  // The helper stands in under the name xdg-open and writes the argument it was given to the file
  // named by KTW_OPEN_OUT.
  fs::create_symlink(kHelper, t.path / "bin" / "xdg-open");
  ScopedEnv out("KTW_OPEN_OUT", (t.path / "opened").c_str());
  {
    // PATH holds this one directory, so an xdg-open installed on the machine cannot be started
    // instead.
    ScopedEnv path("PATH", (t.path / "bin").c_str());
    ASSERT_TRUE(ShellOpen("/data/report one.pdf"));
    EXPECT_EQ(AwaitFile(t.path / "opened"), "/data/report one.pdf\n");
    // Without this AwaitFile would find the old file at once and return the first result again.
    fs::remove(t.path / "opened");
    // Not taken for an option.
    ASSERT_TRUE(ShellOpen("--version"));
    EXPECT_EQ(AwaitFile(t.path / "opened"), "./--version\n");
    EXPECT_FALSE(ShellOpen(""));
  }
  fs::create_directories(t.path / "empty");
  ScopedEnv path("PATH", (t.path / "empty").c_str());
  // With no xdg-open in the search path there is nothing to start, and the call reports failure.
  EXPECT_FALSE(ShellOpen("/data/report.pdf"));
}

TEST(SplitParameters, EveryWordFollowsTheRulesOfALaterArgument) {
  // There is no program word here, so the backslash in the first word escapes the quote, where
  // SplitCommandLine would keep both. Blanks alone give no words, while a pair of quotes gives one
  // empty word.
  struct Case {
    std::string_view text;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"", {}},
      {"  ", {}},
      {"a \"b c\"", {"a", "b c"}},
      {"\"first word\" x", {"first word", "x"}},  // quotes group the first word too
      {"a\\\"b", {"a\"b"}},
      {"\"\"", {""}},
  };
  for (const Case& c : cases) EXPECT_EQ(ktw::platform::SplitParameters(c.text), c.want) << c.text;
}
