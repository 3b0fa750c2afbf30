// The launcher against the stand-in runtime program, driven through its scripted mode.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "outside/conversation/conversation.h"
#include "platform/ipc.h"
#include "platform/roots.h"
#include "runtime/core/failure.h"
#include "runtime/launcher/launcher.h"
#include "ui/headless_host.h"

#ifndef KTWRUN_PATH
#error "KTWRUN_PATH names the stand-in runtime program"
#endif

namespace ktw::rt {
namespace {
namespace fs = std::filesystem;

// Drives RunRuntimeConversation from the caller's side against a real child program and checks
// what comes back in the results, the outputs and the host. The fixture holds the settings, a
// FakeHost that serves variables, and a directory for scripts and gate files; Script chooses what
// the program does and Run carries out one conversation. The command-line tests need no program
// and call the formatting and checking functions directly. Programs may outlive the run that
// started them, so tests wait for them before they read late output or finish. Several tests also
// look at /dev/shm and /proc for anything a run left behind.
std::string Pid8() {
  char b[16];
  // Same form as the launcher's Hex(pid, 8), so it matches both the /HS argument and the object
  // names; process id 4660 gives 00001234.
  std::snprintf(b, sizeof b, "%08x", static_cast<unsigned>(::getpid()));
  return b;
}

// A file that cannot be opened reads as an empty string, which ZombieChildren relies on for /proc
// entries without a stat file.
std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Kernel objects of this process still present on the host.
std::vector<std::string> OurObjects() {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator("/dev/shm")) {
    std::string n = e.path().filename().string();
    // The process id is followed by the handle number in these names, so objects of every handle
    // of this process are found.
    if (n.find(Pid8()) != std::string::npos && n.find("K&V") != std::string::npos)
      found.push_back(n);
  }
  return found;
}

// Stands in for a report handle: it serves variables from a list and records the calls the
// launcher makes, so tests can check their number and order.
class FakeHost : public ConversationHost {
 public:
  std::vector<std::pair<std::string, std::string>> vars;
  std::size_t next = 0;
  int firstCalls = 0;
  int drops = 0;
  // Stays -1 until a variable is asked for, then keeps the drop count of that moment.
  int dropsBeforeFirstVariable = -1;
  char errorLetter = 0;
  std::string errorMessage;
  std::optional<std::string> kept;

