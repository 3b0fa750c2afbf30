// The program kvbgsch as a process against a store of the test's own: how it starts and ends
// (the NextRunTime it leaves, whether it starts the resident launcher), a second instance,
// the command words, and due events run unattended through the real runner.
//
// The resident launcher is not installed, so each start of it leaves the line "cannot start
// KVServer.exe" in the program's log: that line is how the tests see the start.
#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "loop_fixture.h"
#include "platform/profile.h"
#include "platform/roots.h"
#include "scheduler/common/common.h"
#include "scheduler/common/single_instance.h"
#include "scheduler/service/scheduler_window.h"
#include "scheduler/store/log_table.h"
#include "scheduler/store/scheduler_settings.h"
#include "scheduler/store/store_place.h"
#include "testing/product_programs.h"
#include "testing/reportbuilder.h"

namespace ktw::scheduler {
namespace {

namespace fs = std::filesystem;
using testing::AddEventRow;
using testing::DailyEvent;

// What the tests put in NextRunTime first, so that writing "" shows.
constexpr const char* kUntouched = "untouched";
constexpr const char* kLauncherStarted = "cannot start KVServer.exe";
constexpr int kRaiseAttempts = 100;

using ktw::testing::Slurp;
using ktw::testing::StartProgram;
using ktw::testing::WaitForEnd;
using Started = ktw::testing::StartedProgram;

// Today's date and the current minute as the store writes them ("MM/DD/YYYY", "HH:MM").
struct NowTexts {
  std::string date, minute;
};
NowTexts Now() {
  const time_t t = time(nullptr);
  tm local{};
  localtime_r(&t, &local);
  char date[32], minute[16];
  std::snprintf(date, sizeof date, "%02d/%02d/%04d", local.tm_mon + 1, local.tm_mday,
                local.tm_year + 1900);
  std::snprintf(minute, sizeof minute, "%02d:%02d", local.tm_hour, local.tm_min);
  return {date, minute};
}

// A once event due this minute.
SchRecord DueNow(std::string path, std::string name) {
  SchRecord r = DailyEvent(std::move(name));
  r.EventPath = std::move(path);
  r.Freq = "O";
  r.SD = Now().date;
  r.ST = Now().minute;
  return r;
}

class Kvbgsch : public testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(platform::EnsureRoots());
    ASSERT_TRUE(SchedulerSettings().SetNextRunTime(kUntouched));
  }

  // The program with these arguments, its standard error in a log file of its own.
  Started Start(const std::vector<std::string>& args) {
    return StartProgram(fs::path(KTW_PRODUCT_DIR) / "kvbgsch",
                        root_ / ("kvbgsch-" + std::to_string(runs_++) + ".log"), args);
  }
  // True once the program holds its instance and answers a raise request.
  static bool WaitUntilRunning(Started& run) {
    return ktw::testing::AnswersWhileRunning(run, kRaiseAttempts,
                                             [] { return RequestRaise(kBackgroundSchedulerName); });
  }
  static std::optional<int> Stop(Started& run, int signal = SIGTERM) {
    kill(run.process.pid(), signal);
    return WaitForEnd(run);
  }
  static std::string NextRunTime() { return SchedulerSettings().NextRunTime(); }
  static bool LauncherStarted(const Started& run) {
    return Slurp(run.log).find(kLauncherStarted) != std::string::npos;
  }

  int runs_ = 0;
};

// The three NextRunTime outcomes and the launcher, for each way the program can be started.
TEST_F(Kvbgsch, StartAndExitLeaveNextRunTimeAndStartTheLauncherOnlyWithoutACommandWord) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool eventLaterToday;
    bool endsByItself;  // a command word with nothing left today
    const char* nextRunTime;
    bool launcher;
  } cases[] = {
      {"StopNow, nothing today", {"StopNow"}, false, true, "StopNow", false},
      {"UpdateNow, nothing today", {"UpdateNow"}, false, true, "", false},
      {"UpdateNow, an event later today", {"UpdateNow"}, true, false, "23:59:00", false},
      {"no word, nothing today", {}, false, false, "", true},
      {"no word, an event later today", {}, true, false, "23:59:00", true},
      {"another letter case is no word", {"stopnow"}, false, false, "", true},
      {"a word with more around it is none", {"StopNow", "x"}, false, false, "", true},
      {"a word with a blank before it is none", {" StopNow"}, false, false, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(SchedulerSettings().SetNextRunTime(kUntouched));
    Sql("DELETE FROM events");
    if (c.eventLaterToday) AddEventRow(DailyEvent("late.ktw", "23:59"));
    Started run = Start(c.args);
    std::optional<int> code;
    if (c.endsByItself) {
      code = WaitForEnd(run);
    } else {
      ASSERT_TRUE(WaitUntilRunning(run)) << Slurp(run.log);
      code = Stop(run);
    }
    ASSERT_TRUE(code.has_value()) << Slurp(run.log);
    EXPECT_EQ(*code, 0) << Slurp(run.log);
    EXPECT_EQ(NextRunTime(), c.nextRunTime) << Slurp(run.log);
    EXPECT_EQ(LauncherStarted(run), c.launcher) << Slurp(run.log);
  }
}

