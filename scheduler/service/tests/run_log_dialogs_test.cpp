// "Delete Log Entries" over a store of its own, beside an owner window that stands for the main
// window: the calendars' rules, the rows a range deletes and the completed lines they take
// along, Delete All, and a store that refuses a delete midway.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loop_fixture.h"
#include "scheduler/common/common.h"
#include "scheduler/service/run_log_dialogs.h"
#include "scheduler/store/log_table.h"
#include "scheduler/store/testing/log_rows.h"
#include "ui/month_calendar.h"
#include "ui/testing/scripted_gtest.h"

namespace ktw::scheduler {
namespace {

using ui::CalendarDate;

const ui::TemplateRegistrar kOwnerWindow{
    ui::DialogTemplate{"LOGDEL_OWNER", "Owner", {0, 0, 100, 50}, {}}};

struct LoggedRun {
  const char* date;
  const char* time;
  const char* report;
};

class DeleteLogEntries : public testing::LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    clock_.Set(At(2026, 3, 5, 9, 0, 0));
    // The store is made on first use; the cases below arrange it with SQL from the start.
    ASSERT_TRUE(LogTable().OpenTable());
  }
  void TearDown() override {
    log_del_.reset();
    LoopTest::TearDown();
  }

  // The rows in the log, and the completed list as the main window's load builds it.
  void Arrange(const std::vector<LoggedRun>& runs) {
    for (const LoggedRun& r : runs) {
      ASSERT_NO_FATAL_FAILURE(testing::AddLogRow(r.report, r.date, r.time));
      completed_.AddLaunch(r.date, r.time, r.report);
    }
  }
  static std::vector<std::string> Rows() {
    std::vector<std::string> out;
    for (LogTable log; log.AtEnd() == 0; log.MoveNext())
      out.push_back(CompletedLine(log.Text(LogField::EndingDate), log.Text(LogField::EndingTime),
                                  log.Text(LogField::Report)));
    return out;
  }
  ui::Dialog& Open() {
    log_del_ = std::make_unique<LogDel>(completed_, true, [this] { ++changes_; });
    EXPECT_TRUE(log_del_->Show(owner_));
    return *log_del_->dialog();
  }
  static std::string Text(const ui::Dialog& d, int id) { return d.Child(id)->text(); }
  static CalendarDate DateOf(const ui::Dialog& d, int id) {
    return ui::GetCalendarDate(*d.Child(id));
  }

  ui::TestHost host_;
  ui::Dialog owner_{*ui::FindTemplate("LOGDEL_OWNER"), nullptr, nullptr, 0};
  CompletedList completed_;
  int changes_ = 0;
  std::unique_ptr<LogDel> log_del_;
};

TEST_F(DeleteLogEntries, OpensOnTodayBesideItsOwnerWhichStaysDisabledUntilItUnloads) {
  ui::Dialog& d = Open();
  EXPECT_EQ(d.text(), kLogDelCaption);
  EXPECT_TRUE(d.visible());
  EXPECT_TRUE(d.topmost());
  EXPECT_EQ(host_.host.shown(), (std::vector<std::string>{"modeless LOGDEL"}));
  EXPECT_EQ(DateOf(d, kSSMonthFrom), (CalendarDate{2026, 3, 5}));
  EXPECT_EQ(DateOf(d, kSSMonthTo), (CalendarDate{2026, 3, 5}));
  EXPECT_EQ(Text(d, kTxtFrom), "03/05/2026");
  EXPECT_EQ(Text(d, kTxtTo), "03/05/2026");
  EXPECT_FALSE(owner_.enabled());
  d.Click(ui::IDCANCEL);
  EXPECT_TRUE(log_del_->ended());
  EXPECT_TRUE(owner_.enabled());
  EXPECT_EQ(changes_, 1);
}

TEST_F(DeleteLogEntries, ClosingTheOwnerFirstLeavesItEnabled) {
  Open();
  log_del_.reset();
  EXPECT_TRUE(owner_.enabled());
}