  bool NextVariable(bool first, std::string& name, std::string& value) override {
    if (dropsBeforeFirstVariable < 0) dropsBeforeFirstVariable = drops;
    // A first request rewinds the walk, so one host can serve several runs.
    if (first) {
      ++firstCalls;
      next = 0;
    }
    // At the end of the list name and value stay unset; the launcher then sends an empty text and
    // counts the caller as released.
    if (next >= vars.size()) return false;
    name = vars[next].first;
    value = vars[next].second;
    ++next;
    return true;
  }
  // 1, or 0 with the run's failure kept as the handle would record it.
  int File(const Result<void>& run) {
    if (run) return 1;
    errorLetter = LetterChar(run.failure().letter);
    errorMessage = run.failure().text;
    return 0;
  }
  void KeepMessage(const std::string& message) override { kept = message; }
  void DropConnection() override { ++drops; }
};

// Starts with marker values no run returns here, so a test can tell an output that was left alone
// from one written as zero or empty.
struct Outputs {
  uint32_t status = 0xdead;
  uint32_t page = 0xdead;
  char msg[256] = "untouched";
  // The pointers lead into this object, so it must outlive the run that uses them.
  RunOutputs out() { return {&status, &page, msg, sizeof msg}; }
};

// Gives each test its own directory and a waited run of handle 1 as the starting point; tests
// change the settings before they call Run.
class Launcher : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep test processes that run side by side out of each
    // other's files.
    dir = fs::temp_directory_path() /
          ("ktw-launcher-" + Pid8() + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    settings.handleNumber = 1;
    // With a directory set, FindRuntimeProgram looks there alone, so a ktwrun elsewhere on the
    // host cannot be picked up.
    settings.programDir = fs::path(KTWRUN_PATH).parent_path().string();
    ::unsetenv("KTWRUN_SCRIPT");
  }
  void TearDown() override {
    ::unsetenv("KTWRUN_SCRIPT");
    // Let programs a test left running end, so none outlives the test.
    for (int i = 0; i < 500 && RuntimeProgramsStillRunning() > 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Removed only after the wait above, because a program still running may need its gate file or
    // write its summary here.
    fs::remove_all(dir);
  }
  // The temporary stream closes at the end of its statement, so the steps are on disk before any
  // program is started to read them.
  void Script(const std::string& steps) {
    fs::path p = dir / "script.txt";
    std::ofstream(p) << steps;
    ::setenv("KTWRUN_SCRIPT", p.c_str(), 1);
  }
  // Returns 1 for success and 0 for failure. The results and outputs are the fixture's and carry
  // over from one call to the next unless a test resets them.
  int Run() { return host.File(RunRuntimeConversation(settings, results, host, outputs.out())); }
  // Waits (bounded) until every program this process left running has ended.
  void AwaitPrograms() {
    // Gives up after about ten seconds (1000 times 10 ms), so a stuck program fails the test
    // instead of hanging it.
    for (int i = 0; i < 1000 && RuntimeProgramsStillRunning() > 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(RuntimeProgramsStillRunning(), 0);
  }

  fs::path dir;
  LaunchSettings settings;
  ConversationResults results;
  FakeHost host;
  Outputs outputs;
};

// Each case changes a few settings and compares the whole switches text, so a switch that moves,
// vanishes or appears unasked shows up.
TEST(LauncherCommandLine, SwitchesInTheirFixedOrder) {
  const uint32_t pid = 0x1234abcd;
  struct Case {
    const char* what;
    std::function<void(LaunchSettings&)> set;
    const char* want;
  } cases[] = {
      {"plain waited run", [](LaunchSettings&) {}, "/HI01 /HS1234abcd /B"},
      {"not waited", [](LaunchSettings& s) { s.wait = false; }, "/HI01 /HS1234abcd /HO /B"},
      {"live mode",
       [](LaunchSettings& s) {
         s.liveMode = true;
         // The language id travels only in live mode; a case below sets it alone and expects no
         // /HL.
         s.languageId = "0x0407";
       },
       "/HI01 /HS1234abcd /HL0x0407 /B"},
      {"language id alone is not sent", [](LaunchSettings& s) { s.languageId = "0x0407"; },
       "/HI01 /HS1234abcd /B"},
      {"quoted data directory", [](LaunchSettings& s) { s.dataDir = "\"C:\\My Data\""; },
       "/HI01 /HS1234abcd /D\"C:\\My Data\" /B"},
      // The backslash before the closing quote is doubled, so the quote still closes.
      {"quoted directory ending in a backslash",
       [](LaunchSettings& s) { s.dataDir = "\"C:\\My Data\\\""; },
       "/HI01 /HS1234abcd /D\"C:\\My Data\\\\\" /B"},
      {"quote in the user name",
       [](LaunchSettings& s) {
         // The quote forces the value into quotes and is itself escaped, while the plain password
         // beside it stays bare.
         s.userName = "O\"Brien";
         s.password = "sekrit";
       },
       "/HI01 /HS1234abcd /U\"O\\\"Brien\" /Psekrit /B"},
      {"empty user and password are left out",
       [](LaunchSettings& s) {
         // Set but empty counts the same as not set, so no bare /U or /P is sent.
         s.userName = "";
         s.password = "";
       },
       "/HI01 /HS1234abcd /B"},
      {"everything",
       [](LaunchSettings& s) {
         // Hexadecimal on the line: 0x2a gives /HI2a.
         s.handleNumber = 0x2a;
         s.wait = false;
         s.userName = "joe";
         s.password = "pw";
         s.suppressTitle = true;
         s.statusFile = "S.TXT";
         s.dataDir = "D";
         s.imageDir = "I";
         s.libDir = "R";
         s.liveMode = true;
       },
       "/HI2a /HS1234abcd /HO /Ujoe /Ppw /H /OS.TXT /DD /II /RR /HL0x0409 /B"},
  };
  for (const Case& c : cases) {
    LaunchSettings s;
    s.handleNumber = 1;
    c.set(s);
    EXPECT_EQ(FormatSwitches(s, pid), c.want) << c.what;
    // Beyond the text itself, the line must split back into the intended arguments.
    EXPECT_EQ(CheckCommandLine(s, pid), "") << c.what;
  }
  LaunchSettings big;
  // Two digits is a minimum width: 100 becomes 64 in hexadecimal, and process id 7 is padded to
  // eight digits.
  big.handleNumber = 100;
  EXPECT_EQ(FormatSwitches(big, 7), "/HI64 /HS00000007 /B");
}

TEST(LauncherCommandLine, ProgramDirectoryGetsItsBackslash) {
  // An empty directory gets no backslash, so the bare name is left for the search.
  EXPECT_EQ(FormatCommandLine("", "/HI01 /B"), "KTWRUN /HI01 /B");
  EXPECT_EQ(FormatCommandLine("C:\\KTW", "/B"), "C:\\KTW\\KTWRUN /B");
  EXPECT_EQ(FormatCommandLine("C:\\KTW\\", "/B"), "C:\\KTW\\KTWRUN /B");
  // A forward slash already counts as a separator, so no backslash follows it.
  EXPECT_EQ(FormatCommandLine("/opt/ktw/", "/B"), "/opt/ktw/KTWRUN /B");
}

TEST(LauncherCommandLine, RefusesWhatCannotTravelOrDoesNotFit) {
  struct Case {
    const char* what;
    std::function<void(LaunchSettings&)> set;
    // Text the refusal must contain, which shows that the intended check refused it and not
    // another one.
    const char* naming;
  } cases[] = {
      {"a quote in the program directory",
       [](LaunchSettings& s) { s.programDir = "C:\\a \"secret"; }, "program directory"},
      {"overlong line", [](LaunchSettings& s) { s.libDir = std::string(280, 'L'); },
       "longer than 299"},
      {"overlong once quoted",
       [](LaunchSettings& s) { s.password = "secret" + std::string(140, '"'); }, "longer than 299"},
      {"overlong through the directory",
       [](LaunchSettings& s) { s.programDir = std::string(280, 'p'); }, "longer than 299"},
  };
  for (const Case& c : cases) {
    LaunchSettings s;
    s.handleNumber = 1;
    c.set(s);
    std::string why = CheckCommandLine(s, 0x1234abcd);
    EXPECT_NE(why.find(c.naming), std::string::npos) << c.what << ": " << why;
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(why.rfind("Cannot execute Viewer EXE: ", 0), 0u) << why;
    // The word was planted in the refused directory and password, so it would show here if a
    // message quoted the value.
    EXPECT_EQ(why.find("secret"), std::string::npos) << "the value is never shown";
  }
}

// Values that once changed the command line: each must reach the program as exactly the
// argument it was meant to be, and no other argument may change. The program here records
// the argv it gets (and then ends without a conversation, which is an abnormal end).
TEST_F(Launcher, HostileValuesReachTheProgramExactly) {
  fs::create_directories(dir / "prog");
  // The lookup follows links, so the recorder is started under the name the launcher searches for.
  fs::create_symlink(KTW_ARGV_RECORDER, dir / "prog" / "ktwrun");
  const fs::path argvFile = dir / "argv";
  ::setenv("KTW_ARGV_OUT", argvFile.c_str(), 1);
  // Quotes, trailing backslashes, runs of blanks, tabs, newlines and text that looks like further
  // switches: the cases where quoting and splitting could disagree.
  const char* hostile[] = {
      "O\"Brien",  "x\"",         "a\" /O/x/INJ", "C:\\My Data\\", "\\",
      "\\\\\"",    "two  blanks", "tab\there",    "\"\"",          "y\" /Uattacker /Pattackerpw",
      "%X% ^ & |", "a;b",         "{fn x}",       "new\nline"};
  struct Field {
    const char* sw;
    std::function<void(LaunchSettings&, const std::string&)> set;
  } fields[] = {
      {"/U", [](LaunchSettings& s, const std::string& v) { s.userName = v; }},
      {"/P", [](LaunchSettings& s, const std::string& v) { s.password = v; }},
      {"/O", [](LaunchSettings& s, const std::string& v) { s.statusFile = v; }},
      {"/D", [](LaunchSettings& s, const std::string& v) { s.dataDir = v; }},
      {"/I", [](LaunchSettings& s, const std::string& v) { s.imageDir = v; }},
      {"/R", [](LaunchSettings& s, const std::string& v) { s.libDir = v; }},
  };
  // Splits the recorded file at its NULs, which keeps empty arguments and arguments with blanks
  // apart.
  auto received = [&] {
    std::vector<std::string> args;
    std::string all = ReadFile(argvFile);
    for (std::size_t at = 0; at < all.size();) {
      std::size_t nul = all.find('\0', at);
      args.push_back(all.substr(at, nul - at));
      at = nul + 1;
    }
    // Without this, a run that recorded nothing would be compared with the arguments of the run
    // before it.
    fs::remove(argvFile);
    return args;
  };
  for (const Field& f : fields) {
    for (const char* v : hostile) {
      LaunchSettings s;
      s.handleNumber = 1;
      s.programDir = (dir / "prog").string();
      // Ordinary values before the tested switch and live mode after it: if the tested value
      // spilled over, one of these neighbours would change.
      s.userName = "alice";
      s.password = "alicepw";
      s.liveMode = true;
      f.set(s, v);
      // The report and library names travel in the conversation, never on the line.
      host = FakeHost{};
      host.vars = {{"RI_REPORT", v}, {"RI_LIBRARY", v}};
      // The recorder ends without sending the finished message, so even a correct start counts as
      // a failed run.
      ASSERT_EQ(host.File(RunRuntimeConversation(s, results, host, outputs.out())), 0);
      // D means the program was started and ended early; X would mean the launcher refused the
      // line or could not start it.
      ASSERT_EQ(host.errorLetter, 'D') << f.sw << v << ": " << host.errorMessage;
      // Built in the order the launcher emits its switches, because the comparison below is by
      // position.
      std::vector<std::string> want = {"/HI01", "/HS" + Pid8(),
                                       std::string("/U") + (f.sw[1] == 'U' ? v : "alice"),
                                       std::string("/P") + (f.sw[1] == 'P' ? v : "alicepw")};
      if (f.sw[1] != 'U' && f.sw[1] != 'P') {
        // A file or directory value wrapped in one pair of quotes (as the setters wrap one
        // with a blank) arrives without them; any other value arrives as it is.
        std::string value = v;
        // For the value made of two quotes this leaves nothing, so the directory switches arrive
        // as bare letters such as /D, while /U and /P still carry both quotes.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
          value = value.substr(1, value.size() - 2);
        want.push_back(f.sw + value);
      }
      want.push_back("/HL0x0409");
      want.push_back("/B");
      EXPECT_EQ(received(), want) << f.sw << v;
    }
  }
  // A directory the setters wrapped in quotes loses them: they were the line's, not the value's.
  settings.programDir = (dir / "prog").string();
  settings.dataDir = "\"C:\\My Data\\\"";
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(received(),
            (std::vector<std::string>{"/HI01", "/HS" + Pid8(), "/DC:\\My Data\\", "/B"}));
  ::unsetenv("KTW_ARGV_OUT");
  EXPECT_TRUE(OurObjects().empty());
}

// With no program directory the program is looked for in the product's directories and on
// PATH, never in the current directory.
TEST_F(Launcher, ProgramWithoutDirectoryIsFoundInSystemDirOrPathButNotHere) {
  // The environment and the working directory belong to the whole test process, so they are saved
  // here and put back at the end.
  const std::string oldRoot = std::getenv("KTW_ROOT") ? std::getenv("KTW_ROOT") : "";
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  const fs::path oldCwd = fs::current_path();
  ::setenv("KTW_ROOT", (dir / "root").c_str(), 1);
  // Has to follow the change of KTW_ROOT, so that the system directory used below lies inside the
  // test's directory.
  ASSERT_TRUE(platform::EnsureRoots());
  fs::create_directories(dir / "here");
  fs::create_directories(dir / "bin");
  fs::copy_file(KTWRUN_PATH, dir / "here" / "ktwrun");
  // The program now sits in the current directory, and PATH offers only a relative entry and a
  // directory that does not exist; neither may lead to it.
  fs::current_path(dir / "here");
  ::setenv("PATH", ("relative:" + (dir / "nothing").string()).c_str(), 1);

  std::error_code ec;
  EXPECT_FALSE(FindRuntimeProgram("", ec));
  EXPECT_EQ(ec.value(), ENOENT);

  fs::copy_file(KTWRUN_PATH, dir / "bin" / "ktwrun");
  ::setenv("PATH", (dir / "bin").c_str(), 1);
  EXPECT_EQ(FindRuntimeProgram("", ec), dir / "bin" / "ktwrun");

  // The system directory is searched before PATH, so this copy wins although the one in bin is
  // still there.
  fs::copy_file(KTWRUN_PATH, platform::SystemDir() / "ktwrun");
  EXPECT_EQ(FindRuntimeProgram("", ec), platform::SystemDir() / "ktwrun");

  // A named directory is the only place looked at.
  EXPECT_FALSE(FindRuntimeProgram((dir / "nothing").string(), ec));
  // There is no falling back: the copies in the system directory and on PATH are still in place.
  EXPECT_EQ(ec.value(), ENOENT);
  // Naming the directory finds the copy that the search without one had to ignore.
  EXPECT_EQ(FindRuntimeProgram((dir / "here").string(), ec), dir / "here" / "ktwrun");

  // Done before TearDown removes the directory the process is standing in.
  fs::current_path(oldCwd);
  ::setenv("PATH", oldPath.c_str(), 1);
  if (oldRoot.empty())
    ::unsetenv("KTW_ROOT");
  else
    ::setenv("KTW_ROOT", oldRoot.c_str(), 1);
}

TEST_F(Launcher, PlainRunHandsOverVariablesAndReturnsPageStatusAndMessage) {
  fs::path out = dir / "out.txt";
  host.vars = {{"RI_DSOURCE", "Sales"}, {"RI_REPORT", "Monthly"}, {"RI_OUTFILE", out.string()}};
  settings.userName = "joe";
  settings.password = "pw";
  settings.dataDir = "\"C:\\My Data\"";
  ASSERT_EQ(Run(), 1) << host.errorMessage;
  EXPECT_EQ(outputs.status, static_cast<uint32_t>('N'));
  EXPECT_EQ(outputs.page, 1u);
  EXPECT_STREQ(outputs.msg, "Report complete");
  EXPECT_EQ(host.kept, "Report complete");
  EXPECT_EQ(host.errorLetter, 0);
  // The launcher asks for the first variable once and then only for the next one, four requests
  // here including the one that finds the end.
  EXPECT_EQ(host.firstCalls, 1);  // one walk from the head
  EXPECT_EQ(host.drops, 1);
  EXPECT_EQ(host.dropsBeforeFirstVariable, 1);  // the connection went before the program ran
  EXPECT_TRUE(results.finished);

  std::string summary = ReadFile(out);
  EXPECT_NE(summary.find("Report: Monthly\n"), std::string::npos) << summary;
  EXPECT_NE(summary.find("Data source: Sales\n"), std::string::npos);
  // The program read these from /HI and /HS, so they show that the switches were understood and
  // not just sent.
  EXPECT_NE(summary.find("Handle: 01\nCaller process: " + Pid8() + "\nCaller waits: yes\n"),
            std::string::npos);
  EXPECT_NE(summary.find("User: joe\nPassword: (given)\n"), std::string::npos);
  // The enclosing quotes were part of the setting but must not reach the program as part of the
  // directory.
  EXPECT_NE(summary.find("Data directory: C:\\My Data\n"), std::string::npos);
  EXPECT_NE(summary.find("Variables received: 3\n  RI_DSOURCE=Sales\n  RI_REPORT=Monthly\n"),
            std::string::npos);
  EXPECT_TRUE(OurObjects().empty());
  AwaitPrograms();
}

// A zero status byte is taken as X, a failure, whereas no status message at all counts as N, a
// success.
TEST_F(Launcher, StatusLettersOfWaitedRuns) {
  struct Case {
    const char* script;
    int result;
    char letter;
    const char* message;
  } cases[] = {
      {"status N\nmessage fine\nfinished\n", 1, 'N', "fine"},
      {"message Table not found\nstatus L\nfinished\n", 0, 'L', "Table not found"},
      {"status-byte 0\nfinished\n", 0, 'X', ""},
      {"finished\n", 1, 'N', ""},  // no status received
  };
  for (const Case& c : cases) {
    Script(c.script);
    // A fresh host per case, because an error letter from a failed case would otherwise still be
    // there when a later success expects none.
    host = FakeHost{};
    outputs = Outputs{};
    EXPECT_EQ(Run(), c.result) << c.script;
    EXPECT_EQ(outputs.status, static_cast<uint32_t>(c.letter)) << c.script;
    EXPECT_STREQ(outputs.msg, c.message) << c.script;
    if (c.result == 0) {
      EXPECT_EQ(host.errorLetter, c.letter) << c.script;
      EXPECT_EQ(host.errorMessage, c.message) << c.script;
    } else {
      EXPECT_EQ(host.errorLetter, 0) << c.script;
    }
  }
  AwaitPrograms();
}

TEST_F(Launcher, NumbersAreStoredAndOnlyThePageReturned) {
  // The page is sent twice, and the later value must replace the earlier one.
  Script("number1 11\npage 22\nnumber3 33\npage 23\nfinished\n");
  ASSERT_EQ(Run(), 1);
  EXPECT_EQ(outputs.page, 23u);
  EXPECT_EQ(results.numbers[0], 11u);
  EXPECT_EQ(results.numbers[1], 23u);
  EXPECT_EQ(results.numbers[2], 33u);
  AwaitPrograms();
}

TEST_F(Launcher, EachRunStartsWithClearedResults) {
  // Leftovers as from an earlier failed run; if the L survived, this run would be reported as
  // failed because its program sends no status.
  results.statusLetter = 'L';
  results.message = "old";
  results.numbers[1] = 99;
  results.released = true;
  Script("finished\n");
  ASSERT_EQ(Run(), 1);
  EXPECT_EQ(outputs.page, 0u);
  EXPECT_EQ(outputs.status, static_cast<uint32_t>('N'));
  EXPECT_STREQ(outputs.msg, "");
  EXPECT_FALSE(results.released);
  AwaitPrograms();
}

TEST_F(Launcher, ReleaseClearsWhatCameBeforeIt) {
  // The release resets status, message and numbers. The caller waits, so the run goes on to the
  // finished message, and the error sent earlier no longer counts.
  Script("status L\nmessage bad\npage 5\nrelease\nfinished\n");
  ASSERT_EQ(Run(), 1);
  EXPECT_EQ(outputs.status, static_cast<uint32_t>('N'));
  EXPECT_EQ(outputs.page, 0u);
  EXPECT_STREQ(outputs.msg, "");
  EXPECT_TRUE(results.released);
  AwaitPrograms();
}

TEST_F(Launcher, LongMessagesAreCutToTheHandleAndThenToTheCallersBuffer) {
  Script("message " + std::string(1500, 'm') + "\nfinished\n");
  // Ten bytes hold nine characters and the NUL, while the handle keeps up to 1023 characters of
  // the 1500 sent.
  char small[10] = "xxxxxxxxx";
  RunOutputs out{&outputs.status, &outputs.page, small, sizeof small};
  ASSERT_EQ(host.File(RunRuntimeConversation(settings, results, host, out)), 1);
  EXPECT_EQ(results.message.size(), 1023u);
  EXPECT_STREQ(small, "mmmmmmmmm");
  AwaitPrograms();
}

TEST_F(Launcher, UnknownCodesAreAnsweredAndOtherwiseIgnored) {
  // The launcher answers codes it has no case for as well; a program left without an answer would
  // wait and not get to its page.
  Script("send 42\nsend 1 7\nsend 0\nsend 4294967295 3\npage 2\nfinished\n");
  ASSERT_EQ(Run(), 1);
  EXPECT_EQ(outputs.page, 2u);
  EXPECT_EQ(outputs.status, static_cast<uint32_t>('N'));
  AwaitPrograms();
}

TEST_F(Launcher, FinishedJustBeforeTheEndIsNotAnAbnormalEnd) {
  Script("page 4\nstatus N\nfinished\nexit 0\n");
  // The last event and the program's end come almost together. Repeating the run gives the wait a
  // chance to see both at once, and the event must still be taken first.
  for (int i = 0; i < 5; ++i) {
    host = FakeHost{};
    ASSERT_EQ(Run(), 1) << i << host.errorMessage;
    EXPECT_EQ(outputs.page, 4u);
  }
  AwaitPrograms();
}

TEST_F(Launcher, AbnormalEnds) {
  // Without waiting, only an end before the release is abnormal: after the last variable the
  // caller has gone.
  const std::pair<const char*, bool> cases[] = {{"variables\nexit 3\n", true},
                                                {"page 2\nkill\n", true},
                                                {"page 2\nkill\n", false},
                                                {"exit 0\n", true},
                                                {"exit 0\n", false}};
  // The exit code plays no part: ending with 0 is as abnormal as ending with 3 or being killed, as
  // long as finished was not sent.
  for (auto [script, wait] : cases) {
    {
      Script(script);
      // When waiting, the last variable does not end the run, so the script that exits after its
      // variables is still an abnormal end.
      settings.wait = wait;
      host = FakeHost{};
      outputs = Outputs{};
      EXPECT_EQ(Run(), 0) << script;
      EXPECT_EQ(host.errorLetter, 'D') << script;
      EXPECT_EQ(host.errorMessage, "Abnormal Viewer termination");
      if (wait) {
        EXPECT_EQ(outputs.status, static_cast<uint32_t>('D'));
        EXPECT_STREQ(outputs.msg, "Abnormal Viewer termination");
      } else {
        EXPECT_EQ(outputs.status, 0xdeadu);  // no outputs without waiting
        EXPECT_STREQ(outputs.msg, "untouched");
      }
      EXPECT_TRUE(OurObjects().empty());
    }
  }
}

TEST_F(Launcher, ReleaseLetsACallerGoThatDoesNotWaitButNotOneThatWaits) {
  host.vars = {{"RI_COPIES", "2"}};
  // The stalled program goes on once this file exists, which lets the test decide when it ends
  // without relying on timing.
  fs::path gate = dir / "gate";
  // Not waited: the program releases the caller before it asks for any variable, then runs on
  // (sending nothing more: the caller has gone).
  Script("release\nstall-until " + gate.string() + "\n");
  settings.wait = false;
  ASSERT_EQ(Run(), 1) << host.errorMessage;
  EXPECT_TRUE(results.released);
  // The release alone ended the run; the finished message was not needed.
  EXPECT_FALSE(results.finished);
  EXPECT_EQ(outputs.status, 0xdeadu);           // no outputs without waiting
  EXPECT_EQ(RuntimeProgramsStillRunning(), 1);  // it still runs, stalled at the gate
  EXPECT_TRUE(OurObjects().empty());            // names are gone; the program keeps its own
  std::ofstream(gate).put('x');
  AwaitPrograms();

  // Waited, the same program is waited for until message 7. The gate opens from the paint
  // pump, which also shows that the caller's windows are served during the wait.
  fs::remove(gate);
  // Both the last variable and the release go by here without ending the run, because this caller
  // waits.
  Script("variables\nrelease\nstall-until " + gate.string() + "\npage 3\nfinished\n");
  settings.wait = true;
  host = FakeHost{};
  host.vars = {{"RI_COPIES", "2"}};
  // The wait pumps the paint work of the caller's host, whichever host that is.
  struct PaintCounter : ui::HeadlessHost {
    std::function<void()> onPaint;
    void PumpPaint() override { onPaint(); }
  } painter;
  int pumps = 0;
  painter.onPaint = [&] {
    // Opening the gate on the second call requires the launcher to pump repeatedly; with a single
    // call the program would stay stalled.
    if (++pumps == 2) std::ofstream(gate).put('x');
  };
  // Declared after painter, so it goes out of scope first and the host does not stay current after
  // its object is gone.
  ui::ScopedHost shown(painter);
  ASSERT_EQ(Run(), 1) << host.errorMessage;
  EXPECT_GE(pumps, 2);
  EXPECT_TRUE(results.finished);
  EXPECT_EQ(outputs.page, 3u);
  AwaitPrograms();
}

TEST_F(Launcher, CallerThatDoesNotWaitGoesWhenTheLastVariableIsTaken) {
  fs::path out = dir / "out.txt";
  host.vars = {{"RI_OUTFILE", out.string()}, {"RI_WHERE", "a = 1"}};
  settings.wait = false;
  ASSERT_EQ(Run(), 1) << host.errorMessage;
  // Set although the program sent no release message, because being told there are no more
  // variables has the same effect.
  EXPECT_TRUE(results.released);
  // The stand-in runs on and writes its summary after the caller has left.
  AwaitPrograms();
  // Read only after the program has ended, since it may still be writing when Run returns.
  std::string summary = ReadFile(out);
  EXPECT_NE(summary.find("Caller waits: no\n"), std::string::npos) << summary;
  EXPECT_NE(summary.find("  RI_WHERE=a = 1\n"), std::string::npos);
}

TEST_F(Launcher, ErrorStatusBeforeTheReleaseFailsACallerThatDoesNotWait) {
  settings.wait = false;
  // The two ways of being released: by the explicit message, which resets the status to N, and by
  // taking the last variable. In both, the L that came earlier must be what the caller gets.
  for (const char* script : {"status L\nmessage No data\nrelease\n",
                             "message No data\nstatus L\nvariables\nsleep 1\n"}) {
    Script(script);
    host = FakeHost{};
    EXPECT_EQ(Run(), 0) << script;
    EXPECT_EQ(host.errorLetter, 'L') << script;
    EXPECT_EQ(host.errorMessage, "No data") << script;
  }
  AwaitPrograms();
}

TEST_F(Launcher, ProgramThatCannotStartStartsNothing) {
  settings.programDir = (dir / "no such dir").string();
  settings.wait = true;
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(host.errorLetter, 'X');
  // Code 2 is ENOENT on Linux, here for a directory that does not exist.
  EXPECT_EQ(host.errorMessage, "Cannot execute Viewer EXE: error code 2");
  EXPECT_EQ(outputs.status, static_cast<uint32_t>('X'));
  EXPECT_STREQ(outputs.msg, "Cannot execute Viewer EXE: error code 2");
  // A failed start writes the status and the message but leaves the page alone.
  EXPECT_EQ(outputs.page, 0xdeadu);
  // The program is looked up before the connection is dropped, so a failed lookup leaves the
  // handle connected.
  EXPECT_EQ(host.drops, 0);
  EXPECT_TRUE(OurObjects().empty());
}

TEST_F(Launcher, RefusedCommandLineStartsNothing) {
  fs::path out = dir / "out.txt";
  host.vars = {{"RI_OUTFILE", out.string()}};
  // Longer than the 299 characters allowed even without the other switches.
  settings.statusFile = std::string(300, 's');
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(host.errorLetter, 'X');
  EXPECT_NE(host.errorMessage.find("longer than"), std::string::npos);
  EXPECT_EQ(host.firstCalls, 0);
  EXPECT_EQ(RuntimeProgramsStillRunning(), 0);
  // The program would have created this file had it run and taken its variables.
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(Launcher, LeftoverObjectsOfADeadProcessDoNotBlockTheRun) {
  // What a crashed earlier holder of our process id would have left.
  std::string suffix = Pid8() + "01";
  // Built as the launcher builds its names, process id and then handle 01. The sem. prefix is what
  // glibc puts before named semaphores in /dev/shm. The third object is absent, as after a crash
  // halfway through.
  for (const std::string& f : {"K&VMapFile" + suffix, "sem.K&VStart" + suffix})
    std::ofstream(fs::path("/dev/shm") / f).put('x');
  Script("finished\n");
  EXPECT_EQ(Run(), 1) << host.errorMessage;
  EXPECT_TRUE(OurObjects().empty());
  AwaitPrograms();
}

// A run of another process that has our process id and handle (a caller in another PID
// namespace sharing /dev/shm) is alive: its objects are neither removed nor taken over.
TEST_F(Launcher, LiveRunWithOurNamesIsNeverTakenOver) {
  const std::string suffix = Pid8() + "01";
  // One pipe lets the child report that its objects exist, the other tells it to end, so neither
  // side depends on sleeping.
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  pid_t other = ::fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    std::error_code ec;
    // The three objects stay open in the child while it blocks on the read below, so their owner
    // is alive during the parent's first run.
    auto m = platform::SharedMemory::Create(conversation::kMapPrefix + suffix,
                                            conversation::kViewSize, ec);
    auto st = platform::NamedEvent::Create(conversation::kStartPrefix + suffix, ec);
    auto ev = platform::NamedEvent::Create(conversation::kEventPrefix + suffix, ec);
    char ok = m && st && ev ? 'y' : 'n';
    char c;
    if (::write(ready[1], &ok, 1) != 1 || ::read(done[0], &c, 1) < 0) ::_exit(3);
    ::_exit(0);  // leaves its objects, as a crash would
  }
  char ok = 0;
  // Waits for the child's report; a run started earlier could find the names still free.
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  Script("finished\n");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(host.errorLetter, 'X');
  // Code 17 is EEXIST on Linux: the name was taken, and the launcher gave up instead of opening
  // the existing object.
  EXPECT_EQ(host.errorMessage, "Cannot execute Viewer EXE: error code 17");
  // All three belong to the child, so the refused run removed none of them.
  EXPECT_EQ(OurObjects().size(), 3u);

  // Once its owner has gone, its leftovers no longer block a run.
  char c = 1;
  // A byte is needed because the child holds its own copy of this writing end and would not see
  // the pipe close.
  ASSERT_EQ(::write(done[1], &c, 1), 1);
  ::waitpid(other, nullptr, 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
  host = FakeHost{};
  EXPECT_EQ(Run(), 1) << host.errorMessage;
  EXPECT_TRUE(OurObjects().empty());
  AwaitPrograms();
}

// A program that cuts the shared view and then signals must not bring the caller down.
TEST_F(Launcher, ProgramThatResizesTheViewIsAnAbnormalEnd) {
  // The view is emptied, enlarged, or cut after the variables were exchanged. The signal then
  // makes the launcher read it, and any size other than the one it created must count as a failed
  // read.
  for (const char* script :
       {"resize-view 0\nsignal\nexit 0\n", "resize-view 8192\nsignal\nexit 0\n",
        "variables\nresize-view 16\nsignal\nexit 0\n"}) {
    Script(script);
    host = FakeHost{};
    host.vars = {{"RI_COPIES", "2"}};
    outputs = Outputs{};
    EXPECT_EQ(Run(), 0) << script;
    EXPECT_EQ(host.errorLetter, 'D') << script;
    EXPECT_EQ(host.errorMessage, "Abnormal Viewer termination");
    EXPECT_EQ(outputs.status, static_cast<uint32_t>('D'));
    EXPECT_TRUE(OurObjects().empty());
  }
  AwaitPrograms();
}

// The listing's own descriptor is counted too, but equally in each call, so comparing two counts
// is unaffected.
int OpenFdCount() {
  int n = 0;
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) (void)e, ++n;
  return n;
}

int ZombieChildren() {
  int zombies = 0;
  for (const auto& e : fs::directory_iterator("/proc")) {
    std::string stat = ReadFile(e.path() / "stat");
    // The program name stands in parentheses and may itself contain blanks or parentheses, so only
    // the last one marks where the fixed fields begin.
    std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    // Skips the parenthesis and the blank after it, leaving the state letter and the parent's
    // process id as the next two fields.
    std::istringstream rest(stat.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (state == 'Z' && ppid == ::getpid()) ++zombies;
  }
  return zombies;
}

// Whether waited for or not, and however it ends, a run leaves no zombie and no descriptor.
TEST_F(Launcher, RunsLeaveNoZombieAndNoDescriptor) {
  const int fdsBefore = OpenFdCount();
  const std::pair<const char*, bool> runs[] = {{"finished\n", true},
                                               {"release\nsleep 50\n", false},
                                               {"exit 3\n", true},
                                               {"variables\nsleep 50\n", false}};
  for (auto [script, wait] : runs) {
    Script(script);
    settings.wait = wait;
    host = FakeHost{};
    // The result is ignored, as one of these runs is meant to fail; only what is left behind
    // matters.
    Run();
    // Checked right after the return, when a program that was not waited for may still be running,
    // and again once it has ended.
    EXPECT_EQ(ZombieChildren(), 0) << script;
    AwaitPrograms();
    EXPECT_EQ(ZombieChildren(), 0) << script;
    EXPECT_EQ(OpenFdCount(), fdsBefore) << script;
  }
}

// The caller's umask cannot lock the program out of the run's objects.
TEST_F(Launcher, NarrowUmaskStillLetsTheProgramIn) {
  // Takes away the owner's write bit as well as all rights of others: a file asked for with mode
  // 0600 would be created as 0400.
  mode_t old = ::umask(0277);
  Script("status N\nfinished\n");
  // Kept in a variable so that the umask is restored before anything is checked.
  int result = Run();
  ::umask(old);
  EXPECT_EQ(result, 1) << host.errorMessage;
  AwaitPrograms();
}

TEST_F(Launcher, TwoHandlesAtOnce) {
  // Handle 1 is left running, stalled, by a caller that did not wait; handle 2 then runs to
  // its end while handle 1's program still holds its objects; then handle 1's program ends.
  fs::path gate = dir / "gate";
  fs::path out1 = dir / "one.txt", out2 = dir / "two.txt";
  Script("variables\nstall-until " + gate.string() + "\nsummary\n");
  settings.wait = false;
  host.vars = {{"RI_OUTFILE", out1.string()}};
  ASSERT_EQ(Run(), 1) << host.errorMessage;

  ::unsetenv("KTWRUN_SCRIPT");
  // A copy with another handle number gives different object names under the same process id, so
  // the two conversations cannot mix.
  LaunchSettings second = settings;
  second.handleNumber = 2;
  second.wait = true;
  FakeHost host2;
  host2.vars = {{"RI_OUTFILE", out2.string()}};
  ConversationResults results2;
  Outputs outputs2;
  ASSERT_EQ(host2.File(RunRuntimeConversation(second, results2, host2, outputs2.out())), 1)
      << host2.errorMessage;
  EXPECT_NE(ReadFile(out2).find("Handle: 02\n"), std::string::npos);
  // Program 1 is still stalled before its summary step, which shows that the second run really
  // overlapped it.
  EXPECT_FALSE(fs::exists(out1));

  std::ofstream(gate).put('x');
  AwaitPrograms();
  EXPECT_NE(ReadFile(out1).find("Handle: 01\n"), std::string::npos);
}

TEST_F(Launcher, SameHandleRunsAgainWhileItsEarlierProgramStillRuns) {
  fs::path gate = dir / "gate";
  Script("variables\nstall-until " + gate.string() + "\n");
  settings.wait = false;
  ASSERT_EQ(Run(), 1);
  Script("page 8\nfinished\n");
  settings.wait = true;
  // Process id and handle are the same, so the object names are too. This works because the first
  // run removed its names on returning, although its program still runs.
  ASSERT_EQ(Run(), 1) << host.errorMessage;
  EXPECT_EQ(outputs.page, 8u);
  std::ofstream(gate).put('x');
  AwaitPrograms();
}

}  // namespace
}  // namespace ktw::rt
