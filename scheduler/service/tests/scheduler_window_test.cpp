// frmDorvan through the scripted host: the command words as a table, the completed list its
// load builds from the run log, and the unload's exit steps, with a fake runner on a manual
// clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loop_fixture.h"
#include "scheduler/common/common.h"
#include "scheduler/service/scheduler_window.h"
#include "scheduler/store/log_table.h"
#include "scheduler/store/scheduler_settings.h"
#include "ui/testing/scripted_gtest.h"

namespace ktw::scheduler {
namespace {

using testing::DailyEvent;

TEST(CommandWords, OnlyTheWholeCommandLineInItsOwnCaseCounts) {
  struct Case {
    const char* line;
    bool commandWord, stop;
  } cases[] = {
      {"UpdateNow", true, false}, {"StopNow", true, true},     {"", false, false},
      {"stopnow", false, false},  {"UPDATENOW", false, false}, {" StopNow", false, false},
      {"StopNow ", false, false}, {"StopNow x", false, false}, {"\"StopNow\"", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const CommandWords w = ReadCommandWords(c.line);
    EXPECT_EQ(w.commandWord, c.commandWord);
    EXPECT_EQ(w.stop, c.stop);
  }
  const char* argv[] = {"kvbgsch", "StopNow", "x"};
  EXPECT_EQ(CommandLineOf(3, argv), "StopNow x");
  EXPECT_EQ(CommandLineOf(1, argv), "");
}

class SchedulerWindow : public testing::LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    SetSchedulerLog([this](const std::string& l) { log_.push_back(l); });
    ASSERT_TRUE(SchedulerSettings().SetNextRunTime("untouched"));
  }
  void TearDown() override {
    SetSchedulerLog({});
    LoopTest::TearDown();
  }
  static void AddRun(const std::string& date, const std::string& time, const std::string& name) {
    LogTable log;
    ASSERT_TRUE(log.AddNew());
    ASSERT_TRUE(log.SetText(LogField::Report, name));
    ASSERT_TRUE(log.SetText(LogField::EndingDate, date));
    ASSERT_TRUE(log.SetText(LogField::EndingTime, time));
    ASSERT_TRUE(log.Update()) << log.LastError();
  }
  bool LauncherStarted() const {
    for (const std::string& l : log_)
      if (l.find("KVServer.exe") != std::string::npos) return true;
    return false;
  }

