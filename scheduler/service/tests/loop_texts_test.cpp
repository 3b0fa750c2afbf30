// The loop's texts: the list lines read back by position, the time comparison with its
// quirks, the file the runner starts and the output file of a run.
#include <gtest/gtest.h>

#include "scheduler/common/common.h"
#include "scheduler/service/event_lists.h"
#include "scheduler/service/scheduler_loop.h"
#include "scheduler/store/log_table.h"
#include "scheduler/store/testing/store_test.h"
#include "ui/testing/scripted_gtest.h"

namespace ktw::scheduler {
namespace {

// A blank cannot serve as the separator, since names may hold blanks, so the start, name and key
// must come back from their places in the line. The keys run up to 32767, the largest int16_t.
TEST(ActiveLines, ReadBackByPosition) {
  struct Case {
    std::string start, name;
    int16_t key;
  } cases[] = {
      {"08:00", "sales.ktw", 1},
      {"23:59", "month end report.ktw", 32767},  // blanks inside the name
      {"00:00", "x", 12345},
  };
  for (const auto& c : cases) {
    const std::string line = ActiveLine(c.start, c.name, c.key);
    // Pins the layout the reader depends on: five characters of time, three between time and name,
    // the name, 67 more, then the key's digits. For "sales.ktw" with key 1 that is 5 + 3 + 9 + 67
    // + 1 = 85.
    EXPECT_EQ(line.size(), 5 + 3 + c.name.size() + 67 + std::to_string(c.key).size());
    const ActiveLineParts back = ReadActiveLine(line);
    EXPECT_EQ(back.start, c.start);
    EXPECT_EQ(back.name, c.name);
    EXPECT_EQ(back.key, std::to_string(c.key));
  }
}

TEST(ActiveLines, SortByTimeThenByNameWithoutCase) {
  ActiveList list;
  list.Assign({ActiveLine("09:00", "a.ktw", 1), ActiveLine("08:00", "b.ktw", 2),
               ActiveLine("08:00", "A.ktw", 3), ActiveLine("08:00", "ab.ktw", 4)});
  // Added after the bulk Assign, yet it has to come out first: Add must keep the order and not
  // just append.
  list.Add(ActiveLine("07:59", "z.ktw", 5));
  std::vector<std::string> keys;
  for (const auto& l : list.lines()) keys.push_back(ReadActiveLine(l).key);
  // The keys stand for the rows: 07:59 gives 5, the three at 08:00 follow by name as 3, 4, 2, and
  // 09:00 comes last although its name is a.ktw.
  EXPECT_EQ(keys, (std::vector<std::string>{"5", "3", "4", "2", "1"}));
  EXPECT_EQ(list.selected, 0);
  // Takes out all five lines. An empty list must drop its selection to -1, so that no index points
  // at a missing line.
  for (int i = 0; i < 5; ++i) list.RemoveFirst();
  EXPECT_EQ(list.selected, -1);
}

TEST(CompletedLines, SplitAtTheFirstTwoBlanks) {
  CompletedList list;
  list.AddLaunch("03/05/2026", "08:00:00", "first.ktw");
  list.AddLaunch("03/05/2026", "09:00:01", "month end.ktw");
  // The later launch is at the front, so the newest run is on top and the selection, 0, rests on
  // it.
  EXPECT_EQ(list.lines.front(), "03/05/2026 09:00:01 month end.ktw");
  EXPECT_EQ(list.selected, 0);
  EXPECT_EQ(list.Caption(), "Completed: 2");
  const auto parts = ReadCompletedLine(list.lines.front());
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->date, "03/05/2026");
  EXPECT_EQ(parts->time, "09:00:01");
  EXPECT_EQ(parts->name, "month end.ktw");
  // Without the two blanks there is no time or name to split off, and the result is empty instead
  // of half filled.
  EXPECT_FALSE(ReadCompletedLine("03/05/2026"));
}

using CompletedRunTest = testing::StoreTest;

// The apostrophe would end a quoted text early if the name went into a search condition as it
// stands.
TEST_F(CompletedRunTest, FindsTheRowOfANameHoldingAQuote) {
  for (const char* name : {"O'Brien.ktw", "plain.ktw"}) {
    LogTable log;
    ASSERT_TRUE(log.AddNew());
    log.SetText(LogField::Report, name);
    log.SetText(LogField::EndingDate, "03/05/2026");
    log.SetText(LogField::EndingTime, "08:00:00");
    // Both rows share date and time, so the name is repeated in Status to show which row the
    // search stopped at.
    log.SetText(LogField::Status, name);
    ASSERT_TRUE(log.Update()) << log.LastError();
  }
  LogTable log;
  ASSERT_TRUE(FindCompletedRun(log, "03/05/2026 08:00:00 O'Brien.ktw"));
  EXPECT_EQ(log.Text(LogField::Status), "O'Brien.ktw");
  LogTable other;
  // One second off finds nothing: the name and date alone do not identify a run.
  EXPECT_FALSE(FindCompletedRun(other, "03/05/2026 08:00:01 O'Brien.ktw"));
}

// The first differing unit decides: a later hour gives 2, a later minute 1, an earlier one of
// either 0. Only within the same minute is the result a difference in seconds, so 02 against 05
// gives 3 and 45 against 00 gives -45.
TEST(TimeToSeconds, ComparesHoursThenMinutesThenSecondsWithItsQuirks) {
  struct Case {
    const char* time;
    const char* cur;
    int16_t result;
  } cases[] = {
      {"08:00:00", "09:59:59", 0},  // earlier hour
      {"10:00:00", "09:59:59", 2},  // later hour, whatever the minutes
      {"09:10:00", "09:59:59", 0},  // earlier minute
      {"09:59:00", "09:10:30", 1},  // later minute
      {"09:10:00", "09:10:00", 0}, {"09:10:00", "09:10:45", -45},
      {"09:10:05", "09:10:04", 0},  // 1 and 2 count as due
      {"09:10:05", "09:10:03", 0}, {"09:10:05", "09:10:02", 3},
      {"9:10:00", "09:10:00", 0},  // characters by position: "9:" reads as 9
      {"", "09:10:00", 0},         // nothing reads as 0
  };
  for (const auto& c : cases)
    EXPECT_EQ(TimeToSeconds(c.time, c.cur), c.result) << c.time << " vs " << c.cur;
}

// A separator is added only where the path lacks one. Either slash at its end counts, and an empty
// path gets none, which would otherwise turn a bare name into a path from the root.
TEST(LoopNames, ReportNameJoinsPathAndNameByOneSeparator) {
  struct Case {
    const char* path;
    const char* name;
    const char* joined;
  } cases[] = {
      {"C:\\reports\\", "a.ktw", "C:\\reports\\a.ktw"},
      {"C:\\reports", "a.ktw", "C:\\reports\\a.ktw"},
      {"/srv/reports/", "a.ktw", "/srv/reports/a.ktw"},
      {"", "a.ktw", "a.ktw"},
  };
  for (const auto& c : cases) {
    SchRecord r;
    r.EventPath = c.path;
    r.EventName = c.name;
    EXPECT_EQ(ReportNameOf(r), c.joined);
  }
}

TEST(LoopNames, OutputFileTakesTheLaunchBeforeTheFileNamesExtension) {
  // The 59 seconds show that the stamp cuts the time to the minute and does not round: 14:07:59
  // becomes 14-07.
  const platform::LocalTime launch{1998, 3, 5, 14, 7, 59, 0, 4};
  struct Case {
    const char* file;
    const char* dateAndTime;
    const char* out;
  } cases[] = {
      {"OUT\\sales.txt", "T", "OUT\\sales (03-05-1998 14-07).txt"},
      {"OUT\\sales.TXT", "T", "OUT\\sales (03-05-1998 14-07).TXT"},
      {"D:\\my.dir\\out", "T", "D:\\my.dir\\out (03-05-1998 14-07)"},  // a folder's "."
      {"/srv/my.dir/out.csv", "T", "/srv/my.dir/out (03-05-1998 14-07).csv"},
      {"OUT\\my report.v 2", "T", "OUT\\my report (03-05-1998 14-07).v 2"},  // blank in it
      {"OUT\\a.b.rtf", "T", "OUT\\a.b (03-05-1998 14-07).rtf"},
      {"OUT\\.hidden", "T", "OUT\\.hidden (03-05-1998 14-07)"},
      {"OUT\\sales.txt", "F", "OUT\\sales.txt"},
      {"", "T", ""},
  };
  for (const auto& c : cases) {
    SchRecord r;
    r.OutputFile = c.file;
    r.DateAndTime = c.dateAndTime;
    EXPECT_EQ(OutputFileForRun(r, launch), c.out) << c.file;
    // The record must keep its plain file name. Were the stamp written back, the next run of a
    // repeating event would add a second one to it.
    EXPECT_EQ(r.OutputFile, c.file);
  }
}

TEST(HostMessageSink, ShowsBoxesAsTheyAreAndErrorsAsTheCommonReport) {
  SetProgramTitle("KVBGSch");
  ui::TestHost t;
  // The boxes are scripted before anything is delivered, because Deliver is what brings them up.
  t.host.ExpectMessageBox("Unloading KVServer Failed")
      .Answer(1)
      .CheckBox([](const ui::MessageBoxCall& c) {
        EXPECT_EQ(c.text, "pending");
        EXPECT_EQ(c.type, 0u);
      });
  t.host.ExpectMessageBox("KVBGSch").Answer(1).CheckBox([](const ui::MessageBoxCall& c) {
    // The expected text comes from the shared helper, so the sink is held to the common wording
    // and style. The caption is the program title set above, as the error itself is given none.
    EXPECT_EQ(c.text, ReportErrorText("frmDorvan", "BuildActiveList", 13, "Type mismatch"));
    EXPECT_EQ(c.type, kReportErrorStyle);
  });
  HostMessageSink sink;
  // The kind is left at its default, which has to mean a plain box with its own text and caption.
  LoopMessage box;
  box.text = "pending";
  box.caption = "Unloading KVServer Failed";
  sink.Deliver(box);
  LoopMessage error;
  error.kind = LoopMessage::Kind::Error;
  error.module = "frmDorvan";
  error.procedure = "BuildActiveList";
  error.number = 13;
  error.description = "Type mismatch";
  sink.Deliver(error);
  // The title outlives the test, so it is emptied again for the tests that follow in the same
  // process.
  SetProgramTitle("");
}

}  // namespace
}  // namespace ktw::scheduler
