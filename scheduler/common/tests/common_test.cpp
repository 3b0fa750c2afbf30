/*
 * Checks error reporting, the detached start of the sibling programs, the default server path and
 * the single-instance rule. Tests that touch settings or files use the StoreTest fixture and keep
 * their folders under its root_. A setting is written through a SchedulerSettings object in its
 * own block, which is gone before the function under test looks the value up. The instance tests
 * fork real processes and carry each child's result back in its exit code, because a gtest check
 * made in a child would not reach the parent.
 */
#include "scheduler/common/common.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "scheduler/common/single_instance.h"
#include "scheduler/store/scheduler_settings.h"
#include "scheduler/store/testing/store_test.h"
#include "ui/testing/scripted_gtest.h"

namespace ktw::scheduler {
namespace {

using CommonTest = testing::StoreTest;

TEST(ReportErrorTest, ShowsTheExactTextWithTheProgramTitle) {
  // The comparison is byte for byte: each break is a line feed followed by a carriage return, in
  // that order.
  EXPECT_EQ(ReportErrorText("SchInfo", "GetDays", 13, "Type mismatch"),
            "Error occured in: SchInfo->GetDays\n\rError Number: 13\n\r\n\rType mismatch");
  // Empty parts keep their separators, so the arrow and the closing breaks remain, and the number
  // prints with its sign.
  EXPECT_EQ(ReportErrorText("", "", -2147217900, ""),
            "Error occured in: ->\n\rError Number: -2147217900\n\r\n\r");
  SetProgramTitle("KVSched");
  ui::TestHost t;
  t.host.ExpectMessageBox("KVSched").Answer(1).CheckBox([](const ui::MessageBoxCall& c) {
    EXPECT_EQ(c.text, ReportErrorText("Schedule", "Form_Load", 5, "Invalid call"));
    EXPECT_EQ(c.type, kReportErrorStyle);
  });
  ReportError("Schedule", "Form_Load", kReportErrorStyle, 5, "Invalid call");
  // The title outlives the test, so it is emptied again for whatever runs next in this process.
  SetProgramTitle("");
}

// A host whose first message box fails, as a display that has gone away would.
class FailingHost : public ui::Host {
 public:
  void RunModal(ui::Dialog&) override {}
  int MessageBox(ui::Window*, std::string_view text, std::string_view, uint32_t type) override {
    // The count goes up before the throw, so only the first call fails and later ones are
    // recorded.
    if (calls_++ == 0) throw std::runtime_error("the display is gone");
    shown.emplace_back(std::string(text), type);
    return 1;
  }
  std::vector<std::pair<std::string, uint32_t>> shown;

