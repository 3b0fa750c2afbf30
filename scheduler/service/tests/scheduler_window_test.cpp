// frmDorvan through the scripted host: the command words as a table, the completed list its
// load builds from the run log, and the unload's exit steps, with a fake runner on a manual
// clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "loop_fixture.h"
#include "platform/help.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "scheduler/common/common.h"
#include "scheduler/common/file_io.h"
#include "scheduler/service/event_properties.h"
#include "scheduler/service/run_log_dialogs.h"
#include "scheduler/service/scheduler_window.h"
#include "scheduler/store/log_table.h"
#include "scheduler/store/schedule_dialog.h"
#include "scheduler/store/scheduler_settings.h"
#include "scheduler/store/testing/log_rows.h"
#include "ui/month_calendar.h"
#include "ui/testing/scripted_gtest.h"

namespace ktw::scheduler {
namespace {

using testing::DailyEvent;

// The match is exact and case-sensitive. A leading or trailing space, an added word or quotes
// around the word turn "StopNow" into an ordinary command line, and both flags then stay false.
// "UpdateNow" sets commandWord alone, while "StopNow" sets stop as well.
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
  // The program name in argv[0] is dropped and the rest is joined with single spaces. The three
  // arguments give "StopNow x", which the table above lists as no command word, so an extra
  // argument cancels the word.
  const char* argv[] = {"kvbgsch", "StopNow", "x"};
  EXPECT_EQ(CommandLineOf(3, argv), "StopNow x");
  EXPECT_EQ(CommandLineOf(1, argv), "");
}

// Fixture for the window tests. It adds to LoopTest a scripted UI host and a captured scheduler
// log, which is how the tests see that another program was started.
class SchedulerWindow : public testing::LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    // The callback holds this fixture's address, so TearDown has to replace it before log_ is
    // destroyed.
    SetSchedulerLog([this](const std::string& l) { log_.push_back(l); });
    // A marker no unload would write. A test that later reads "" or a time from NextRunTime
    // therefore knows that the unload stored it, and not that the setting was empty from the
    // start.
    ASSERT_TRUE(SchedulerSettings().SetNextRunTime("untouched"));
  }
  void TearDown() override {
    // The callback is cleared before the base tears down, so nothing logged from there on reaches
    // this fixture.
    SetSchedulerLog({});
    LoopTest::TearDown();
  }
  // Takes date and time first, in the order a completed line shows them, and passes them to
  // AddLogRow, which wants the name first.
  static void AddRun(const std::string& date, const std::string& time, const std::string& name) {
    testing::AddLogRow(name, date, time);
  }
  // Goes by the log text and not by a process. log_ is not emptied between two windows of one
  // test, so a false answer covers both of them.
  bool LauncherStarted() const { return Logged("KVServer.exe"); }
  bool Logged(const std::string& what) const {
    for (const std::string& l : log_)
      if (l.find(what) != std::string::npos) return true;
    return false;
  }

  ui::TestHost host_;
  std::vector<std::string> log_;
};

