/*
 * Drives the schedule and preferences dialogs through a scripted UI host and checks what they
 * write back. A test first queues the expected dialog with its checks and clicks on a TestHost,
 * then calls Show or ShowDialog, which plays that script and reports whether the input was
 * accepted. A schedule travels in the string fields of ScheduleDialog, mostly masks of '0' and '1'
 * that the dialog reads on opening and rewrites on OK, with Des giving the matching sentence. The
 * preferences tests use the StoreTest fixture because the fiscal month is kept in the store.
 */
#include "scheduler/store/schedule_dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "scheduler/store/testing/store_test.h"
#include "ui/month_calendar.h"
#include "ui/testing/scripted_gtest.h"

namespace ktw::scheduler {
namespace {

using namespace schedule_ids;
using testing::StoreTest;

// One flag per character: position 1 is the last day or last weekday, and positions 2 to 32 are
// the 1st to the 31st, so date n sits at n + 1. Weekday ordinals share these positions, with the
// 3rd at position 4.
const std::string kNoOrd(32, '0');

// The event's schedule as the editor hands it over: today's default with exclusion off and
// Sunday and Saturday preset, and a start time without its leading zero.
ScheduleDialog DefaultDialog() {
  ScheduleDialog d;
  d.Freq = "O";
  d.SD = "1/2/24";
  d.ST = "9:05";
  d.UFY = "0";
  // The first character is a mode, not a day: '1' means that monthly dates are picked by number.
  // Sunday to Saturday follow at indexes 1 to 7.
  d.Days = "00000000";
  // Same day layout as Days, but here the first character switches the exclusion on, so the preset
  // weekend has no effect until the mask becomes "11000001".
  d.ExDays = "01000001";
  d.Ord = kNoOrd;
  return d;
}

// Positions count from 1 and must stay within 1 to 32, since each is used as index p - 1 without a
// check. Ord({1, 4}) sets the first and the fourth character.
std::string Ord(std::initializer_list<int> positions) {
  std::string o = kNoOrd;
  for (int p : positions) o[p - 1] = '1';
  return o;
}

TEST(ScheduleDialogTest, WritesTheMasksAndTheSentenceOfEveryFrequency) {
  struct Case {
    const char* what;
    // Control ids in clicking order. The frequency comes first because it decides which of the
    // other controls are enabled.
    std::vector<int> clicks;
    std::string freq, ufy, days, exDays, ord, des;
  };
  // The defaults go in as 9:05 and 1/2/24, so this ending also shows that both are padded and the
  // year is widened.
  const std::string from = " at 09:05, beginning 01/02/2024.";
  const Case cases[] = {
      {"once",
       {kOnce},
       "O",
       "0",
       "00000000",
       "01000001",
       kNoOrd,
       "Run once on 01/02/2024 at 09:05."},
      {"daily, all days",
       {kDaily},
       "D",
       "0",
       "00000000",
       "01000001",
       kNoOrd,
       "Run every day" + from},
      {"daily, weekends excluded",
       {kDaily, kExclude},
       "D",
       "0",
       "00000000",
       "11000001",
       kNoOrd,
       "Run every day except Sun and Sat" + from},
      {"weekly",
       {kWeekly, kFirstDay + 1, kFirstDay + 3},
       "W",
       "0",
       "00101000",
       "01000001",
       kNoOrd,
       "Run every Mon and Wed" + from},
      {"weekly, no day",
       {kWeekly},
       "W",
       "0",
       "00000000",
       "01000001",
       kNoOrd,
       "Never run: no day of the week is chosen."},
      {"semimonthly, 1st and 15th, shifted later",
       {kSemimonthly, kExclude},
       "S",
       "0",
       "00000000",
       "11000001",
       kNoOrd,
       "Run on the 1st and the 15th of every month, moved to the nearest later day of the "
       "month that is not Sun or Sat" +
           from},
      {"semimonthly, 15th and last",
       {kSemimonthly, kLast},
       "S",
       "0",
       "00000000",
       "01000001",
       Ord({1}),
       "Run on the 15th and the last day of every month" + from},
      {"monthly dates with the mended 2 to 31",
       {kMonthly, kSpecificDates, kFirstDate, kFirstDate + 14, kFirstDate + 30, kLast, kExclude},
       "M",
       "0",
       "10000000",
       "11000001",
       Ord({1, 2, 16, 32}),
       "Run on the 1st, 15th, 31st and last day of every month, each moved to the nearest "
       "later day that is not Sun or Sat (earlier when the month has none left; the last day "
       "moves earlier); a date a month does not have is skipped" +
           from},
      {"monthly weekdays",
       {kMonthly, kFirstOrdinal, kFirstOrdinal + 2, kLast, kFirstDay + 5},
       "M",
       "0",
       "00000010",
       "01000001",
       Ord({1, 2, 4}),
       "Run on the 1st, 3rd and last Fri of every month" + from},
      {"quarterly, fiscal, first and last day",
       {kQuarterly, kFiscalYear, kFirstDate, kLast},
       "Q",
       "1",
       "00000000",
       "01000001",
       Ord({1, 2}),
       "Run on the first day and the last day of every fiscal quarter" + from},
      {"annually, last day shifted earlier",
       {kAnnually, kLast, kExclude},
       "A",
       "0",
       "00000000",
       "11000001",
       Ord({1}),
       "Run on the last day, moved to the nearest earlier day of the month that is not Sun or "
       "Sat, of every calendar year" +
           from},
      {"annually, nothing chosen",
       {kAnnually},
       "A",
       "0",
       "00000000",
       "01000001",
       kNoOrd,
       "Never run: neither the first nor the last day is chosen."},
  };
  for (const auto& c : cases) {
    ui::TestHost t;
    // The host plays the script inside Show, so it has to be queued beforehand. The lambda may
    // hold c by reference because Show returns within the same pass of the loop.
    t.host.ExpectDialog(kScheduleTemplate)
        .Do([&](ui::Dialog& d) {
          for (int id : c.clicks) d.Click(id);
        })
        .Click(ui::IDOK);
    ScheduleDialog dlg = DefaultDialog();
    // Cases with nothing chosen are accepted too: OK still closes the dialog, and the sentence is
    // what says that the event never runs.
    ASSERT_NE(dlg.Show(), 0) << c.what;
    EXPECT_EQ(dlg.Freq, c.freq) << c.what;
    EXPECT_EQ(dlg.SD, "01/02/2024") << c.what;
    EXPECT_EQ(dlg.ST, "09:05") << c.what;
    EXPECT_EQ(dlg.UFY, c.ufy) << c.what;
    EXPECT_EQ(dlg.Days, c.days) << c.what;
    EXPECT_EQ(dlg.ExDays, c.exDays) << c.what;
    EXPECT_EQ(dlg.Ord, c.ord) << c.what;
    EXPECT_EQ(dlg.Des(), c.des) << c.what;
  }
}

// The given schedule is monthly by dates, since Days starts with '1', and Ord position 32 is the
// 31st. That date is therefore checked and enabled, while the weekday, ordinal and fiscal year
// controls are disabled.
TEST(ScheduleDialogTest, ShowsTheScheduleItWasGivenAndOnlyTheControlsItsRuleReads) {
  ui::TestHost t;
  t.host.ExpectDialog(kScheduleTemplate)
      .Check([](const ui::Dialog& d) {
        EXPECT_EQ(d.Child(kMonthly)->check(), 1);
        EXPECT_EQ(d.Child(kOnce)->check(), 0);
        EXPECT_EQ(ui::GetCalendarDate(*d.Child(kStartDate)), (ui::CalendarDate{2024, 2, 29}));
        EXPECT_EQ(d.Child(kStartTime)->text(), "23:59");
        EXPECT_EQ(d.Child(kFirstDate + 30)->check(), 1);
        EXPECT_TRUE(d.Child(kFirstDate + 30)->enabled());
        EXPECT_FALSE(d.Child(kFirstOrdinal)->enabled());
        EXPECT_FALSE(d.Child(kFirstDay)->enabled());
        EXPECT_FALSE(d.Child(kFiscalYear)->enabled());
        EXPECT_EQ(d.Child(kUsername)->text(), "sa");
        EXPECT_EQ(d.Child(kPassword)->text(), "pw");
        EXPECT_NE(d.Child(kPassword)->style() & ui::ES_PASSWORD, 0u) << "the password is masked";
      })
      .Do([](ui::Dialog& d) {
        d.Click(kOnce);
        d.Click(kFirstDay);  // disabled for a once event: nothing happens
        ui::ClickCalendarDate(d, kStartDate, {2024, 3, 1});
        d.Type(kPassword, "new");
      })
      .Click(ui::IDOK);
  ScheduleDialog dlg;
  dlg.Freq = "M";
  dlg.SD = "02/29/2024";
  dlg.ST = "23:59";
  dlg.Days = "1";  // short masks read as clear
  dlg.Ord = Ord({32});
  dlg.Username = "sa";
  dlg.Password = "pw";
  ASSERT_NE(dlg.Show(), 0);
  EXPECT_EQ(dlg.Freq, "O");
  EXPECT_EQ(dlg.SD, "03/01/2024");
  // The one-character mask comes back at its full eight characters. Its mode flag and the 31st in
  // Ord survive the change to a once event, whose sentence ignores them. Index 1 is still '0'
  // because the click on Sunday did nothing.
  EXPECT_EQ(dlg.Days, "10000000");
  EXPECT_EQ(dlg.Ord, Ord({32}));
  EXPECT_EQ(dlg.Username, "sa");
  EXPECT_EQ(dlg.Password, "new");
  EXPECT_EQ(dlg.Des(), "Run once on 03/01/2024 at 23:59.");
}

TEST(ScheduleDialogTest, CancelChangesNothingAndABadTimeKeepsTheDialogOpen) {
  ui::TestHost t;
  t.host.ExpectDialog(kScheduleTemplate).Click(kDaily).Click(ui::IDCANCEL);
  ScheduleDialog dlg = DefaultDialog();
  EXPECT_EQ(dlg.Show(), 0);
  EXPECT_EQ(dlg.Freq, "O");
  // Still without its leading zero: padding is part of accepting the input, so Cancel leaves even
  // the spelling of a field alone.
  EXPECT_EQ(dlg.ST, "9:05");
  EXPECT_EQ(dlg.Des(), "");

  // An hour past 23, a missing minute part, a minute past 59, letters and an empty text are each
  // refused.
  for (const char* bad : {"25:00", "9", "09:60", "ab:cd", ""}) {
    ui::TestHost host;
    host.host.ExpectDialog(kScheduleTemplate)
        .Type(kStartTime, bad)
        .Click(ui::IDOK)
        .Check([](const ui::Dialog& d) { EXPECT_FALSE(d.ended()); })
        .Type(kStartTime, "7:30")
        .Click(ui::IDOK);
    // This box answers the first OK. The second OK, with 7:30 typed in, ends the dialog.
    host.host.ExpectMessageBox("Schedule").Answer(ui::IDOK);
    ScheduleDialog again = DefaultDialog();
    ASSERT_NE(again.Show(), 0) << bad;
    EXPECT_EQ(again.ST, "07:30") << bad;
  }
}

TEST(ScheduleChoiceTest, OrdinalTexts) {
  // 11, 12 and 13 take "th" in spite of their last digit, while 21, 22, 23 and 31 follow theirs.
  const std::pair<int, const char*> cases[] = {
      {1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},   {11, "11th"}, {12, "12th"},
      {13, "13th"}, {21, "21st"}, {22, "22nd"}, {23, "23rd"}, {31, "31st"}};
  for (const auto& [n, text] : cases) EXPECT_EQ(OrdinalText(n), text);
}

TEST_F(StoreTest, PreferencesKeepTheFiscalStartMonth) {
  SchedulerPreferences prefs;
  EXPECT_EQ(prefs.FiscalStartMonth(), 1);
  {
    ui::TestHost t;
    t.host.ExpectDialog(kPreferencesTemplate)
        .Check([](const ui::Dialog& d) {
          EXPECT_EQ(ui::Items(d, preferences_ids::kFiscalStartMonth).size(), 12u);
          // List indexes start at 0 and months at 1, so the default month 1 shows as index 0 and
          // choosing index 6 below stores month 7.
          EXPECT_EQ(d.Child(preferences_ids::kFiscalStartMonth)->cursel(), 0);
          EXPECT_EQ(d.GetProp("TopMost"), 1);
        })
        .Select(preferences_ids::kFiscalStartMonth, 6)
        .Click(ui::IDOK);
    // Neither outcome is -1, so the check also shows that ShowDialog wrote the result.
    int result = -1;
    prefs.ShowDialog(true, &result);
    EXPECT_EQ(result, 1);
  }
  // A new object reads the month, so the value has to come from the store and not from the memory
  // of prefs.
  EXPECT_EQ(SchedulerPreferences().FiscalStartMonth(), 7);
  {
    ui::TestHost t;
    t.host.ExpectDialog(kPreferencesTemplate)
        .Check([](const ui::Dialog& d) {
          EXPECT_EQ(d.Child(preferences_ids::kFiscalStartMonth)->cursel(), 6);
          EXPECT_EQ(d.GetProp("TopMost"), 0);
        })
        .Select(preferences_ids::kFiscalStartMonth, 0)
        .Click(ui::IDCANCEL);
    int result = -1;
    prefs.ShowDialog(false, &result);
    EXPECT_EQ(result, 0);
  }
  EXPECT_EQ(prefs.FiscalStartMonth(), 7);
}

TEST_F(StoreTest, APreferenceTheStoreRefusesIsSaidAndNotTakenForAccepted) {
  ASSERT_EQ(SchedulerPreferences().FiscalStartMonth(), 1);  // the store exists from here on
  // RAISE(ABORT) makes SQLite undo the insert and fail with the given message, which lets the test
  // follow one known text from the store to the message box.
  Sql("CREATE TRIGGER refuse_settings BEFORE INSERT ON settings "
      "BEGIN SELECT RAISE(ABORT, 'the disk is full'); END;");
  ui::TestHost t;
  t.host.ExpectDialog(kPreferencesTemplate)
      .Select(preferences_ids::kFiscalStartMonth, 3)
      .Click(ui::IDOK);
  t.host.ExpectMessageBox("Preferences")
      .CheckBox([](const ui::MessageBoxCall& box) {
        EXPECT_NE(box.text.find(kPreferencesNotSavedText), std::string::npos) << box.text;
        EXPECT_NE(box.text.find("the disk is full"), std::string::npos) << box.text;
      })
      .Answer(ui::IDOK);
  int result = -1;
  SchedulerPreferences().ShowDialog(false, &result);
  // OK was clicked, yet a failed save reports 0 just as Cancel does, and the month read afterwards
  // is still the default 1.
  EXPECT_EQ(result, 0);
  EXPECT_EQ(SchedulerPreferences().FiscalStartMonth(), 1);
}

}  // namespace
}  // namespace ktw::scheduler