// From never gets past To: a click and a selection change (the keyboard's) both move To
// along. To before From is refused with the message, and the previous To comes back.
TEST_F(DeleteLogEntries, TheCalendarsKeepFromNotAfterTo) {
  ui::Dialog& d = Open();
  ui::ClickCalendarDate(d, kSSMonthFrom, {2026, 3, 9});
  EXPECT_EQ(DateOf(d, kSSMonthTo), (CalendarDate{2026, 3, 9}));
  EXPECT_EQ(Text(d, kTxtFrom), "03/09/2026");
  EXPECT_EQ(Text(d, kTxtTo), "03/09/2026");

  ui::Notification keyboard;
  keyboard.id = kSSMonthFrom;
  keyboard.code = ui::MCN_SELCHANGE;
  keyboard.date = ui::PackCalendarDate({2026, 3, 12});
  keyboard.previous_date = ui::PackCalendarDate({2026, 3, 9});
  ui::SetCalendarDate(*d.Child(kSSMonthFrom), {2026, 3, 12});
  d.Notify(keyboard);
  EXPECT_EQ(DateOf(d, kSSMonthTo), (CalendarDate{2026, 3, 12}));
  EXPECT_EQ(Text(d, kTxtTo), "03/12/2026");

  // An earlier From leaves To where it is.
  ui::ClickCalendarDate(d, kSSMonthFrom, {2026, 3, 2});
  EXPECT_EQ(DateOf(d, kSSMonthTo), (CalendarDate{2026, 3, 12}));
  ui::ClickCalendarDate(d, kSSMonthTo, {2026, 3, 20});
  EXPECT_EQ(Text(d, kTxtTo), "03/20/2026");

  host_.host.ExpectMessageBox(ProgramTitle()).CheckBox([](const ui::MessageBoxCall& box) {
    EXPECT_EQ(box.text, kToBeforeFromText);
    EXPECT_EQ(box.type, ui::MB_OK);
  });
  ui::ClickCalendarDate(d, kSSMonthTo, {2026, 3, 1});
  EXPECT_EQ(DateOf(d, kSSMonthTo), (CalendarDate{2026, 3, 20}));
  EXPECT_EQ(Text(d, kTxtTo), "03/20/2026");
  // The same day as From is a range of one day.
  ui::ClickCalendarDate(d, kSSMonthTo, {2026, 3, 2});
  EXPECT_EQ(Text(d, kTxtTo), "03/02/2026");
  // The calendars offer 1900 to 2100 only.
  ui::ClickCalendarDate(d, kSSMonthFrom, {1899, 12, 31});
  ui::ClickCalendarDate(d, kSSMonthTo, {2101, 1, 1});
  EXPECT_EQ(DateOf(d, kSSMonthFrom), (CalendarDate{2026, 3, 2}));
  EXPECT_EQ(DateOf(d, kSSMonthTo), (CalendarDate{2026, 3, 2}));
  EXPECT_EQ(Text(d, kTxtFrom), "03/02/2026");
  EXPECT_EQ(Text(d, kTxtTo), "03/02/2026");
  EXPECT_FALSE(log_del_->ended());
}

TEST_F(DeleteLogEntries, OkRefusesARangeTurnedRoundAndDeletesNothing) {
  Arrange({{"03/04/2026", "08:00:00", "a.ktw"}});
  ui::Dialog& d = Open();
  // Set as a program would, past the calendars' own rules.
  ui::SetCalendarDate(*d.Child(kSSMonthFrom), {2026, 3, 6});
  ui::SetCalendarDate(*d.Child(kSSMonthTo), {2026, 3, 1});
  host_.host.ExpectMessageBox(ProgramTitle()).CheckBox([](const ui::MessageBoxCall& box) {
    EXPECT_EQ(box.text, kToBeforeFromText);
  });
  d.Click(ui::IDOK);
  EXPECT_FALSE(log_del_->ended());
  EXPECT_FALSE(owner_.enabled());
  EXPECT_EQ(Rows().size(), 1u);
  EXPECT_EQ(completed_.lines.size(), 1u);
}