TEST_F(SchedulerWindow, TheLoadListsEveryRunOfTheLogNewestFirst) {
  clock_.Set(At(2026, 3, 5, 9, 0, 0));
  // The older run is added first, so a list in insertion order would fail the newest-first check
  // below.
  AddRun("03/04/2026", "08:00:05", "old.ktw");
  AddRun("03/05/2026", "08:00:07", "new.ktw");
  // The first member is the command line, empty here for a plain start. The second supplies the
  // runners that stand in for real jobs.
  FrmDorvan form({"", runners_.Factory()});
  host_.host.ExpectDialog(std::string(kSchedulerWindowTemplate))
      .Check([&](const ui::Dialog& d) {
        EXPECT_EQ(d.text(), kSchedulerWindowCaption);
        // The loop exists while the window is open and is gone once Run returns, so its lists must
        // be read inside the script. A failed ASSERT here leaves just this lambda, not the test.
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
  // No event is stored, so there is no next start time and the unload replaces the "untouched"
  // marker with an empty text.
  EXPECT_EQ(SchedulerSettings().NextRunTime(), "");
  EXPECT_TRUE(LauncherStarted());
}

// With a command word the window unloads itself once the day's last event has run, and the
// resident launcher is not started; closing it earlier leaves the next start time.
TEST_F(SchedulerWindow, ACommandWordEndsTheWindowWhenTheDayIsDone) {
  // Two seconds before the event, so that the scripted wait carries the manual clock past 09:00:00
  // and the event runs while the window is open.
  clock_.Set(At(2026, 3, 5, 8, 59, 58));
  AddEvent(DailyEvent("nine.ktw", "09:00"));
  FrmDorvan form({"StopNow", runners_.Factory()});
  // The script has no Close: the window has to end by itself during the wait, or Run would not
  // finish as the test expects.
  host_.host.ExpectDialog(std::string(kSchedulerWindowTemplate)).Wait(5000);
  // The unload on this path raises this box, and Run still answers Unloaded afterwards.
  host_.host.ExpectMessageBox(std::string(kUnloadFailedCaption));
  EXPECT_EQ(form.Run(), SchedulerEnd::Unloaded);
  EXPECT_EQ(Launched(), (std::vector<std::string>{"09:00:00 nine.ktw"}));
  // A daily event is still pending, so NextRunTime is what NextTimeToRun wrote.
  EXPECT_EQ(SchedulerSettings().NextRunTime(), "");
  EXPECT_FALSE(LauncherStarted());

  FrmDorvan early({"UpdateNow", runners_.Factory()});
  // The clock moves to the next morning before Run, so the daily event is due again. At 07:00 it
  // is still two hours off, and closing now must store 09:00:00.
  clock_.Set(At(2026, 3, 6, 7, 0, 0));
  host_.host.ExpectDialog(std::string(kSchedulerWindowTemplate)).Tick(kLoopTimer).Close();
  EXPECT_EQ(early.Run(), SchedulerEnd::Unloaded);
  EXPECT_EQ(SchedulerSettings().NextRunTime(), "09:00:00");
  // Either command word keeps the launcher from being started, even when the window is closed by
  // hand before the day is done.
  EXPECT_FALSE(LauncherStarted());
}

// The icon, the view settings and the restore from the icon, as the load leaves them and as
// the menus change them.
TEST_F(SchedulerWindow, TheIconAndTheViewSettingsFollowTheLoopAndTheMenus) {
  // Two hours ahead of the event, so it stays in the active list throughout and gives the count of
  // 1 in the icon's tip.
  clock_.Set(At(2026, 3, 5, 7, 0, 0));
  AddEvent(DailyEvent("nine.ktw", "09:00"));
  // Both switches are stored before the form runs because the load is what reads them. Tooltips
  // are switched off so that the menu command has a visible effect to check.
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
        // Asserted, not expected, because the next line follows the pointer.
        ASSERT_NE(host.FindNotifyIcon(d, kNotifyIconId), nullptr);
        EXPECT_EQ(host.FindNotifyIcon(d, kNotifyIconId)->tip, "Active Jobs for today: 1");
        EXPECT_EQ(ui::Items(d, kLstActive).size(), 1u);
      })
      .Do([&](ui::Dialog& d) {
        EXPECT_TRUE(d.ChooseMenu(kMnuViewTooltips));
        EXPECT_EQ(d.Child(kLstActive)->tooltip(), kActiveTip);
        // A double click on the icon restores the hidden window where the load centred it.
        const ui::Rect centred = d.rect();
        // Moved to the corner with its size kept, so that a restore that merely showed the window
        // would leave x at 0 and fail the check below.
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
  // The menu command wrote the setting through: it was stored as off before the load and reads "1"
  // after the unload.
  EXPECT_EQ(SchedulerSettings().Switch(SchedulerSwitch::ShowItemTooltips), "1");
  // The unload takes the icon away with the window.
  EXPECT_TRUE(host.notify_icons().empty());
  EXPECT_EQ(SchedulerSettings().NextRunTime(), "09:00:00");
}

// Without the status bar the window is shorter by the bar's height, and View > Status Bar
// gives both back.
TEST_F(SchedulerWindow, TheStatusBarSettingTakesTheBarsHeightFromTheWindow) {
  // These two outlive the first form, because the second one is measured against the size the
  // first had with its bar.
  ui::Rect withBar;
  int barHeight = 0;
  {
    // The first form is destroyed at the end of this block, so the second starts from the stored
    // setting alone.
    FrmDorvan form({"", runners_.Factory()});
    host_.host.ExpectDialog(std::string(kSchedulerWindowTemplate))
        .Check([&](const ui::Dialog& d) {
          withBar = d.rect();
          barHeight = d.Child(kStatusBar)->rect().cy;
          EXPECT_TRUE(d.Child(kStatusBar)->visible());
        })
        .Do([](ui::Dialog& d) { EXPECT_TRUE(d.ChooseMenu(kMnuViewStatus)); })
        .Check([&](const ui::Dialog& d) {
          EXPECT_FALSE(d.Child(kStatusBar)->visible());
          // The whole window shrinks by the bar's height. With a height of 400 and a bar of 20,
          // for example, it becomes 380, and the area above the bar keeps its size.
          EXPECT_EQ(d.rect().cy, withBar.cy - barHeight);
        })
        .Close();
    form.Run();
  }
  // With a bar height of 0 the size checks would hold without any change in the window, so the
  // test stops here in that case.
  ASSERT_GT(barHeight, 0);
  EXPECT_EQ(SchedulerSettings().Switch(SchedulerSwitch::ShowStatusBar), "0");
  FrmDorvan form({"", runners_.Factory()});
  host_.host.ExpectDialog(std::string(kSchedulerWindowTemplate))
      .Check([&](const ui::Dialog& d) {
        EXPECT_FALSE(d.menu().IsChecked(kMnuViewStatus));
        EXPECT_FALSE(d.Child(kStatusBar)->visible());
        // The second load finds the setting off and has to subtract the height itself, with no
        // menu command involved.
        EXPECT_EQ(d.rect().cy, withBar.cy - barHeight);
      })
      .Do([](ui::Dialog& d) { EXPECT_TRUE(d.ChooseMenu(kMnuViewStatus)); })
      .Check([&](const ui::Dialog& d) {
        EXPECT_TRUE(d.Child(kStatusBar)->visible());
        EXPECT_EQ(d.rect().cy, withBar.cy);
      })
      .Close();
  form.Run();
  EXPECT_EQ(SchedulerSettings().Switch(SchedulerSwitch::ShowStatusBar), "1");
}

// A click on a column header sorts by it; the same column again turns the order round, and a
// new column keeps the order it finds.
TEST_F(SchedulerWindow, ColumnClicksSortTheEventsAsTheHeaderWasClicked) {
  clock_.Set(At(2026, 3, 5, 7, 0, 0));
  // The descriptions are given in an order unlike that of the names: apple is b, mango is c and
  // zebra is a. Sorting by either column therefore yields a different list.
  SchRecord a = DailyEvent("a.ktw"), b = DailyEvent("b.ktw"), c = DailyEvent("c.ktw");
  a.Description = "zebra";
  b.Description = "apple";
  c.Description = "mango";
  for (const SchRecord& r : {a, b, c}) AddEvent(r);
  FrmDorvan form({"", runners_.Factory()});
  // Reads the first cell of each row as it is shown, so the checks follow the list on screen and
  // not the order in the store.
  const auto names = [](const ui::Dialog& d) {
    std::vector<std::string> out;
    for (const ui::ListViewRow& r : d.Child(kListSchedItemsView)->rows()) out.push_back(r.cells[0]);
    return out;
  };
  // Returns a script step for the given column. The column is captured by value because the step
  // runs later, when the call that made it has ended.
  const auto click = [](int column) {
    return [column](ui::Dialog& d) {
      d.Notify({kListSchedItemsView, ui::LVN_COLUMNCLICK, column});
    };
  };
  using Names = std::vector<std::string>;
  host_.host.ExpectDialog(std::string(kSchedulerWindowTemplate))
      .Check([&](const ui::Dialog& d) {
        // The load leaves the list in rising order of name, which is the state the first click
        // starts from.
        EXPECT_EQ(names(d), (Names{"a.ktw", "b.ktw", "c.ktw"}));
      })
      .Do(click(kSortByDescription))
      .Check([&](const ui::Dialog& d) {
        // A new column, so the rising order is kept: apple, mango, zebra.
        EXPECT_EQ(names(d), (Names{"b.ktw", "c.ktw", "a.ktw"}));
      })
      .Do(click(kSortByDescription))
      .Check([&](const ui::Dialog& d) {
        // The same column again, so the order turns round: zebra, mango, apple.
        EXPECT_EQ(names(d), (Names{"a.ktw", "c.ktw", "b.ktw"}));
      })
      .Do(click(kSortByName))
      .Check([&](const ui::Dialog& d) {
        // Back to the name column, which counts as new. The falling order left by the last click
        // is kept, giving c, b, a where a reset to rising would give a, b, c.
        EXPECT_EQ(names(d), (Names{"c.ktw", "b.ktw", "a.ktw"}));
      })
      .Close();
  form.Run();
}

// Help > Contents asks the help service for the file of this edition (the search itself is
// scheduler/common's); Help > About of edition 1 is the program's own box.
TEST_F(SchedulerWindow, HelpContentsOpensTheEditionsFileAndAboutShowsABox) {
  const std::string expected = FindHelpFile(GetAppType());
  // The help calls are recorded outside the fixture, so earlier ones are cleared for the count of
  // one below to mean this menu command.
  platform::ClearHelpCalls();
  FrmDorvan form({"", runners_.Factory()});
  host_.host.ExpectDialog(std::string(kSchedulerWindowTemplate))
      .Do([](ui::Dialog& d) { EXPECT_TRUE(d.ChooseMenu(kMenuContents)); })
      .Close();
  form.Run();
  // Checked with ASSERT because the lines below index the first call.
  ASSERT_EQ(platform::HelpCalls().size(), 1u);
  EXPECT_EQ(platform::HelpCalls()[0].file, expected);
  EXPECT_EQ(platform::HelpCalls()[0].command, platform::HELP_CONTENTS);

  // About runs in a window of its own, since the first form has already been closed.
  FrmDorvan again({"", runners_.Factory()});
  host_.host.ExpectDialog(std::string(kSchedulerWindowTemplate))
      .Do([](ui::Dialog& d) { EXPECT_TRUE(d.ChooseMenu(kMnuHelpAbout)); })
      .Close();
  // Without the runtime library the edition is 1; with it, the optional library is absent.
  if (GetAppType() == 1)
    host_.host.ExpectMessageBox("About KVBGSch").CheckBox([](const ui::MessageBoxCall& c) {
      EXPECT_EQ(c.text, AboutText(kBackgroundSchedulerName, kBackgroundSchedulerAbout));
    });
  again.Run();
}

// View Log shows the selected line's row, read-only; a row deleted meanwhile shows nothing.
TEST_F(SchedulerWindow, ViewLogShowsTheSelectedRunAndNothingForADeletedRow) {
  clock_.Set(At(2026, 3, 5, 9, 0, 0));
  AddRun("03/04/2026", "08:00:05", "old.ktw");
  AddRun("03/05/2026", "08:00:07", "new.ktw");
  FrmDorvan form({"", runners_.Factory()});
  // The list is newest first, so index 1 is old.ktw. Its row is deleted by SQL behind the window's
  // back, and the double click then asks for the same line again.
  host_.host.ExpectDialog(std::string(kSchedulerWindowTemplate))
      .Select(kLstCompleted, 1)
      .Do([](ui::Dialog& d) { EXPECT_TRUE(d.ChooseMenu(kMnuViewLog)); })
      .Do([this](ui::Dialog&) { Sql("DELETE FROM runlog WHERE report = 'old.ktw'"); })
      .DoubleClick(kLstCompleted, 1)
      .Close();
  // Scripted once for two requests. The first, from the menu, uses it up, and the double click
  // after the delete must open nothing.
  host_.host.ExpectDialog(std::string(kShowLogTemplate))
      .Check([](const ui::Dialog& d) {
        EXPECT_EQ(d.Child(kShowLogReport)->text(), "old.ktw");
        EXPECT_EQ(d.Child(kShowLogEndingDate)->text(), "03/04/2026");
        EXPECT_EQ(d.Child(kShowLogEndingTime)->text(), "08:00:05");
      })
      .Click(ui::IDOK);
  form.Run();
}

// A store that fails under View Log is reported; a row that is only gone is not.
TEST_F(SchedulerWindow, ViewLogReportsAStoreThatFails) {
  clock_.Set(At(2026, 3, 5, 9, 0, 0));
  AddRun("03/04/2026", "08:00:05", "old.ktw");
  FrmDorvan form({"", runners_.Factory()});
  // The added column changes the table's shape, which makes reading the log fail while View Log
  // runs. It is dropped again before Close, so the unload meets the table as it was.
  host_.host.ExpectDialog(std::string(kSchedulerWindowTemplate))
      .Do([this](ui::Dialog&) { Sql("ALTER TABLE runlog ADD COLUMN extra TEXT"); })
      .Do([](ui::Dialog& d) { EXPECT_TRUE(d.ChooseMenu(kMnuViewLog)); })
      .Do([this](ui::Dialog&) { Sql("ALTER TABLE runlog DROP COLUMN extra"); })
      .Close();
  host_.host.ExpectMessageBox(ProgramTitle()).CheckBox([](const ui::MessageBoxCall& box) {
    // The box must name both the procedure that failed and the table concerned, since those are
    // what a user can pass on.
    EXPECT_NE(box.text.find("Error occured in: frmDorvan->mnuViewLog_Click"), std::string::npos)
        << box.text;
    EXPECT_NE(box.text.find("runlog"), std::string::npos) << box.text;
  });
  form.Run();
}

// File > Delete Log Table: the window is disabled while "Delete Log Entries" is open beside it,
// and shows the shorter list and its count once the dialog unloads.
TEST_F(SchedulerWindow, DeleteLogTableRunsBesideTheDisabledWindow) {
  clock_.Set(At(2026, 3, 5, 7, 0, 0));
  AddEvent(DailyEvent("nine.ktw", "09:00"));
  AddRun("03/03/2026", "08:00:05", "old.ktw");
  AddRun("03/04/2026", "08:00:07", "mid.ktw");
  AddRun("03/05/2026", "06:00:00", "new.ktw");
  // Stored before the load so that the test can see the dialog take over the window's topmost
  // state. Otherwise it could open behind its disabled owner.
  ASSERT_TRUE(SchedulerSettings().SetSwitch(SchedulerSwitch::AlwaysOnTop, true));
  FrmDorvan form({"", runners_.Factory()});
  // A step used three times below. It returns with the dialog still open, so the script of the
  // main window goes on beside it.
  const auto deleteLogTable = [&](ui::Dialog& d) {
    EXPECT_TRUE(d.ChooseMenu(kMnuFileDelete));
    ASSERT_NE(form.log_del(), nullptr);
    EXPECT_FALSE(d.enabled());
    EXPECT_TRUE(form.log_del()->dialog()->topmost());
  };
  // Three rounds: the first deletes one day, the second deletes everything, and the third leaves
  // the dialog open. The list and caption are checked after a loop tick, and log_del is released
  // by the clock tick that follows, not at once.
  host_.host.ExpectDialog(std::string(kSchedulerWindowTemplate))
      .Do(deleteLogTable)
      // The loop lets the pending input reach the dialog when it ticks.
      .Tick(kLoopTimer)
      .Check([&](const ui::Dialog& d) {
        EXPECT_TRUE(d.enabled());
        EXPECT_EQ(ui::Items(d, kLstCompleted),
                  (std::vector<std::string>{"03/05/2026 06:00:00 new.ktw",
                                            "03/03/2026 08:00:05 old.ktw"}));
        EXPECT_EQ(d.Child(kLblCompleted)->text(), "Completed: 2");
      })
      .Tick(kClockTimer)
      .Check([&](const ui::Dialog&) { EXPECT_EQ(form.log_del(), nullptr); })
      .Do(deleteLogTable)
      .Tick(kLoopTimer)
      .Check([&](const ui::Dialog& d) {
        EXPECT_TRUE(d.enabled());
        EXPECT_TRUE(ui::Items(d, kLstCompleted).empty());
        EXPECT_EQ(d.Child(kLblCompleted)->text(), "Completed: 0");
      })
      // Left open when the window closes, it goes with it.
      .Do(deleteLogTable)
      .Close();
  // The two AtPump scripts serve the first two openings in turn. The third opening has none, so
  // that dialog stays up until the window closes.
  host_.host.AtPump(std::string(kLogDelTemplate))
      .Do([](ui::Dialog& d) {
        // Both ends of the range are the same day. The range includes its ends, so of the runs on
        // 3, 4 and 5 March just mid.ktw goes and two lines remain.
        ui::ClickCalendarDate(d, kSSMonthFrom, {2026, 3, 4});
        ui::ClickCalendarDate(d, kSSMonthTo, {2026, 3, 4});
      })
      .Click(ui::IDOK);
  host_.host.AtPump(std::string(kLogDelTemplate)).Click(kCmdDeleteAll);
  EXPECT_EQ(form.Run(), SchedulerEnd::Unloaded);
  EXPECT_EQ(SchedulerSettings().NextRunTime(), "09:00:00");
  // A fresh table object looks at the store itself, so the test does not rest on the window's list
  // alone. AtEnd answers 1 because no row is left.
  LogTable log;
  EXPECT_EQ(log.AtEnd(), 1);
}

TEST_F(SchedulerWindow, PreferencesOpensTheStoresDialogOnTopAsTheWindowIs) {
  ASSERT_TRUE(SchedulerSettings().SetSwitch(SchedulerSwitch::AlwaysOnTop, true));
  FrmDorvan form({"", runners_.Factory()});
  host_.host.ExpectDialog(std::string(kSchedulerWindowTemplate))
      .Do([](ui::Dialog& d) { EXPECT_TRUE(d.ChooseMenu(kMnuViewPrefs)); })
      .Close();
  // The list index counts from 0 and the stored month from 1, so selecting index 3 must be saved
  // as month 4.
  host_.host.ExpectDialog(kPreferencesTemplate)
      .Check([](const ui::Dialog& d) { EXPECT_EQ(d.GetProp("TopMost"), 1); })
      .Select(preferences_ids::kFiscalStartMonth, 3)
      .Click(ui::IDOK);
  form.Run();
  EXPECT_EQ(SchedulerPreferences().FiscalStartMonth(), 4);
}

// Minimizing hides the window to the icon only with "Hide When Minimized" on; the icon's
// double click restores a hidden window where the load put it, and does nothing to a shown one.
TEST_F(SchedulerWindow, MinimizingHidesToTheIconWhenAskedAndTheIconRestores) {
  clock_.Set(At(2026, 3, 5, 7, 0, 0));
  FrmDorvan form({"", runners_.Factory()});
  ui::Host& host = host_.host;
  ui::Rect centred;
  // Sets the state directly, as a user's minimize would, without going through a menu.
  const auto minimize = [](ui::Dialog& d) { d.SetWindowState(ui::WindowState::Minimized); };
  const auto doubleClickIcon = [&](ui::Dialog& d) {
    // The icon accepts the double click in either state. Whether the window moves is checked apart
    // from this answer.
    EXPECT_TRUE(host.NotifyIconEvent(d, kNotifyIconId, ui::WM_LBUTTONDBLCLK));
  };
  host_.host
      .ExpectDialog(std::string(kSchedulerWindowTemplate))
      // Hide When Minimized is off: the load minimizes the window and leaves it shown.
      .Check([&](const ui::Dialog& d) {
        EXPECT_TRUE(d.visible());
        EXPECT_EQ(d.window_state(), ui::WindowState::Minimized);
        EXPECT_FALSE(d.menu().IsChecked(kMnuOptionsHide));
      })
      .Do([&](ui::Dialog& d) {
        // Taken before any move, so it is the place the load chose. The window is made Normal
        // first because it was loaded minimized, and the minimize after it needs a state to change
        // from.
        centred = d.rect();
        d.SetWindowState(ui::WindowState::Normal);
        minimize(d);
      })
      .Check([&](const ui::Dialog& d) {
        EXPECT_TRUE(d.visible());
        EXPECT_EQ(d.window_state(), ui::WindowState::Minimized);
      })
      .Do([](ui::Dialog& d) { EXPECT_TRUE(d.ChooseMenu(kMnuOptionsHide)); })
      .Do([&](ui::Dialog& d) {
        // Turning the option on does not end the minimized state, so the window is brought back by
        // hand. It is then shown in the corner, where a double click must leave it.
        d.SetWindowState(ui::WindowState::Normal);
        EXPECT_FALSE(form.hidden());
        d.Move({0, 0, centred.cx, centred.cy});
        doubleClickIcon(d);
      })
      .Check(
          [&](const ui::Dialog& d) { EXPECT_EQ(d.rect().x, 0) << "a shown window is not moved"; })
      .Do(minimize)
      .Check([&](const ui::Dialog& d) {
        EXPECT_FALSE(d.visible());
        EXPECT_TRUE(form.hidden());
      })
      .Do(doubleClickIcon)
      .Check([&](const ui::Dialog& d) {
        EXPECT_TRUE(d.visible());
        EXPECT_EQ(d.window_state(), ui::WindowState::Normal);
        // The window was last in the corner, so returning to this rectangle shows that a restore
        // from hiding uses the load's position and not the latest one.
        EXPECT_EQ(d.rect(), centred);
        EXPECT_FALSE(form.hidden());
      })
      .Close();
  form.Run();
  EXPECT_EQ(SchedulerSettings().Switch(SchedulerSwitch::HideWhenMinimized), "1");
}

// The icon's right click offers the hidden popup at the window; each item does what its menu
// command does.
TEST_F(SchedulerWindow, TheIconsPopupRestoresStartsTheEditorAndExits) {
  clock_.Set(At(2026, 3, 5, 7, 0, 0));
  ASSERT_TRUE(SchedulerSettings().SetSwitch(SchedulerSwitch::HideWhenMinimized, true));
  FrmDorvan form({"", runners_.Factory()});
  ui::Host& host = host_.host;
  const auto rightClickIcon = [&](ui::Dialog& d) {
    EXPECT_TRUE(host.NotifyIconEvent(d, kNotifyIconId, ui::WM_RBUTTONUP));
  };
  // Starts outside any expected position. The popup step fills it in, and the later check compares
  // it with the window's corner, so a popup that never opened would be noticed.
  ui::Point at{-1, -1};
  // Four right clicks meet the four popup scripts below in the same order: Restore, Start,
  // nothing, Close. There is no Close step here because the last popup choice has to end the
  // window.
  host_.host.ExpectDialog(std::string(kSchedulerWindowTemplate))
      .Check([](const ui::Dialog& d) { EXPECT_FALSE(d.visible()); })
      .Do(rightClickIcon)
      .Check([&](const ui::Dialog& d) {
        EXPECT_TRUE(d.visible());
        EXPECT_EQ(d.window_state(), ui::WindowState::Normal);
        EXPECT_EQ(at.x, d.rect().x);
        EXPECT_EQ(at.y, d.rect().y);
      })
      .Do(rightClickIcon)
      .Check([&](const ui::Dialog&) { EXPECT_TRUE(Logged("KVSched.exe")); })
      .Do(rightClickIcon)  // a click beside the menu chooses nothing
      .Do(rightClickIcon);
  host_.host.ExpectPopupMenu()
      .CheckPopup([&](const ui::Menu& popup, ui::Point p) {
        at = p;
        EXPECT_TRUE(popup.CanChoose(kMnuPopupRestore));
        EXPECT_TRUE(popup.CanChoose(kMnuPopupClose));
        EXPECT_TRUE(popup.CanChoose(kMnuPopupStart));
        EXPECT_EQ(popup.Find(kMnuPopupRestore)->caption, "&Restore Background Scheduler");
      })
      .Choose(kMnuPopupRestore);
  host_.host.ExpectPopupMenu().Choose(kMnuPopupStart);
  // Without a Choose the popup is dismissed, and the window must stay open for the fourth click.
  host_.host.ExpectPopupMenu();
  host_.host.ExpectPopupMenu().Choose(kMnuPopupClose);
  EXPECT_EQ(form.Run(), SchedulerEnd::Unloaded);
  EXPECT_TRUE(LauncherStarted());
}

// Codes between the known ones, such as 8 and 11, give "Unknown" just as those beyond the ends do,
// so a lookup must not assume an unbroken range.
TEST(EventProperties, TheOutputTypeNamesEveryDestinationTheEditorOffers) {
  const struct {
    int code;
    const char* text;
  } cases[] = {{0, "Saved"},
               {1, "Window"},
               {3, "Text File"},
               {7, "RTF File"},
               {8, "Unknown"},
               {11, "Unknown"},
               {12, "ActiveX Viewer File"},
               {13, "HTML File"},
               {-1, "Unknown"},
               {14, "Unknown"}};
  for (const auto& c : cases) EXPECT_EQ(OutputTypeText(c.code), c.text) << c.code;
}

// A double click on an event shows its properties: a report event its output, a program
// event its command line.
TEST_F(SchedulerWindow, ADoubleClickOnAnEventShowsItsProperties) {
  clock_.Set(At(2026, 3, 5, 7, 0, 0));
  // DailyEvent fills in the rest of the record, including the folder and the 08:00 start that the
  // dialog is later seen to show.
  SchRecord report = DailyEvent("a.ktw");
  report.OutputDest = "13";
  report.OutputFile = "/out/a.html";
  SchRecord program = DailyEvent("b.sh");
  program.EventType = "1";
  program.CmdLine = "-v now";
  AddEvent(report);
  AddEvent(program);
  FrmDorvan form({"", runners_.Factory()});
  // The item is a row index in the list. Rows 0 and 1 are a.ktw and b.sh, which is also the order
  // of the two dialog scripts below.
  const auto dblclick = [](int item) {
    return [item](ui::Dialog& d) { d.Notify({kListSchedItemsView, ui::NM_DBLCLK, item}); };
  };
  host_.host.ExpectDialog(std::string(kSchedulerWindowTemplate))
      .Do(dblclick(0))
      .Do(dblclick(1))
      .Close();
  host_.host.ExpectDialog(std::string(kPropertiesTemplate))
      .Check([](const ui::Dialog& d) {
        EXPECT_EQ(d.text(), "Properties - a.ktw");
        EXPECT_EQ(d.Child(kLblEvent)->text(), "C:\\reports\\a.ktw");
        EXPECT_EQ(d.Child(kLblOutputType)->text(), "HTML File");
        EXPECT_EQ(d.Child(kLblOutFilename)->text(), "/out/a.html");
        EXPECT_EQ(d.Child(kLblST)->text(), "08:00");
        // The two frames exclude each other: the event's type decides which is visible, and the
        // second dialog checks the opposite pair.
        EXPECT_TRUE(d.Child(kFraReportEvent)->visible());
        EXPECT_FALSE(d.Child(kFraSystemEvent)->visible());
      })
      .Click(kCmdPropOK);
  host_.host.ExpectDialog(std::string(kPropertiesTemplate))
      .Check([](const ui::Dialog& d) {
        EXPECT_EQ(d.Child(kLblCmdLine)->text(), "-v now");
        EXPECT_FALSE(d.Child(kFraReportEvent)->visible());
        EXPECT_TRUE(d.Child(kFraSystemEvent)->visible());
      })
      .Click(kCmdPropOK);
  form.Run();
}

}  // namespace
}  // namespace ktw::scheduler
