// Program events through the helper program: the argv a command line becomes, a synchronous
// start that keeps IsReady false until the program has ended (while the status window goes on
// ticking), an asynchronous start that is forgotten, and starts that fail without blocking.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "scheduler/common/common.h"
#include "scheduler/service/event_runner.h"
#include "testing/product_programs.h"
#include "testing/scratch.h"
#include "ui/headless_host.h"
#include "ui/modeless.h"
#include "ui/testing/scripted_gtest.h"

namespace ktw::scheduler {
namespace {

namespace fs = std::filesystem;
using automation::Variant;

constexpr int kPollMs = 10;
constexpr int kMaxPolls = 3000;  // a bound for a helper that never ends, not a timing

void FillProgram(StatusClass& sc, const std::string& program, const std::string& commandLine,
                 bool async, const std::string& errors = "F") {
  sc.SetEventType(Variant::Bstr("1"));
  sc.SetCommandLine(Variant::Bstr(commandLine));
  sc.SetRunAsync(Variant::Bool(async));
  sc.SetReportName(Variant::Bstr(program));
  sc.SetStatus(Variant::Bstr("T"));
  sc.SetErrors(Variant::Bstr(errors));
}

// Polls IsReady the way the scheduler's loop does, pumping the windows in between.
bool PollUntilReady(StatusClass& sc) {
  for (int i = 0; i < kMaxPolls; ++i) {
    if (sc.IsReady()) return true;
    ui::PumpMessages();
    usleep(kPollMs * 1000);
  }
  return false;
}

using ktw::testing::Slurp;

// Silences the helpers' log for a test and keeps what it said.
struct CapturedLog {
  std::vector<std::string> lines;
  CapturedLog() {
    SetSchedulerLog([this](const std::string& l) { lines.push_back(l); });
  }
  ~CapturedLog() { SetSchedulerLog({}); }
};

TEST(ProgramEventArgv, TheProgramThenEveryParameterByTheRulesOfALaterArgument) {
  struct Case {
    const char* program;
    const char* commandLine;
    std::vector<std::string> argv;
  } cases[] = {
      {"/bin/tool", "", {"/bin/tool"}},
      {"/bin/tool", "  a  b ", {"/bin/tool", "a", "b"}},
      {"/bin/tool", "\"two words\" x", {"/bin/tool", "two words", "x"}},
      // A program-name rule would keep these quotes and backslashes as they stand.
      {"/bin/tool", "a\\\"b", {"/bin/tool", "a\"b"}},
      {"/bin/tool", "\"q\"uoted", {"/bin/tool", "quoted"}},
      {"/bin/tool", "\"C:\\dir\\\\\" y", {"/bin/tool", "C:\\dir\\", "y"}},
      {"/bin/tool", "end\\ \"\" {x}\t{y}", {"/bin/tool", "end\\", "", "{x}", "{y}"}},
      {"/bin/tool", "a\nb", {"/bin/tool", "a\nb"}},
      // The program reads UTF-8, as its own path is given.
      {"/bin/tool", "/tmp/caf\xE9.txt \x80", {"/bin/tool", "/tmp/caf\xC3\xA9.txt", "\xE2\x82\xAC"}},
      // No shell: these are plain arguments.
      {"/bin/tool",
       "; rm -rf x | y && $(z)",
       {"/bin/tool", ";", "rm", "-rf", "x", "|", "y", "&&", "$(z)"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ProgramEventArgv(c.program, c.commandLine), c.argv) << c.commandLine;
}

TEST(ProgramEvent, ASynchronousProgramKeepsIsReadyFalseUntilItEnds) {
  ui::TestHost t;
  ktw::testing::TempDir dir;
  const fs::path gate = dir.path / "gate";
  StatusClass sc(nullptr);
  FillProgram(sc, KTW_EVENT_HELPER, "wait \"" + gate.string() + "\"", false);
  int16_t result = -1;
  sc.Show("waiter", result);
  EXPECT_EQ(result, 0);
  for (int i = 0; i < 5; ++i) {
    ui::PumpMessages();
    EXPECT_FALSE(sc.IsReady());
  }
  EXPECT_EQ(sc.Form().phase(), FrmStatus::Phase::Running);
  std::ofstream(gate).put('x');
  EXPECT_TRUE(PollUntilReady(sc));
  EXPECT_EQ(sc.Form().phase(), FrmStatus::Phase::Finished);
}

TEST(ProgramEvent, TheStatusWindowCountsTheSecondsOfARunningProgram) {
  platform::ManualClock clock{std::chrono::system_clock::time_point{}};
  platform::SetClock(&clock);
  {
    ui::TestHost t;
    ktw::testing::TempDir dir;
    const fs::path gate = dir.path / "gate";
    StatusClass sc(nullptr);
    FillProgram(sc, KTW_EVENT_HELPER, "wait \"" + gate.string() + "\"", false);
    int16_t result = -1;
    sc.Show("waiter", result);
    clock.Advance(std::chrono::milliseconds(2 * kTimer1IntervalMs));
    ui::PumpMessages();
    EXPECT_EQ(sc.Form().window()->Child(kLblTime)->text(), "Running for 2 seconds.");
    std::ofstream(gate).put('x');
    clock.Advance(std::chrono::milliseconds(kTimer1IntervalMs));
    EXPECT_TRUE(PollUntilReady(sc));
    EXPECT_EQ(sc.Form().TimeText(), "Finished after 3 seconds.");
  }
  platform::SetClock(nullptr);
}

TEST(ProgramEvent, ASynchronousProgramHasDoneItsWorkWhenReady) {
  ui::TestHost t;
  ktw::testing::TempDir dir;
  const fs::path out = dir.path / "out file.txt";
  StatusClass sc(nullptr);
  FillProgram(sc, KTW_EVENT_HELPER, "write \"" + out.string() + "\" one \"two three\"", false);
  int16_t result = -1;
  sc.Show("writer", result);
  EXPECT_EQ(result, 0);
  ASSERT_TRUE(PollUntilReady(sc));
  EXPECT_EQ(Slurp(out), "one\ntwo three\n");
}

TEST(ProgramEvent, AnAsynchronousStartIsForgotten) {
  ui::TestHost t;
  StatusClass sc(nullptr);
  FillProgram(sc, KTW_EVENT_HELPER, "sleep 5", true);
  int16_t result = -1;
  sc.Show("sleeper", result);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(sc.IsReady());  // at once, while the sleeper sleeps on
  EXPECT_EQ(sc.Form().TimeText(), "Started.");
}

TEST(ProgramEvent, AProgramThatFailsHasStillBeenStarted) {
  ui::TestHost t;
  for (bool async : {false, true}) {
    StatusClass sc(nullptr);
    FillProgram(sc, KTW_EVENT_HELPER, "exit 9", async);
    int16_t result = -1;
    sc.Show("failing", result);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(PollUntilReady(sc));
  }
}

TEST(ProgramEvent, AFailedStartGivesThreeAndTellsOnlyWhenErrorsIsOn) {
  ktw::testing::TempDir dir;
  const std::string missing = (dir.path / "no-such-program").string();
  for (bool async : {false, true}) {
    for (bool errors : {true, false}) {
      SCOPED_TRACE(std::string(async ? "async" : "sync") +
                   (errors ? ", errors shown" : ", logged"));
      ui::TestHost t;
      CapturedLog log;
      if (errors)
        t.host.ExpectMessageBox().CheckBox([&](const ui::MessageBoxCall& b) {
          EXPECT_NE(b.text.find("frmStatus.frm->EventRun"), std::string::npos) << b.text;
          EXPECT_NE(b.text.find(missing), std::string::npos) << b.text;
        });
      StatusClass sc(nullptr);
      FillProgram(sc, missing, "", async, errors ? "T" : "F");
      int16_t result = -1;
      sc.Show("missing", result);
      EXPECT_EQ(result, 3);
      EXPECT_TRUE(sc.IsReady());  // nothing to wait for
      EXPECT_EQ(log.lines.size(), errors ? 0u : 1u);
      EXPECT_EQ(sc.Form().phase(), FrmStatus::Phase::Failed);
    }
  }
}

// Unattended, a shown failure is the headless host's log line; nothing waits for an answer.
TEST(ProgramEvent, HeadlessAFailedStartIsLogged) {
  std::vector<std::string> hostLog;
  ui::HeadlessHost host([&](const std::string& l) { hostLog.push_back(l); });
  ui::ScopedHost scope(host);
  CapturedLog log;
  StatusClass sc(nullptr);
  FillProgram(sc, "/no/such/program", "", false, "T");
  int16_t result = -1;
  sc.Show("missing", result);
  EXPECT_EQ(result, 3);
  ASSERT_FALSE(hostLog.empty());
  EXPECT_NE(hostLog.back().find("message box"), std::string::npos) << hostLog.back();
  EXPECT_NE(hostLog.back().find("/no/such/program"), std::string::npos) << hostLog.back();
}

// A document goes to the desktop's opener; here a stand-in opener on PATH records its argument.
TEST(ProgramEvent, ADocumentIsOpenedNotRun) {
  ui::TestHost t;
  ktw::testing::TempDir dir;
  const fs::path bin = dir.path / "bin";
  fs::create_directories(bin);
  const fs::path opened = dir.path / "opened";
  {
    std::ofstream s(bin / "xdg-open");
    // Written aside and renamed, so the test never reads a half-written file.
    s << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened.string() << ".part' && mv '"
      << opened.string() << ".part' '" << opened.string() << "'\n";
  }
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  const fs::path doc = dir.path / "notes.txt";
  std::ofstream(doc) << "text";
  const char* oldPath = getenv("PATH");
  const std::string saved = oldPath ? oldPath : "";
  setenv("PATH", (bin.string() + ":" + saved).c_str(), 1);
  StatusClass sc(nullptr);
  FillProgram(sc, doc.string(), "ignored", false);
  int16_t result = -1;
  sc.Show("notes", result);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(sc.IsReady());  // an opened document has no end to wait for
  for (int i = 0; i < kMaxPolls && !fs::exists(opened); ++i) usleep(kPollMs * 1000);
  EXPECT_EQ(Slurp(opened), doc.string());

  // Without an opener the document is not started, and the log says what is missing.
  setenv("PATH", (dir.path / "empty").c_str(), 1);
  {
    CapturedLog log;
    StatusClass none(nullptr);
    FillProgram(none, doc.string(), "", false);
    none.Show("notes", result);
    EXPECT_EQ(result, 3);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("no document opener"), std::string::npos) << log.lines[0];
  }
  setenv("PATH", saved.c_str(), 1);
}

}  // namespace
}  // namespace ktw::scheduler
