// The loop tick by tick over a real store, with a clock that moves only when told and a fake
// runner: what starts when, what is logged, what the lists show, and the exit procedures.
//
// Map: when events start (their minute, overdue, equal times, a new day, a store change,
// launched today, run now, the two clock changes) - command words and the exit - what the
// runner and the run log get - texts that cannot be read and messages - the all-events list -
// NextTimeToRun, CheckForFutureEvents and the tooltip.
#include <gtest/gtest.h>

#include "loop_fixture.h"
#include "scheduler/service/event_lists.h"
#include "scheduler/store/log_table.h"

namespace ktw::scheduler {
namespace {

using testing::DailyEvent;
using testing::LoopTest;

// Wednesday 10 June 2026.
constexpr int kY = 2026, kM = 6, kD = 10;

TEST_F(LoopTest, StartsEachEventAtItsMinuteAndOnlyThen) {
  AddEvent(DailyEvent("eight.ktw", "08:00"));
  AddEvent(DailyEvent("nine.ktw", "9:05"));  // read as 09:05, so it sorts after 08:00
  SchRecord weekly = DailyEvent("sunday.ktw", "08:30");
  weekly.Freq = "W";
  weekly.Days = "01000000";
  AddEvent(weekly);
  SchedulerLoop& loop = StartAt(At(kY, kM, kD, 7, 59, 0));
  EXPECT_EQ(loop.active().size(), 2u);
  EXPECT_EQ(loop.tooltip(), "Active Jobs for today: 2");
  EXPECT_EQ(loop.active_caption(), "Active on 06/10/2026:");
  // The 59 ticks end at 07:59:59, one second short of the first start, so an event started early
  // would show here. The next tick is 08:00:00.
  Run(59);
  EXPECT_TRUE(runners_.launches.empty());
  EXPECT_EQ(loop.status_text(), "<idle>");
  Run(1);
  EXPECT_EQ(Launched(), (std::vector<std::string>{"08:00:00 eight.ktw"}));
  // A launch leaves the loop busy until a later tick asks the runner and gets a yes; the tick that
  // launches does not ask. While it is busy, no other event can start.
  EXPECT_TRUE(loop.busy());
  EXPECT_EQ(loop.status_text(), "Running: eight.ktw");
  Run(2 * 3600);
  EXPECT_EQ(Launched(), (std::vector<std::string>{"08:00:00 eight.ktw", "09:05:00 nine.ktw"}));
  EXPECT_TRUE(loop.active().empty());
  // The completed list puts the newest line first, the reverse of the order of the launches.
  EXPECT_EQ(loop.completed().lines, (std::vector<std::string>{"06/10/2026 09:05:00 nine.ktw",
                                                              "06/10/2026 08:00:00 eight.ktw"}));
  EXPECT_EQ(loop.completed_caption(), "Completed: 2");
  EXPECT_EQ(RowText(1, EventField::LaunchDT), "06/10/2026");
}

// The start test is "at or after its minute", not "equal to it". At 12:00:31 the 08:00 event is
// four hours late and still starts, while the 18:00 one stays listed.
TEST_F(LoopTest, StartsAnOverdueEventAtTheFirstIdleTick) {
  AddEvent(DailyEvent("morning.ktw", "08:00"));
  AddEvent(DailyEvent("evening.ktw", "18:00"));
  StartAt(At(kY, kM, kD, 12, 0, 30));
  Run(1);
  EXPECT_EQ(Launched(), (std::vector<std::string>{"12:00:31 morning.ktw"}));
}

// The events are added as b, A, c to show that the name, not the order of the store, decides
// between equal times. With readyAfter at 3, a launch at 08:00:00 is followed by a no at :01, :02
// and :03, a yes at :04, and the next launch at :05. One run thus takes readyAfter + 2 ticks,
// which puts c.ktw at 08:00:10.
TEST_F(LoopTest, EqualTimesStartByNameEachAfterThePreviousReportsReady) {
  AddEvent(DailyEvent("b.ktw"));
  AddEvent(DailyEvent("A.ktw"));
  AddEvent(DailyEvent("c.ktw"));
  runners_.readyAfter = 3;
  SchedulerLoop& loop = StartAt(At(kY, kM, kD, 7, 59, 59));
  Run(1);
  EXPECT_EQ(Launched(), (std::vector<std::string>{"08:00:00 A.ktw"}));
  // Busy: each tick only asks the runner; the fourth question is answered yes.
  Run(3);
  EXPECT_EQ(runners_.polls, 3);
  EXPECT_TRUE(loop.busy());
  EXPECT_EQ(runners_.launches.size(), 1u);
  // The tick that hears the yes only ends the run and adds the completed line. The next event
  // waits for the tick after it, as launching needs an idle tick.
  Run(1);
  EXPECT_FALSE(loop.busy());
  EXPECT_EQ(loop.completed().lines.front(), "06/10/2026 08:00:00 A.ktw");
  Run(1);
  Run(10);
  EXPECT_EQ(Launched(),
            (std::vector<std::string>{"08:00:00 A.ktw", "08:00:05 b.ktw", "08:00:10 c.ktw"}));
}

// midnight.ktw runs twice within about two minutes, and rightly so: its first launch carries the
// date 06/10, so on the 11th it counts as not yet launched. The rebuild and the start share the
// tick of 00:00:00; if the rebuild took a tick of its own, the launch would come at 00:00:01.
TEST_F(LoopTest, ANewDayAtMidnightRebuildsTheListsAndListsTodaysEventsAgain) {
  AddEvent(DailyEvent("late.ktw", "23:59"));
  AddEvent(DailyEvent("midnight.ktw", "00:00"));
  SchedulerLoop& loop = StartAt(At(kY, kM, kD, 23, 58, 0));
  EXPECT_EQ(loop.active().size(), 2u);  // midnight's minute has passed: overdue
  Run(1);
  EXPECT_EQ(Launched(), (std::vector<std::string>{"23:58:01 midnight.ktw"}));
  Run(119);  // to 00:00:00 of the 11th
  EXPECT_EQ(Launched(), (std::vector<std::string>{"23:58:01 midnight.ktw", "23:59:00 late.ktw",
                                                  "00:00:00 midnight.ktw"}));
  EXPECT_EQ(loop.active_caption(), "Active on 06/11/2026:");
  // late.ktw is listed again for the new day because its launch was dated the 10th, and it stays
  // because its minute, 23:59, is still ahead.
  Run(1);
  EXPECT_EQ(loop.active().size(), 1u);
  EXPECT_EQ(ReadActiveLine(loop.active().lines().front()).name, "late.ktw");
}

// The launch is at 23:59:00, so the first 61 ticks hold one launch and 60 questions, the last of
// them at 00:00:00. A busy loop does not look at the date, so the caption keeps the old day past
// midnight. The yes comes at 00:01:01 and the rebuild at 00:01:02.
TEST_F(LoopTest, ANewDaySeenWhileRunningIsHandledAtTheFirstIdleTick) {
  AddEvent(DailyEvent("long.ktw", "23:59"));
  runners_.readyAfter = 120;
  SchedulerLoop& loop = StartAt(At(kY, kM, kD, 23, 58, 59));
  Run(61);
  EXPECT_EQ(Launched(), (std::vector<std::string>{"23:59:00 long.ktw"}));
  EXPECT_EQ(loop.active_caption(), "Active on 06/10/2026:");
  Run(61);  // the 121st question, at 00:01:01, is answered yes
  EXPECT_FALSE(loop.busy());
  EXPECT_EQ(loop.active_caption(), "Active on 06/10/2026:");
  Run(1);
  EXPECT_EQ(loop.active_caption(), "Active on 06/11/2026:");
  EXPECT_EQ(loop.active().size(), 1u);
}

// The store is compared only once more than ten ticks have been counted, so a change can go unseen
// for ten seconds. The eleventh tick rebuilds the lists and also starts what it finds due:
// added.ktw, overdue since 08:00, launches at 09:00:11 rather than a tick later.
TEST_F(LoopTest, AStoreChangeIsSeenAtTheEleventhTick) {
  SchedulerLoop& loop = StartAt(At(kY, kM, kD, 9, 0, 0));
  AddEvent(DailyEvent("added.ktw", "08:00"));
  MarkChanged();
  Run(10);
  EXPECT_TRUE(loop.active().empty());
  Run(1);
  EXPECT_EQ(Launched(), (std::vector<std::string>{"09:00:11 added.ktw"}));
  EXPECT_EQ(loop.all_events().items.size(), 1u);
}

// Ticks are counted during a run too, though no comparison is made then. long.ktw starts at
// 08:00:01 and is ready at 08:00:32; by then the count is past ten, so the idle tick at 08:00:33
// compares at once and launches added.ktw. A count that began again after the run would delay it
// by about ten seconds.
TEST_F(LoopTest, AfterARunLongerThanTenSecondsTheStoreIsComparedAtTheFirstIdleTick) {
  AddEvent(DailyEvent("long.ktw", "08:00"));
  runners_.readyAfter = 30;
  SchedulerLoop& loop = StartAt(At(kY, kM, kD, 8, 0, 0));
  Run(1);
  AddEvent(DailyEvent("added.ktw", "08:00"));
  MarkChanged();
  Run(31);  // ready at the 31st question
  EXPECT_FALSE(loop.busy());
  EXPECT_GT(loop.tick_count(), 10);
  Run(1);
  EXPECT_EQ(Launched(), (std::vector<std::string>{"08:00:01 long.ktw", "08:00:33 added.ktw"}));
}

// The launch date in the event's row keeps it off the list, not anything the loop remembers. That
// is why both a rebuild forced by a store change and a newly started loop leave it out, although
// its 08:00 start has passed.
TEST_F(LoopTest, AnEventLaunchedTodayIsNotListedAgainThatDay) {
  const int16_t key = AddEvent(DailyEvent("once-a-day.ktw", "08:00"));
  SchedulerLoop& loop = StartAt(At(kY, kM, kD, 8, 0, 0));
  Run(2);
  ASSERT_EQ(runners_.launches.size(), 1u);
  MarkChanged();
  Run(11);
  EXPECT_TRUE(loop.active().empty());
  EXPECT_EQ(runners_.launches.size(), 1u);
  // A later run of the program the same day still leaves it out.
  SchedulerLoop& again = StartAt(At(kY, kM, kD, 9, 0, 0));
  EXPECT_TRUE(again.active().empty());
  EXPECT_EQ(RowText(key, EventField::LaunchDT), "06/10/2026");
}

// RunNowAt outranks the schedule: the event is for Saturdays from December on, and it still starts
// on a Wednesday in June. The launch clears only the request, so SD and ST must read as before,
// and the next twelve ticks must not start it again.
TEST_F(LoopTest, ARunNowRequestStartsTheEventAtTheNextCheckAndIsCleared) {
  SchRecord later = DailyEvent("later.ktw", "17:45");
  later.Freq = "W";
  later.Days = "00000001";  // Saturdays only
  later.SD = "12/01/2026";  // and not before December
  const int16_t key = AddEvent(later);
  SchedulerLoop& loop = StartAt(At(kY, kM, kD, 10, 0, 0));
  EXPECT_TRUE(loop.active().empty());
  SetRowText(key, EventField::RunNowAt, "10:00:03");
  MarkChanged();
  Run(11);
  EXPECT_EQ(Launched(), (std::vector<std::string>{"10:00:11 later.ktw"}));
  EXPECT_EQ(RowText(key, EventField::RunNowAt), "");
  EXPECT_EQ(RowText(key, EventField::SD), "12/01/2026");
  EXPECT_EQ(RowText(key, EventField::ST), "17:45");
  Run(12);
  EXPECT_EQ(runners_.launches.size(), 1u);
  // A request after the launch runs it again the same day.
  SetRowText(key, EventField::RunNowAt, "11:00:00");
  MarkChanged();
  Run(11);
  EXPECT_EQ(runners_.launches.size(), 2u);
}

// The local clock goes from 01:59:59 straight to 03:00:00, so 02:30 never comes up. Since a start
// is due at or after its time, two-thirty.ktw is overdue at 03:00:00 and starts then, while 03:15
// keeps its own minute.
TEST_F(LoopTest, ASpringForwardDayStartsTheSkippedHourAtItsEnd) {
  UseZone(testing::kEasternZone);
  AddEvent(DailyEvent("two-thirty.ktw", "02:30"));
  AddEvent(DailyEvent("three-fifteen.ktw", "03:15"));
  SchedulerLoop& loop = StartAt(At(2026, 3, 8, 1, 59, 50));
  Run(10);  // 01:59:59 EST, then 03:00:00 EDT
  EXPECT_EQ(Launched(), (std::vector<std::string>{"03:00:00 two-thirty.ktw"}));
  Run(45 * 60);
  EXPECT_EQ(Launched(),
            (std::vector<std::string>{"03:00:00 two-thirty.ktw", "03:15:00 three-fifteen.ktw"}));
  EXPECT_EQ(loop.active_caption(), "Active on 03/08/2026:");
}

// 01:30 comes round twice, first in EDT and an hour later in EST. The first pass launches the
// event and dates it 11/01, and that date keeps it out of the rebuild forced in the repeated hour.
// The start is given as 00:29 plus an hour because 01:29 alone would name two moments.
TEST_F(LoopTest, AFallBackDayStartsTheRepeatedHourOnce) {
  UseZone(testing::kEasternZone);
  AddEvent(DailyEvent("one-thirty.ktw", "01:30"));
  AddEvent(DailyEvent("two-fifteen.ktw", "02:15"));
  StartAt(At(2026, 11, 1, 0, 29, 0) + std::chrono::hours(1));  // 01:29 EDT
  Run(31 * 60);                                                // 02:00 EDT is 01:00 EST
  MarkChanged();                                               // a rebuild in the repeated hour
  Run(3 * 3600 - 31 * 60);                                     // on to 03:29 EST
  EXPECT_EQ(Launched(),
            (std::vector<std::string>{"01:30:00 one-thirty.ktw", "02:15:00 two-fifteen.ktw"}));
}

// Three things are needed to tell the cases apart: an empty active list, a command word, and
// whether that word is the stop. Having launched today empties the list, but a daily event will
// run again tomorrow, so the stop reports it as pending and leaves NextRunTime empty instead of
// writing "StopNow".
TEST_F(LoopTest, ACommandWordWithAnEmptyListUnloadsAtTheFirstIdleTick) {
  AddEvent(DailyEvent("done.ktw", "08:00"));
  struct Case {
    bool commandWord, stop;
    bool unloads;
    std::string nextRunTime;
  } cases[] = {
      {false, false, false, ""},
      {true, false, true, ""},  // UpdateNow
      {true, true, true, ""},   // StopNow, but done.ktw recurs: pending
  };
  for (const auto& c : cases) {
    SetRowText(1, EventField::LaunchDT, "06/10/2026");
    SchedulerLoop& loop = StartAt(At(kY, kM, kD, 9, 0, 0), c.commandWord, c.stop);
    ASSERT_TRUE(loop.active().empty());
    Run(1);
    EXPECT_EQ(loop.unload_requested(), c.unloads);
    // Messages from the start and the tick are dropped so that the count below covers ExitSteps
    // alone.
    sink_.messages.clear();
    loop.ExitSteps();
    EXPECT_EQ(SchedulerSettings().NextRunTime(), c.nextRunTime);
    EXPECT_EQ(sink_.messages.size(), c.stop ? 1u : 0u);
  }
}

// Neither one-time event can run again: one was launched today and the other's day, 06/01, went by
// without a launch. With nothing pending, the exit writes "StopNow" as the next run time and shows
// no message.
TEST_F(LoopTest, StopNowWithNothingPendingWritesStopNow) {
  SchRecord once = DailyEvent("once.ktw", "08:00");
  once.Freq = "O";
  once.SD = "06/10/2026";
  const int16_t launched = AddEvent(once);
  SetRowText(launched, EventField::LaunchDT, "06/10/2026");
  once.SD = "06/01/2026";  // its day passed without a launch: it can never run
  AddEvent(once);
  SchedulerLoop& loop = StartAt(At(kY, kM, kD, 9, 0, 0), true, true);
  Run(1);
  EXPECT_TRUE(loop.unload_requested());
  loop.ExitSteps();
  EXPECT_EQ(SchedulerSettings().NextRunTime(), "StopNow");
  EXPECT_TRUE(sink_.messages.empty());
}

// The order of the calls is part of what is checked, not just their values. EventPath has no
// closing backslash, so one is put in before the name. DateAndTime "T" puts the launch's date and
// minute before the extension: at 14:07:31, sales.txt becomes "sales (06-10-2026 14-07).txt".
TEST_F(LoopTest, HandsTheRunnerTheEventInThePropertyOrder) {
  SchRecord r = DailyEvent("sales.ktw", "08:00");
  r.EventPath = "C:\\reports";
  r.OutputDest = "3";
  r.OutputFile = "OUT\\sales.txt";
  r.DateAndTime = "T";
  r.RunAsync = true;
  r.Username = "ann";
  r.Password = "secret";
  r.CmdLine = "/x";
  AddEvent(r);
  StartAt(At(kY, kM, kD, 14, 7, 30));
  Run(1);
  ASSERT_EQ(runners_.launches.size(), 1u);
  const testing::Launch& l = runners_.launches.front();
  EXPECT_EQ(l.name, "sales.ktw");
  const std::vector<std::string> firstEight(l.calls.begin(), l.calls.begin() + 8);
  EXPECT_EQ(firstEight, (std::vector<std::string>{
                            "EventType=0", "CommandLine=/x", "ReportName=C:\\reports\\sales.ktw",
                            "Destination=3", "OutputFile=OUT\\sales (06-10-2026 14-07).txt",
                            "RunAsync=True", "Username=ann", "Password=secret"}));
  // The stamped name goes to the runner only. Were it written back to the row, the next launch
  // would stamp a name already stamped.
  EXPECT_EQ(RowText(1, EventField::OutputFile), "OUT\\sales.txt");
}

// The runner's result is changed only after good.ktw has started at 08:00:00, so the two launches
// get different results. Zero is logged as started and 3 as failed; either way the run gets its
// row and its completed line. Starting and ending time are equal because the row records the
// start, not how long the report took.
TEST_F(LoopTest, WritesOneRunLogRowPerLaunchWithTheRunnersResult) {
  SchRecord good = DailyEvent("good.ktw", "08:00");
  AddEvent(good);
  AddEvent(DailyEvent("bad.ktw", "08:01"));
  SchedulerLoop& loop = StartAt(At(kY, kM, kD, 7, 59, 59));
  Run(2);
  runners_.result = 3;
  Run(60);
  ASSERT_EQ(runners_.launches.size(), 2u);
  EXPECT_EQ(loop.completed().lines.size(), 2u);  // a failed start still completes
  struct Row {
    const char* line;
    const char* status;
  } rows[] = {{"06/10/2026 08:00:00 good.ktw", "Successfully Started"},
              {"06/10/2026 08:01:00 bad.ktw", "Failed to Start"}};
  for (const auto& row : rows) {
    LogTable log;
    ASSERT_TRUE(FindCompletedRun(log, row.line)) << row.line;
    EXPECT_EQ(log.Text(LogField::Status), row.status);
    EXPECT_EQ(log.Text(LogField::Path), "C:\\reports\\");
    EXPECT_EQ(log.Text(LogField::StartingDate), "06/10/2026");
    EXPECT_EQ(log.Text(LogField::StartingTime), log.Text(LogField::EndingTime));
    EXPECT_EQ(log.Text(LogField::Description), "about " + std::string(log.Text(LogField::Report)));
  }
}

// The completed line is made of the run-log row's own texts, so it finds its row even when
// the list shows the name trimmed.
TEST_F(LoopTest, ACompletedLineFindsItsRowWhateverBlanksTheNameHas) {
  AddEvent(DailyEvent(" padded.ktw  ", "08:00"));
  SchedulerLoop& loop = StartAt(At(kY, kM, kD, 7, 59, 59));
  Run(2);
  ASSERT_EQ(loop.completed().lines.size(), 1u);
  LogTable log;
  ASSERT_TRUE(FindCompletedRun(log, loop.completed().lines.front()))
      << loop.completed().lines.front();
  // Rebuilding the line from the row that was found shows that the list and the log hold the same
  // text, blanks included.
  EXPECT_EQ(loop.completed().lines.front(),
            CompletedLine(log.Text(LogField::EndingDate), log.Text(LogField::EndingTime),
                          log.Text(LogField::Report)));
}

// One unreadable row must not stop the rest: good.ktw is still listed. The two bad rows give one
// message each while the list is built at the start. Ticks without a rebuild add none, and the
// rebuild at the eleventh tick reports both again, which makes four.
TEST_F(LoopTest, ABadDateTextLeavesItsEventOutAndIsReportedOncePerRebuild) {
  SchRecord bad = DailyEvent("bad-date.ktw", "08:00");
  bad.SD = "13/45/2026";
  AddEvent(bad);
  SchRecord badTime = DailyEvent("bad-time.ktw", "8 o'clock");
  AddEvent(badTime);
  AddEvent(DailyEvent("good.ktw", "18:00"));
  SchedulerLoop& loop = StartAt(At(kY, kM, kD, 9, 0, 0));
  EXPECT_EQ(loop.active().size(), 1u);
  ASSERT_EQ(sink_.messages.size(), 2u);
  for (const LoopMessage& m : sink_.messages) {
    EXPECT_EQ(m.kind, LoopMessage::Kind::Error);
    EXPECT_EQ(m.module, "frmDorvan");
    EXPECT_EQ(m.procedure, "BuildActiveList");
    EXPECT_EQ(m.number, 13);
  }
  Run(10);
  EXPECT_EQ(sink_.messages.size(), 2u);
  MarkChanged();
  Run(1);
  EXPECT_EQ(sink_.messages.size(), 4u);
}

// Two launches fail at two writes each, yet only one message per procedure appears, so the reports
// are held back until the next rebuild. The triggers are made after StartAt, so the first list is
// built from a store that still accepts writes.
TEST_F(LoopTest, AStoreThatRefusesTheLaunchBookkeepingIsReportedOncePerRebuild) {
  AddEvent(DailyEvent("a.ktw", "08:00"));
  AddEvent(DailyEvent("b.ktw", "08:00"));
  StartAt(At(kY, kM, kD, 9, 0, 0));
  Sql("CREATE TRIGGER no_stamp BEFORE UPDATE ON events BEGIN SELECT RAISE(ABORT, 'no'); END;"
      "CREATE TRIGGER no_log BEFORE INSERT ON runlog BEGIN SELECT RAISE(ABORT, 'no'); END;");
  Run(4);  // both start: the runs go on without their bookkeeping
  EXPECT_EQ(runners_.launches.size(), 2u);
  std::vector<std::string> procedures;
  for (const LoopMessage& m : sink_.messages) procedures.push_back(m.procedure);
  EXPECT_EQ(procedures, (std::vector<std::string>{"LetLaunchDT", "Timer_Timer"}));
  MarkChanged();
  // Tick 11 rebuilds and launches once more in the same tick. That third launch fails at both
  // writes again, and as the rebuild has let the reports through, the count goes from two to four.
  Run(7);  // the rebuild lists both again, as their launch dates were not written
  EXPECT_EQ(runners_.launches.size(), 3u);
  EXPECT_EQ(sink_.messages.size(), 4u);
}

// BuildActiveList works from the all-events list, which still holds the two deleted rows because
// SetAll has not run since. Two missing rows give a single message per build, and c.ktw is still
// listed. The second call finds the same stale items and reports again.
TEST_F(LoopTest, AnItemGoneFromTheStoreIsImpossibleOncePerRebuild) {
  const int16_t a = AddEvent(DailyEvent("a.ktw", "18:00"));
  const int16_t b = AddEvent(DailyEvent("b.ktw", "18:00"));
  AddEvent(DailyEvent("c.ktw", "18:00"));
  SchedulerLoop& loop = StartAt(At(kY, kM, kD, 9, 0, 0));
  for (int16_t key : {a, b}) {
    EventTable t;
    ASSERT_TRUE(t.Find("EventKey=" + std::to_string(key)));
    ASSERT_TRUE(t.Delete());
  }
  loop.BuildActiveList();
  ASSERT_EQ(sink_.messages.size(), 1u);
  EXPECT_EQ(sink_.messages[0].text, "Impossible");
  EXPECT_EQ(loop.active().size(), 1u);
  loop.BuildActiveList();
  EXPECT_EQ(sink_.messages.size(), 2u);
}

TEST_F(LoopTest, ALine0GoneFromTheStoreWaitsForTheNextStoreCheck) {
  const int16_t gone = AddEvent(DailyEvent("gone.ktw", "08:00"));
  AddEvent(DailyEvent("next.ktw", "08:01"));
  StartAt(At(kY, kM, kD, 9, 0, 0));
  {
    EventTable t;
    ASSERT_TRUE(t.Find("EventKey=" + std::to_string(gone)));
    ASSERT_TRUE(t.Delete());
  }
  MarkChanged();
  Run(10);
  EXPECT_TRUE(runners_.launches.empty());
  Run(1);
  EXPECT_EQ(Launched(), (std::vector<std::string>{"09:00:11 next.ktw"}));
}

// Text and description lose the blanks at their ends only: "about " followed by "  beta.ktw "
// keeps its three inner blanks. The event of another owner is not listed.
TEST_F(LoopTest, SetAllKeepsTheOwnersEventsSortedAndTheSelection) {
  AddEvent(DailyEvent("  beta.ktw ", "18:00"));
  const int16_t alpha = AddEvent(DailyEvent("Alpha.ktw", "18:00"));
  const int16_t other = AddEvent(DailyEvent("other.ktw", "18:00"));
  SetRowText(other, EventField::OwnerKey, "someone else");
  SchedulerLoop& loop = StartAt(At(kY, kM, kD, 9, 0, 0));
  const AllEventsList& all = loop.all_events();
  ASSERT_EQ(all.items.size(), 2u);
  EXPECT_EQ(all.items[0].text, "Alpha.ktw");
  EXPECT_EQ(all.items[1].text, "beta.ktw");
  EXPECT_EQ(all.items[1].subItem, "about   beta.ktw");
  // The selection follows the event's key, not its position. beta.ktw is selected at index 1, and
  // the descending sort moves it to index 0, where SelectedKey must still give key 1.
  loop.all_events().selected = 1;
  loop.all_events().sortOrder = kSortDescending;
  loop.SetAll();
  EXPECT_EQ(all.items[0].text, "beta.ktw");
  EXPECT_EQ(all.SelectedKey(), std::optional<int16_t>(1));
  EXPECT_EQ(all.items[1].tag, alpha);
}

// The return value is the number of events left for today, and the time written is the earliest
// start with seconds added. No tick or change mark comes between the two calls, so the second can
// give 0 only by reading the rows again. It then empties NextRunTime and leaves the server path
// alone.
TEST_F(LoopTest, NextTimeToRunWritesLine0sStartOrNothing) {
  AddEvent(DailyEvent("ten.ktw", "10:00"));
  AddEvent(DailyEvent("nine.ktw", "09:30"));
  SchedulerLoop& loop = StartAt(At(kY, kM, kD, 9, 0, 0));
  EXPECT_EQ(loop.NextTimeToRun(), 2);
  EXPECT_EQ(SchedulerSettings().NextRunTime(), "09:30:00");
  SetRowText(1, EventField::LaunchDT, "06/10/2026");
  SetRowText(2, EventField::LaunchDT, "06/10/2026");
  EXPECT_EQ(loop.NextTimeToRun(), 0);
  EXPECT_EQ(SchedulerSettings().NextRunTime(), "");
  EXPECT_FALSE(SchedulerSettings().ServerPath().empty());
}

TEST_F(LoopTest, CheckForFutureEventsCountsWhatCanStillRun) {
  // The clock stands at 09:00 on 06/10/2026, an hour after the 08:00 start. A one-time event dated
  // today still counts as pending, since an overdue event can start, while one dated 06/01 does
  // not unless a run-now request is set.
  struct Case {
    const char* freq;
    const char* sd;
    const char* launchDT;
    const char* runNowAt;
    bool pending;
  } cases[] = {
      {"D", "01/01/2026", "06/10/2026", "", true},          // recurring
      {"O", "06/10/2026", "", "", true},                    // today, not launched
      {"O", "07/01/2026", "", "", true},                    // later
      {"O", "06/10/2026", "06/10/2026", "", false},         // launched
      {"O", "06/01/2026", "", "", false},                   // missed: can never run
      {"O", "06/01/2026", "06/01/2026", "10:00:00", true},  // asked to run now
      {"O", "no date", "", "", false},
  };
  for (const auto& c : cases) {
    {
      // The table has a scope of its own so that it is gone before the next event is added. The
      // loop ends because Delete moves on to the next row.
      EventTable t;
      while (!t.AtEnd()) ASSERT_TRUE(t.Delete());
    }
    SchRecord r = DailyEvent("once.ktw", "08:00");
    r.Freq = c.freq;
    r.SD = c.sd;
    r.EventPath = "C:\\r\\";
    r.Description = "the one";
    const int16_t key = AddEvent(r);
    SetRowText(key, EventField::LaunchDT, c.launchDT);
    SetRowText(key, EventField::RunNowAt, c.runNowAt);
    sink_.messages.clear();
    SchedulerLoop& loop = StartAt(At(kY, kM, kD, 9, 0, 0));
    // Building the list for the "no date" case reports an error of its own, so the messages are
    // dropped again and only those of CheckForFutureEvents are counted.
    sink_.messages.clear();
    EXPECT_EQ(loop.CheckForFutureEvents(), c.pending) << c.freq << " " << c.sd;
    ASSERT_EQ(sink_.messages.size(), c.pending ? 1u : 0u);
    if (c.pending) {
      EXPECT_EQ(sink_.messages[0].caption, "Unloading KVServer Failed");
      // EventPath already ends in a backslash here, so none is added before the name.
      EXPECT_EQ(sink_.messages[0].text,
                "Error: Cannot Unload KVServer -- Pending Event detected\r\n"
                "Event: C:\\r\\once.ktw\r\nDescription: the one");
      EXPECT_EQ(sink_.messages[0].style, 0u);
    }
  }
}

// Of 70 characters the first 63 are kept. The text that follows has 24 and must replace the long
// one whole, with nothing of it left behind.
TEST_F(LoopTest, TheTooltipIsCutToItsField) {
  SchedulerLoop& loop = StartAt(At(kY, kM, kD, 9, 0, 0));
  loop.UpdateTT(std::string(70, 'x'));
  EXPECT_EQ(loop.tooltip(), std::string(63, 'x'));
  loop.UpdateTT("Active Jobs for today: 3");
  EXPECT_EQ(loop.tooltip(), "Active Jobs for today: 3");
}

}  // namespace
}  // namespace ktw::scheduler