// Each range deletes the rows whose ending date lies in it, ends included, and takes the first
// equal completed line of each; the run log's own texts make the lines, so a date the store
// also reads ("3/4/26") finds its line.
TEST_F(DeleteLogEntries, OkDeletesTheRowsOfTheRangeAndTheirCompletedLines) {
  const std::vector<LoggedRun> runs = {
      {"03/03/2026", "08:00:00", "a.ktw"}, {"03/04/2026", "08:00:00", "b.ktw"},
      {"03/04/2026", "08:00:00", "b.ktw"}, {"3/4/26", "09:30:00", "c.ktw"},
      {"03/05/2026", "08:00:00", "d.ktw"}, {"03/06/2026", "08:00:00", "e.ktw"},
      {"not a date", "08:00:00", "f.ktw"},
  };
  const struct Case {
    const char* what;
    CalendarDate from, to;
    std::vector<std::string> left;  // rows, oldest first
  } cases[] = {
      {"one day",
       {2026, 3, 4},
       {2026, 3, 4},
       {"03/03/2026 08:00:00 a.ktw", "03/05/2026 08:00:00 d.ktw", "03/06/2026 08:00:00 e.ktw",
        "not a date 08:00:00 f.ktw"}},
      {"both ends included",
       {2026, 3, 3},
       {2026, 3, 5},
       {"03/06/2026 08:00:00 e.ktw", "not a date 08:00:00 f.ktw"}},
      {"a range without rows",
       {2026, 2, 1},
       {2026, 2, 28},
       {"03/03/2026 08:00:00 a.ktw", "03/04/2026 08:00:00 b.ktw", "03/04/2026 08:00:00 b.ktw",
        "3/4/26 09:30:00 c.ktw", "03/05/2026 08:00:00 d.ktw", "03/06/2026 08:00:00 e.ktw",
        "not a date 08:00:00 f.ktw"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sql("DELETE FROM runlog");
    completed_.Clear();
    Arrange(runs);
    // A launch that is listed but has no row, and a row whose launch is no longer listed.
    completed_.AddLaunch("03/04/2026", "07:00:00", "listed-only.ktw");
    completed_.RemoveFirstEqual("03/05/2026 08:00:00 d.ktw");
    completed_.selected = 0;
    ui::Dialog& d = Open();
    ui::ClickCalendarDate(d, kSSMonthFrom, c.from);
    ui::ClickCalendarDate(d, kSSMonthTo, c.to);
    d.Click(ui::IDOK);
    EXPECT_TRUE(log_del_->ended());
    EXPECT_TRUE(owner_.enabled());
    EXPECT_EQ(Rows(), c.left);
    // The list keeps the lines of the rows left, newest first, and the one without a row.
    std::vector<std::string> lines;
    for (auto it = c.left.rbegin(); it != c.left.rend(); ++it)
      if (*it != "03/05/2026 08:00:00 d.ktw") lines.push_back(*it);
    lines.insert(lines.begin(), "03/04/2026 07:00:00 listed-only.ktw");
    EXPECT_EQ(completed_.lines, lines);
    EXPECT_EQ(completed_.selected, 0);
    EXPECT_EQ(completed_.Caption(), "Completed: " + std::to_string(lines.size()));
  }
}

TEST_F(DeleteLogEntries, DeleteAllEmptiesTheLogAndTheList) {
  for (bool rows : {true, false}) {
    SCOPED_TRACE(rows ? "rows in the log" : "an empty log");
    if (rows) Arrange({{"03/03/2026", "08:00:00", "a.ktw"}, {"03/04/2026", "08:00:00", "b.ktw"}});
    completed_.AddLaunch("03/01/2026", "07:00:00", "listed-only.ktw");
    ui::Dialog& d = Open();
    d.Click(kCmdDeleteAll);
    EXPECT_TRUE(log_del_->ended());
    EXPECT_TRUE(owner_.enabled());
    EXPECT_TRUE(Rows().empty());
    EXPECT_TRUE(completed_.lines.empty());
    EXPECT_EQ(completed_.selected, -1);
    EXPECT_EQ(completed_.Caption(), "Completed: 0");
  }
}

// The store refuses one row: the rows before it are deleted and off the list, the error is
// reported, and the dialog stays open for Cancel or another try.
TEST_F(DeleteLogEntries, AStoreThatFailsMidwayIsReportedAndStopsThere) {
  const struct Case {
    const char* what;
    int button;
    const char* procedure;
  } cases[] = {{"OK", ui::IDOK, "cmdOK_Click"},
               {"Delete All", kCmdDeleteAll, "cmdDeleteAll_Click"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sql("DROP TRIGGER IF EXISTS keep_b; DELETE FROM runlog");
    completed_.Clear();
    Arrange({{"03/03/2026", "08:00:00", "a.ktw"},
             {"03/04/2026", "08:00:00", "b.ktw"},
             {"03/05/2026", "08:00:00", "c.ktw"}});
    Sql("CREATE TRIGGER keep_b BEFORE DELETE ON runlog WHEN old.Report = 'b.ktw' "
        "BEGIN SELECT RAISE(ABORT, 'the row is locked'); END;");
    ui::Dialog& d = Open();
    ui::ClickCalendarDate(d, kSSMonthFrom, {2026, 3, 1});
    const int before = changes_;
    host_.host.ExpectMessageBox(ProgramTitle()).CheckBox([&](const ui::MessageBoxCall& box) {
      EXPECT_NE(box.text.find(std::string("Error occured in: LogDel->") + c.procedure),
                std::string::npos)
          << box.text;
      EXPECT_NE(box.text.find("the row is locked"), std::string::npos) << box.text;
      EXPECT_EQ(box.type, kReportErrorStyle);
    });
    d.Click(c.button);
    EXPECT_FALSE(log_del_->ended());
    EXPECT_FALSE(owner_.enabled());
    EXPECT_EQ(Rows(),
              (std::vector<std::string>{"03/04/2026 08:00:00 b.ktw", "03/05/2026 08:00:00 c.ktw"}));
    EXPECT_EQ(completed_.lines,
              (std::vector<std::string>{"03/05/2026 08:00:00 c.ktw", "03/04/2026 08:00:00 b.ktw"}));
    EXPECT_EQ(changes_, before + 1) << "the owner shows the shorter list";
    d.Click(ui::IDCANCEL);
    EXPECT_TRUE(owner_.enabled());
  }
}

}  // namespace
}  // namespace ktw::scheduler