  ui::TestHost host_;
  std::vector<std::string> log_;
};

TEST_F(SchedulerWindow, TheLoadListsEveryRunOfTheLogNewestFirst) {
  clock_.Set(At(2026, 3, 5, 9, 0, 0));
  AddRun("03/04/2026", "08:00:05", "old.ktw");
  AddRun("03/05/2026", "08:00:07", "new.ktw");
  FrmDorvan form({"", runners_.Factory()});
  host_.host.ExpectDialog(std::string(kSchedulerWindowTemplate))
      .Check([&](const ui::Dialog& d) {
        EXPECT_EQ(d.text(), kSchedulerWindowCaption);
        ASSERT_NE(form.loop(), nullptr);
        const CompletedList& c = form.loop()->completed();
        EXPECT_EQ(c.lines, (std::vector<std::string>{"03/05/2026 08:00:07 new.ktw",
                                                     "03/04/2026 08:00:05 old.ktw"}));
        EXPECT_EQ(c.selected, 0);
        EXPECT_EQ(form.loop()->completed_caption(), "Completed: 2");
        EXPECT_EQ(form.loop()->active_caption(), "Active on 03/05/2026:");
      })
      .Close();
  EXPECT_EQ(form.Run(), SchedulerEnd::Unloaded);
  EXPECT_EQ(form.loop(), nullptr);
  EXPECT_EQ(SchedulerSettings().NextRunTime(), "");
  EXPECT_TRUE(LauncherStarted());
}

// With a command word the window unloads itself once the day's last event has run, and the
// resident launcher is not started; closing it earlier leaves the next start time.
TEST_F(SchedulerWindow, ACommandWordEndsTheWindowWhenTheDayIsDone) {
  clock_.Set(At(2026, 3, 5, 8, 59, 58));
  AddEvent(DailyEvent("nine.ktw", "09:00"));
  FrmDorvan form({"StopNow", runners_.Factory()});
  host_.host.ExpectDialog(std::string(kSchedulerWindowTemplate)).Wait(5000);
  host_.host.ExpectMessageBox(std::string(kUnloadFailedCaption));
  EXPECT_EQ(form.Run(), SchedulerEnd::Unloaded);
  EXPECT_EQ(Launched(), (std::vector<std::string>{"09:00:00 nine.ktw"}));
  // A daily event is still pending, so NextRunTime is what NextTimeToRun wrote.
  EXPECT_EQ(SchedulerSettings().NextRunTime(), "");
  EXPECT_FALSE(LauncherStarted());

  FrmDorvan early({"UpdateNow", runners_.Factory()});
  clock_.Set(At(2026, 3, 6, 7, 0, 0));
  host_.host.ExpectDialog(std::string(kSchedulerWindowTemplate)).Tick(kLoopTimer).Close();
  EXPECT_EQ(early.Run(), SchedulerEnd::Unloaded);
  EXPECT_EQ(SchedulerSettings().NextRunTime(), "09:00:00");
  EXPECT_FALSE(LauncherStarted());
}

// The icon, the view settings and the restore from the icon, as the load leaves them and as
// the menus change them.
TEST_F(SchedulerWindow, TheIconAndTheViewSettingsFollowTheLoopAndTheMenus) {
  clock_.Set(At(2026, 3, 5, 7, 0, 0));
  AddEvent(DailyEvent("nine.ktw", "09:00"));
  ASSERT_TRUE(SchedulerSettings().SetSwitch(SchedulerSwitch::HideWhenMinimized, true));
  ASSERT_TRUE(SchedulerSettings().SetSwitch(SchedulerSwitch::ShowItemTooltips, false));
  FrmDorvan form({"", runners_.Factory()});
  ui::Host& host = host_.host;
  host_.host.ExpectDialog(std::string(kSchedulerWindowTemplate))
      .Check([&](const ui::Dialog& d) {
        EXPECT_FALSE(d.visible());
        EXPECT_EQ(d.window_state(), ui::WindowState::Minimized);
        EXPECT_TRUE(d.menu().IsChecked(kMnuOptionsHide));
        EXPECT_EQ(d.Child(kLstActive)->tooltip(), "");
        ASSERT_NE(host.FindNotifyIcon(d, kNotifyIconId), nullptr);
        EXPECT_EQ(host.FindNotifyIcon(d, kNotifyIconId)->tip, "Active Jobs for today: 1");
        EXPECT_EQ(ui::Items(d, kLstActive).size(), 1u);
      })
      .Do([&](ui::Dialog& d) {
        EXPECT_TRUE(d.ChooseMenu(kMnuViewTooltips));
        EXPECT_EQ(d.Child(kLstActive)->tooltip(), kActiveTip);
        // A double click on the icon restores the hidden window where the load centred it.
        const ui::Rect centred = d.rect();
        d.Move({0, 0, centred.cx, centred.cy});
        EXPECT_TRUE(host.NotifyIconEvent(d, kNotifyIconId, ui::WM_LBUTTONDBLCLK));
      })
      .Check([&](const ui::Dialog& d) {
        EXPECT_TRUE(d.visible());
        EXPECT_EQ(d.window_state(), ui::WindowState::Normal);
        EXPECT_NE(d.rect().x, 0);
      })
      .Do([&](ui::Dialog& d) { EXPECT_TRUE(d.ChooseMenu(kMnuFileExit)); });
  EXPECT_EQ(form.Run(), SchedulerEnd::Unloaded);
  EXPECT_EQ(SchedulerSettings().Switch(SchedulerSwitch::ShowItemTooltips), "1");
  EXPECT_TRUE(host.notify_icons().empty());
  EXPECT_EQ(SchedulerSettings().NextRunTime(), "09:00:00");
}

}  // namespace
}  // namespace ktw::scheduler