TEST_F(Kvbgsch, SigintTakesTheSameExitPathAsSigterm) {
  AddEventRow(DailyEvent("late.ktw", "23:59"));
  Started run = Start({});
  ASSERT_TRUE(WaitUntilRunning(run)) << Slurp(run.log);
  EXPECT_EQ(Stop(run, SIGINT), 0);
  EXPECT_EQ(NextRunTime(), "23:59:00");
  EXPECT_TRUE(LauncherStarted(run));
}

TEST_F(Kvbgsch, ASecondInstanceEndsWithoutTouchingTheStore) {
  Started first = Start({});
  ASSERT_TRUE(WaitUntilRunning(first)) << Slurp(first.log);
  // With "StopNow" it would write NextRunTime on its way out, had it opened the store.
  Started second = Start({"StopNow"});
  EXPECT_EQ(WaitForEnd(second), 0) << Slurp(second.log);
  EXPECT_EQ(NextRunTime(), kUntouched);
  EXPECT_FALSE(LauncherStarted(second)) << Slurp(second.log);
  EXPECT_TRUE(first.process.Running());

  EXPECT_EQ(Stop(first), 0);
  EXPECT_EQ(NextRunTime(), "");
}

TEST_F(Kvbgsch, AnUnusableStoreIsReportedAndNothingRunsOrIsWritten) {
  {
    // Not a store at all: the program may not mend or replace it.
    std::ofstream(StoreFile(), std::ios::trunc | std::ios::binary) << std::string(4096, 'x');
  }
  Started run = Start({"StopNow"});
  EXPECT_EQ(WaitForEnd(run), 1);
  const std::string log = Slurp(run.log);
  EXPECT_NE(log.find(kStoreUnusableText), std::string::npos) << log;
  EXPECT_FALSE(LauncherStarted(run)) << log;
  EXPECT_EQ(Slurp(StoreFile()), std::string(4096, 'x'));
}

// Events due now run unattended the whole way: a report through the registered control,
// libktrpt32.so and the stand-in runtime program, and a program event; "StopNow" then ends
// the program once nothing is left today.
TEST_F(Kvbgsch, DueEventsRunUnattendedThroughTheControlAndAsPrograms) {
  ASSERT_EQ(ktw::testing::RegisterControl(KTW_PRODUCT_DIR), 0);
  ASSERT_TRUE(
      platform::WritePrivateProfileString("Defaults", "ProgDir32", KTW_PRODUCT_DIR, "KTW.INI"));
  const fs::path reports = root_ / "reports";
  fs::create_directories(reports);
  ktw::testing::ReportBuilder b;
  b.DataSource("DS1").MasterTable("CUST");
  ASSERT_EQ(b.WriteCompoundFile(reports / "sales.ktw"), 0u);

  SchRecord report = DueNow(reports.string() + "/", "sales.ktw");
  report.OutputDest = "3";  // a text file
  report.OutputFile = (root_ / "sales.txt").string();
  report.Username = "joe";
  AddEventRow(report);

  const fs::path helper(KTW_EVENT_HELPER);
  const fs::path written = root_ / "written.txt";
  SchRecord program = DueNow(helper.parent_path().string() + "/", helper.filename().string());
  program.EventType = "1";
  program.CmdLine = "write " + written.string() + " done";
  AddEventRow(program);

  Started run = Start({"StopNow"});
  EXPECT_EQ(WaitForEnd(run), 0) << Slurp(run.log);
  const std::string log = Slurp(run.log);
  EXPECT_NE(Slurp(root_ / "sales.txt").find("User: joe"), std::string::npos) << log;
  EXPECT_EQ(Slurp(written), "done\n") << log;

  std::vector<std::string> logged;
  for (LogTable t; t.AtEnd() == 0; t.MoveNext())
    logged.push_back(std::string(t.Text(LogField::Report)) + " " +
                     std::string(t.Text(LogField::Status)));
  std::sort(logged.begin(), logged.end());
  EXPECT_EQ(logged, (std::vector<std::string>{"ktw_event_helper Successfully Started",
                                              "sales.ktw Successfully Started"}))
      << log;
  // Both were once events and have run: nothing is pending.
  EXPECT_EQ(NextRunTime(), "StopNow") << log;
  EXPECT_FALSE(LauncherStarted(run));
}

}  // namespace
}  // namespace ktw::scheduler
