// The program kvsched as a process against a store of the test's own: a second start brings
// the first forward and ends, a stop signal closes the window by its exit path, an unusable
// store is said before the program ends; and the whole way: an event made through the
// editor's window is started by kvbgsch at its time.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor_fixture.h"
#include "platform/roots.h"
#include "scheduler/common/single_instance.h"
#include "scheduler/editor/main_window.h"
#include "scheduler/store/log_table.h"
#include "scheduler/store/scheduler_settings.h"
#include "scheduler/store/store_place.h"
#include "testing/product_programs.h"

namespace ktw::scheduler {
namespace {

namespace fs = std::filesystem;
using namespace editor_ids;

using ktw::testing::Slurp;
using ktw::testing::StartProgram;
using ktw::testing::WaitForEnd;
using Started = ktw::testing::StartedProgram;

constexpr int kRaiseAttempts = 100;

class Kvsched : public testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(platform::EnsureRoots());
  }
  Started Start() {
    return StartProgram(fs::path(KTW_PRODUCT_DIR) / "kvsched",
                        root_ / ("kvsched-" + std::to_string(runs_++) + ".log"));
  }
  // True once the program holds its instance and answers a raise request.
  static bool WaitUntilRunning(Started& run) {
    return ktw::testing::AnswersWhileRunning(run, kRaiseAttempts,
                                             [] { return RequestRaise(kEditorTitle); });
  }
  int runs_ = 0;
};

TEST_F(Kvsched, ASecondStartBringsTheFirstForwardAndEnds) {
  Started first = Start();
  ASSERT_TRUE(WaitUntilRunning(first)) << Slurp(first.log);
  Started second = Start();
  EXPECT_EQ(WaitForEnd(second), 0) << Slurp(second.log);
  // It showed nothing: no window, no box.
  EXPECT_EQ(Slurp(second.log).find("main window"), std::string::npos) << Slurp(second.log);
  EXPECT_TRUE(first.process.Running());

  // A stop signal presses the close box: nothing was typed, so nothing is asked.
  kill(first.process.pid(), SIGTERM);
  EXPECT_EQ(WaitForEnd(first), 0);
  const std::string log = Slurp(first.log);
  EXPECT_NE(log.find("asked to stop"), std::string::npos) << log;
  EXPECT_EQ(log.find("message box"), std::string::npos) << log;
}

TEST_F(Kvsched, AnUnusableStoreIsSaidAndTheProgramEnds) {
  ASSERT_TRUE(SchedulerSettings().usable());  // the store's file and folder are made
  const std::string garbage(4096, 'x');
  std::ofstream(StoreFile(), std::ios::trunc | std::ios::binary) << garbage;
  Started run = Start();
  EXPECT_EQ(WaitForEnd(run), 1);
  const std::string log = Slurp(run.log);
  EXPECT_NE(log.find(std::string(kStoreUnusableText)), std::string::npos) << log;
  EXPECT_EQ(Slurp(StoreFile()), garbage);
}

// The whole way: a program event typed into the Event tab and added with File > Add, due at
// the minute it was added, is started by kvbgsch.
class EditorToBackgroundScheduler : public testing::EditorTest {};

TEST_F(EditorToBackgroundScheduler, AnEventAddedInTheEditorIsStartedByKvbgsch) {
  ASSERT_TRUE(platform::EnsureRoots());
  clock_.Set(std::chrono::system_clock::now());
  main_.reset();
  const fs::path helper(KTW_EVENT_HELPER);
  const fs::path written = root_ / "written.txt";
  FormMain form;
  host_.host.ExpectDialog(std::string(kMainWindowTemplate))
      .Select(kTabMain, static_cast<int>(EditorTab::Event))
      .Type(kTextEventName, helper.string())
      .Click(kRadioSystemEvent)
      .Type(kTextCmdLine, "write " + written.string() + " done")
      .Do([](ui::Dialog& d) { EXPECT_TRUE(d.ChooseMenu(kMnuFileAdd)); })
      .Select(kTabMain, static_cast<int>(EditorTab::Maintenance))
      .Check([&](const ui::Dialog& d) {
        ASSERT_EQ(d.Child(kLvwEvent)->rows().size(), 1u);
        EXPECT_EQ(d.Child(kLvwEvent)->rows()[0].cells[0], helper.string());
      })
      .Close();
  ASSERT_EQ(form.Run(), EditorEnd::Unloaded);

  Started run =
      StartProgram(fs::path(KTW_PRODUCT_DIR) / "kvbgsch", root_ / "kvbgsch.log", {"StopNow"});
  EXPECT_EQ(WaitForEnd(run), 0) << Slurp(run.log);
  EXPECT_EQ(Slurp(written), "done\n") << Slurp(run.log);
  LogTable log;
  ASSERT_EQ(log.AtEnd(), 0);
  EXPECT_EQ(log.Text(LogField::Report), helper.filename().string());
  EXPECT_EQ(log.Text(LogField::Status), "Successfully Started");
}

}  // namespace
}  // namespace ktw::scheduler