 private:
  int calls_ = 0;
};

TEST(ReportErrorTest, AFailedBoxShowsItsOwnReasonThenTheFallback) {
  FailingHost host;
  ui::ScopedHost scope(host);
  ReportError("Common", "StartBGServer", kReportErrorStyle, 53, "File not found");
  // Three calls leave two entries: the report itself throws and is not recorded, then come the
  // exception's own text and the fixed fallback.
  ASSERT_EQ(host.shown.size(), 2u);
  EXPECT_EQ(host.shown[0].first, "the display is gone");
  EXPECT_EQ(host.shown[1].first, "Error occured but details could not be displayed");
  EXPECT_EQ(host.shown[1].second, kReportErrorFallbackStyle);
}

// A stand-in program that writes its arguments beside itself, one per line.
void InstallRecorder(const std::filesystem::path& dir, const std::string& artifact) {
  std::filesystem::create_directories(dir);
  const auto path = dir / artifact;
  // The script writes to a .tmp file and renames it, so the .args file is complete as soon as it
  // exists. Started without arguments, printf still prints one newline, which is why those cases
  // expect "\n" and not an empty text.
  std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" "
                         "\"$0.args\"\n";
  chmod(path.c_str(), 0755);
}

// The program was started detached: wait (with a generous bound) for what it wrote.
std::string ArgsWritten(const std::filesystem::path& program) {
  const auto args = program.string() + ".args";
  // At most 1000 waits of 10 ms, about ten seconds. If the file never appears, the stream below
  // fails to open and the result is empty, which matches no case.
  for (int i = 0; i < 1000 && !std::filesystem::exists(args); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(args);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(CommonTest, StartsEachProgramFromTheProgramDirectoryWithoutAShell) {
  const auto bin = root_ / "bin";
  struct Case {
    std::function<bool()> start;
    const char* artifact;
    const char* args;
  };
  // In the first case the quotes group "a b" into one argument, while $HOME;x arrives as typed; a
  // shell would have expanded the variable and ended the command at the semicolon.
  const Case cases[] = {
      {[] { return StartBGServer(0, "UpdateNow \"a b\" $HOME;x"); }, "kvbgsch",
       "UpdateNow\na b\n$HOME;x\n"},
      {[] { return StartBGServer(0, ""); }, "kvbgsch", "\n"},
      {[] { return StartKVServer(0); }, "kvserver", "\n"},
      {[] { return StartKVSched(0); }, "kvsched", "\n"},
  };
  {
    SchedulerSettings s;
    ASSERT_TRUE(s.SetProgramDirectory(bin.string()));
  }
  for (const auto& c : cases) {
    // Clearing the folder removes the previous case's .args file, which would otherwise end the
    // wait at once with old text. It also leaves this case's program as the only one there to
    // start.
    std::filesystem::remove_all(bin);
    InstallRecorder(bin, c.artifact);
    ASSERT_TRUE(c.start()) << c.artifact;
    EXPECT_EQ(ArgsWritten(bin / c.artifact), c.args) << c.artifact;
  }
}

TEST_F(CommonTest, AFailedStartIsLoggedAndEnsureServerPathFillsAnEmptyPath) {
  std::vector<std::string> log;
  SetSchedulerLog([&](const std::string& line) { log.push_back(line); });
  {
    SchedulerSettings s;
    ASSERT_TRUE(s.SetProgramDirectory((root_ / "nowhere").string()));
  }
  EXPECT_FALSE(StartKVServer(0));
  // The log function refers to the local vector, so it is taken off before that vector goes out of
  // scope.
  SetSchedulerLog({});
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("KVServer.exe"), std::string::npos) << log[0];
  EXPECT_NE(log[0].find((root_ / "nowhere" / "kvserver").string()), std::string::npos);

  EnsureServerPath();
  // The empty path is filled from the program directory, although that folder does not exist; a
  // path already set is kept, as the second call shows.
  EXPECT_EQ(SchedulerSettings().ServerPath(), (root_ / "nowhere").string() + "/KVServer.exe");
  {
    SchedulerSettings s;
    ASSERT_TRUE(s.SetServerPath("/opt/kvserver"));
  }
  EnsureServerPath();
  EXPECT_EQ(SchedulerSettings().ServerPath(), "/opt/kvserver");
}

TEST_F(CommonTest, TheInstanceFolderIsKeyedByTheSettingsRoot) {
  const char* saved = getenv("XDG_RUNTIME_DIR");
  // Copied because the text getenv points to may not survive the setenv and unsetenv calls below;
  // afterwards `saved` only tells whether the variable was set.
  const std::string keep = saved ? saved : "";
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(InstanceDir(), root_ / "run");
  setenv("XDG_RUNTIME_DIR", (root_ / "xdg").c_str(), 1);
  const auto mine = InstanceDir();
  EXPECT_EQ(mine.parent_path(), root_ / "xdg");
  EXPECT_EQ(mine.filename().string().rfind("ktw-", 0), 0u);
  setenv("KTW_ROOT", (root_ / "other").c_str(), 1);
  EXPECT_NE(InstanceDir(), mine);
  setenv("KTW_ROOT", root_.c_str(), 1);
  if (saved)
    setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
  else
    unsetenv("XDG_RUNTIME_DIR");
}

// Exit codes of the children. Survivors have the lower numbers, so they come first in the sorted
// result of StartTwoTogether.
constexpr int kSurvivedAndRaised = 10;
constexpr int kSurvivedUnraised = 11;
constexpr int kStoodDown = 20;

// Two children start at the same moment; each runs the start-up check of `program`.
std::vector<int> StartTwoTogether(const char* first, const char* second) {
  // The pipe is the starting gate: both children block in read until the parent, having forked
  // both, writes two bytes, one for each.
  int gate[2];
  if (pipe(gate) != 0) return {};
  std::vector<pid_t> children;
  for (const char* program : {first, second}) {
    const pid_t pid = fork();
    if (pid == 0) {
      close(gate[1]);
      char go;
      if (read(gate[0], &go, 1) != 1) _exit(1);
      ui::Window main(0, ui::WindowClass::Dialog);
      // A true result means another instance is running and this one must end. The child leaves by
      // _exit, so it runs none of the test program's exit handlers and does not flush output
      // buffered before the fork.
      if (CheckSoftware(main, program)) _exit(kStoodDown);
      const bool marked = main.GetProp(program) == 1;
      // The partner of another program never asks; a bound keeps that case finite.
      const bool raised = WaitForRaiseRequest(program, std::string(first) == second ? 10000 : 200);
      _exit(marked && raised ? kSurvivedAndRaised : kSurvivedUnraised);
    }
    children.push_back(pid);
  }
  close(gate[0]);
  (void)!write(gate[1], "gg", 2);
  close(gate[1]);
  std::vector<int> codes;
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  // Which child wins is a matter of timing, so the codes are sorted before they are compared.
  std::sort(codes.begin(), codes.end());
  return codes;
}

TEST_F(CommonTest, OfTwoInstancesStartedTogetherOneSurvivesAndIsAskedForward) {
  EXPECT_EQ(StartTwoTogether("KVSched", "KVSched"),
            (std::vector<int>{kSurvivedAndRaised, kStoodDown}));
  // After both ended, a new one starts as the first again.
  EXPECT_EQ(StartTwoTogether("KVBGSch", "KVBGSch"),
            (std::vector<int>{kSurvivedAndRaised, kStoodDown}));
}

TEST_F(CommonTest, TheTwoProgramsDoNotSeeEachOtherAsInstances) {
  EXPECT_EQ(StartTwoTogether("KVSched", "KVBGSch"),
            (std::vector<int>{kSurvivedUnraised, kSurvivedUnraised}));
}

TEST_F(CommonTest, ALockLeftByADeadInstanceIsFree) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::string error;
    auto lock = InstanceLock::Acquire("KVSched", &error);
    _exit(lock ? 0 : 1);  // ends without releasing anything
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  std::string error;
  // The child ended by _exit without running the destructor of its lock, so success here shows
  // that the end of the process alone frees it.
  auto lock = InstanceLock::Acquire("KVSched", &error);
  ASSERT_TRUE(lock) << error;
  EXPECT_FALSE(InstanceLock::Acquire("KVSched", &error)) << "held in this process too";
}

}  // namespace
}  // namespace ktw::scheduler
