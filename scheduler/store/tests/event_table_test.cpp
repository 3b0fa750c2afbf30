/*
 * Exercises the scheduler's store through its event table, run log, change stamp and settings,
 * with a fresh root for each test. A test usually writes through one object and checks through a
 * second, because a cursor shows the rows as they were when it was made. Raw SQL and direct file
 * writes go around these objects, either to set up states they would refuse to produce or to see
 * what was really stored. Inner braces end an object's life before the next step touches the same
 * store.
 */
#include "scheduler/store/event_table.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/clock.h"
#include "platform/registry.h"
#include "scheduler/store/change_stamp.h"
#include "scheduler/store/log_table.h"
#include "scheduler/store/scheduler_settings.h"
#include "scheduler/store/testing/log_rows.h"
#include "scheduler/store/testing/store_test.h"

namespace ktw::scheduler {
namespace {

using testing::StoreTest;

// Returns the key the store assigned, which need not be callerKey. It uses EXPECT because the
// fatal ASSERT macros cannot be used in a function that returns a value.
int16_t AddEvent(const std::string& name, int16_t callerKey = 0) {
  EventTable t;
  EXPECT_TRUE(t.AddNew());
  EXPECT_TRUE(t.SetEventKey(callerKey));
  EXPECT_TRUE(t.SetText(EventField::EventName, name));
  EXPECT_TRUE(t.Update()) << t.LastError();
  return t.LastAddedKey();
}

// Walks the cursor to its end, so the caller has to reposition it, for example with Find, before
// reading a row again.
std::vector<std::string> Names(EventTable& t) {
  std::vector<std::string> out;
  for (; !t.AtEnd(); t.MoveNext()) out.emplace_back(t.Text(EventField::EventName));
  return out;
}

mode_t ModeOf(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
  // Drops the file type but keeps the set-id and sticky bits, so the comparisons below are exact.
  return st.st_mode & 07777;
}

TEST_F(StoreTest, LivesUnderTheRootWithPrivateModesEvenUnderAnOpenUmask) {
  // With a mask of zero nothing is taken away from the modes requested, so private modes can only
  // come from the store's own code.
  const mode_t old = umask(0);
  {
    EventTable t;
    ASSERT_TRUE(t.OpenTable()) << t.LastError();
    ASSERT_TRUE(t.AddNew());
    ASSERT_TRUE(t.SetText(EventField::Password, "pw"));
    ASSERT_TRUE(t.Update());
  }
  umask(old);
  EXPECT_EQ(StoreDir(), root_ / "scheduler");
  EXPECT_EQ(ModeOf(StoreDir()), 0700u);
  EXPECT_EQ(ModeOf(StoreFile()), 0600u);
  EXPECT_EQ(ModeOf(KeyFile()), 0600u);
  EXPECT_EQ(std::filesystem::file_size(KeyFile()), 32u);
}

TEST_F(StoreTest, AFolderLeftOpenToOthersIsClosedAgain) {
  std::filesystem::create_directories(StoreDir());
  // Set explicitly because the mode create_directories gives depends on the process's umask.
  chmod(StoreDir().c_str(), 0755);
  EventTable t;
  ASSERT_TRUE(t.OpenTable());
  EXPECT_EQ(ModeOf(StoreDir()), 0700u);
}

TEST_F(StoreTest, AddNewTakesAFreshKeyAndACopyNeverReplacesItsOriginal) {
  const int16_t first = AddEvent("a.ktw");
  const int16_t copy = AddEvent("copy of a.ktw", first);  // the editor copies the key
  const int16_t fromZero = AddEvent("b.ktw", 0);
  EXPECT_GE(first, 1);
  EXPECT_NE(copy, first);
  EXPECT_NE(fromZero, copy);
  EventTable t;
  EXPECT_EQ(Names(t), (std::vector<std::string>{"a.ktw", "copy of a.ktw", "b.ktw"}));
  // The cursor stands at the end after Names, so this also shows that Find can bring it back to a
  // row.
  ASSERT_TRUE(t.Find("EventKey=" + std::to_string(first)));
  EXPECT_EQ(t.Text(EventField::EventName), "a.ktw");
}

TEST_F(StoreTest, KeysDoNotComeBackAtOnceAfterADelete) {
  // The second key is the one deleted: an allocator that took the highest remaining key plus one
  // would hand it out again straight away.
  const int16_t a = AddEvent("a");
  const int16_t b = AddEvent("b");
  {
    EventTable t;
    ASSERT_TRUE(t.Find("EventKey=" + std::to_string(b)));
    ASSERT_TRUE(t.Delete());
  }
  const int16_t c = AddEvent("c");
  EXPECT_NE(c, b);
  EXPECT_NE(c, a);
}

TEST_F(StoreTest, AFullTableRefusesAddNewClearlyAndAFreedKeyIsUsedAgain) {
  {
    // Opening the table once creates the schema that the raw insert below needs.
    EventTable open;
    ASSERT_TRUE(open.OpenTable());
  }
  // Counts from 1 to 32767, the largest value an int16_t key can hold, and takes every key in
  // between.
  Sql("WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 32767) "
      "INSERT INTO events(EventKey, EventName) SELECT n, 'e' || n FROM k");
  {
    EventTable t;
    ASSERT_TRUE(t.AddNew());
    // The refusal comes from Update, where the key is assigned; AddNew only starts the row and
    // still succeeds.
    EXPECT_FALSE(t.Update());
    EXPECT_NE(t.LastError().find("no event key is free"), std::string::npos) << t.LastError();
  }
  // Exactly one key is free now, so the next event can get no other number, and the search has to
  // look below the highest key in use.
  Sql("DELETE FROM events WHERE EventKey = 4711");
  EXPECT_EQ(AddEvent("again"), 4711);
}

TEST_F(StoreTest, ACursorIsASnapshotAndDeleteMakesTheNextRowCurrent) {
  AddEvent("a");
  AddEvent("b");
  AddEvent("c");
  EventTable walker;
  AddEvent("d");  // after the walker was made
  {
    EventTable other;
    // Key 1 is the first event's, as numbering starts there in a new store.
    ASSERT_TRUE(other.Find("EventKey=1"));
    ASSERT_TRUE(other.Edit());
    ASSERT_TRUE(other.SetText(EventField::EventName, "A"));
    ASSERT_TRUE(other.Update());
  }
  // Still the old name: the change made through the other object does not reach rows already
  // loaded.
  EXPECT_EQ(walker.Text(EventField::EventName), "a");
  walker.MoveNext();
  // The walker stands on "b"; after the delete it is on "c" without a MoveNext.
  ASSERT_TRUE(walker.Delete());
  EXPECT_EQ(walker.Text(EventField::EventName), "c");
  ASSERT_TRUE(walker.Delete());
  EXPECT_EQ(walker.AtEnd(), 1);
  EXPECT_FALSE(walker.Delete());
  EventTable fresh;
  // "d" was never in the walker's snapshot, so reaching the walker's end did not mean the table
  // was empty.
  EXPECT_EQ(Names(fresh), (std::vector<std::string>{"A", "d"}));
}

TEST_F(StoreTest, UpdateWritesOnlyTheAssignedFieldsSoALaunchStampKeepsAnEdit) {
  const int16_t key = AddEvent("a.ktw");
  const std::string find = "EventKey=" + std::to_string(key);
  EventTable editor, scheduler;
  // Both cursors load the row before either one writes. If Update wrote the whole row, the second
  // save would put back the empty description from its own snapshot.
  ASSERT_TRUE(editor.Find(find));
  ASSERT_TRUE(scheduler.Find(find));
  ASSERT_TRUE(editor.Edit());
  ASSERT_TRUE(editor.SetText(EventField::Description, "edited"));
  ASSERT_TRUE(editor.Update());
  ASSERT_TRUE(scheduler.Edit());  // its snapshot still has the old description
  ASSERT_TRUE(scheduler.SetText(EventField::LaunchDT, "01/02/2024"));
  ASSERT_TRUE(scheduler.Update());
  EventTable t;
  ASSERT_TRUE(t.Find(find));
  EXPECT_EQ(t.Text(EventField::Description), "edited");
  EXPECT_EQ(t.Text(EventField::LaunchDT), "01/02/2024");
}

TEST_F(StoreTest, EditBufferRulesAndARowRemovedMeanwhile) {
  const int16_t key = AddEvent("a");
  EventTable t;
  EXPECT_FALSE(t.SetText(EventField::Description, "x")) << "written without Edit";
  ASSERT_TRUE(t.Edit());
  ASSERT_TRUE(t.SetText(EventField::Description, "pending"));
  // While editing, Text returns the pending value and not the stored one.
  EXPECT_EQ(t.Text(EventField::Description), "pending");
  // Assigning another key is accepted into the buffer and refused only when Update tries to save
  // it.
  ASSERT_TRUE(t.SetEventKey(static_cast<int16_t>(key + 1)));
  EXPECT_FALSE(t.Update());
  EXPECT_NE(t.LastError().find("key cannot change"), std::string::npos);
  ASSERT_TRUE(t.Edit());
  ASSERT_TRUE(t.SetText(EventField::Description, "late"));
  {
    EventTable other;
    // No Find is needed: a new cursor stands on the first row, and "a" is the only one.
    ASSERT_TRUE(other.Delete());
  }
  EXPECT_FALSE(t.Update());
  EXPECT_NE(t.LastError().find("removed by another program"), std::string::npos);
}

TEST_F(StoreTest, EveryFieldRoundTripsAndTheRunNowRequestIsAStoreField) {
  EventTable t;
  ASSERT_TRUE(t.AddNew());
  for (size_t i = 0; i < kEventFieldCount; ++i) {
    const auto f = static_cast<EventField>(i);
    // These two are left out because they are set through typed methods and cannot hold arbitrary
    // text. Each other field gets a value containing its own name, so two swapped columns would
    // show up.
    if (f == EventField::EventKey || f == EventField::RunAsync) continue;
    ASSERT_TRUE(t.SetText(f, std::string(EventFieldName(f)) + " value"));
  }
  ASSERT_TRUE(t.SetRunAsync(true));
  ASSERT_TRUE(t.Update()) << t.LastError();
  EventTable back;
  ASSERT_TRUE(back.Find("EventKey=" + std::to_string(t.LastAddedKey())));
  for (size_t i = 0; i < kEventFieldCount; ++i) {
    const auto f = static_cast<EventField>(i);
    if (f == EventField::EventKey || f == EventField::RunAsync) continue;
    EXPECT_EQ(back.Text(f), std::string(EventFieldName(f)) + " value") << EventFieldName(f);
  }
  EXPECT_TRUE(back.RunAsync());
  EXPECT_EQ(back.EventKey(), t.LastAddedKey());
  EXPECT_EQ(EventFieldByName("launchdt"), EventField::LaunchDT);
  EXPECT_EQ(EventFieldByName("Nope"), std::nullopt);
  ASSERT_TRUE(back.Edit());
  // Writing an empty text is how a request to run now is withdrawn; a new cursor must then read it
  // back empty.
  ASSERT_TRUE(back.SetText(EventField::RunNowAt, ""));  // the scheduler launched it
  ASSERT_TRUE(back.Update());
  EventTable cleared;
  EXPECT_EQ(cleared.Text(EventField::RunNowAt), "");
}

TEST_F(StoreTest, PasswordsAreSealedAtRestAndReadBackWhole) {
  // The quote would break SQL assembled from text, and the lone byte E9 is not valid UTF-8, so the
  // value has to travel as plain bytes.
  const std::string secret = "s3cr3t with 'quote' and \xE9";
  EventTable t;
  ASSERT_TRUE(t.AddNew());
  ASSERT_TRUE(t.SetText(EventField::Password, secret));
  ASSERT_TRUE(t.Update());
  // Reads the column past the event table, which would have opened the password again.
  const std::string stored = SqlValue("SELECT Password FROM events");
  EXPECT_EQ(stored.find("s3cr3t"), std::string::npos);
  EXPECT_GT(stored.size(), secret.size());
  EventTable back;
  EXPECT_EQ(back.Text(EventField::Password), secret);
  // A key that is not the one the password was sealed with opens nothing.
  std::ofstream(KeyFile(), std::ios::binary | std::ios::trunc) << std::string(32, 'k');
  EventTable other;
  // With the wrong key the password reads as empty and the reason goes to LastError, which must
  // not repeat any of the secret.
  EXPECT_EQ(other.Text(EventField::Password), "");
  EXPECT_NE(other.LastError().find("cannot be opened"), std::string::npos);
  EXPECT_EQ(other.LastError().find("s3cr3t"), std::string::npos);
}

TEST_F(StoreTest, AStoreThatCannotBeUsedSaysWhy) {
  struct Case {
    const char* what;
    std::function<void()> damage;
    const char* reason;
  };
  const Case cases[] = {
      {"not a database",
       [] {
         std::filesystem::create_directories(StoreDir());
         std::ofstream(StoreFile()) << std::string(4096, 'x');
       },
       "not a database"},
      {"a newer schema",
       [] {
         { EventTable t; }
         // The table made just before leaves a sound store, so the version number is the only
         // thing wrong with it.
         Sql("PRAGMA user_version = 99");
       },
       "newer version"},
      {"a table changed by hand",
       [] {
         { EventTable t; }
         // Here the version still fits and just one column is missing, so the columns themselves
         // must be checked.
         Sql("ALTER TABLE events DROP COLUMN RunNowAt");
       },
       "expected columns"},
      {"the store is a folder", [] { std::filesystem::create_directories(StoreFile()); },
       "Is a directory"},
  };
  for (const auto& c : cases) {
    // Each case starts without a store, so damage from the one before cannot cause the failure
    // being tested.
    std::filesystem::remove_all(StoreDir());
    c.damage();
    EventTable t;
    EXPECT_FALSE(t.OpenTable()) << c.what;
    EXPECT_NE(t.LastError().find(c.reason), std::string::npos) << c.what << ": " << t.LastError();
    // A store that did not open acts like an empty table and refuses new rows.
    EXPECT_EQ(t.AtEnd(), 1);
    EXPECT_FALSE(t.AddNew());
  }
}

TEST_F(StoreTest, CheckTableFindsALostRowAndAnIntactStorePasses) {
  EventTable t;
  ASSERT_TRUE(t.CheckTable()) << t.LastError();
  // Removes the row without altering the schema, so the check has to look at contents as well as
  // structure.
  Sql("DELETE FROM change_stamp");
  EXPECT_FALSE(t.CheckTable());
  EXPECT_NE(t.LastError().find("change stamp"), std::string::npos);
}

TEST_F(StoreTest, FindTakesOnlyTheProgramsFormsAndBindsTheirValues) {
  AddEvent("a");
  EventTable t;
  EXPECT_TRUE(t.Find("EventKey=1"));
  // The first text would match every row if it were pasted into a query, the second names a field
  // Find does not take, and the third uses a key below the first valid one.
  for (const char* bad : {"EventKey=1 or 1=1", "EventName='a'", "EventKey=0", ""}) {
    EXPECT_FALSE(t.Find(bad)) << bad;
    EXPECT_NE(t.LastError().find("only"), std::string::npos) << bad;
  }
  // Properly formed but matching nothing: Find returns false and the cursor stays on the row it
  // had.
  EXPECT_FALSE(t.Find("EventKey=2"));
  EXPECT_EQ(t.Text(EventField::EventName), "a") << "nothing found leaves the cursor";
}

TEST_F(StoreTest, LogFindMatchesReportNamesHoldingQuotes) {
  struct Row {
    const char* report;
    const char* date;
    const char* time;
  };
  // If names were pasted into the SQL unescaped, the third report's quotes would turn into a
  // condition that holds for other rows too; the plain "x" beside it is there to be caught by
  // that.
  const Row rows[] = {{"O'Brien.ktw", "01/02/2024", "10:00:00"},
                      {"x", "01/02/2024", "10:00:00"},
                      {"x' or '1'='1", "01/02/2024", "10:00:00"},
                      {"plain.ktw", "01/03/2024", "11:00:00"}};
  for (const auto& r : rows) {
    ASSERT_NO_FATAL_FAILURE(testing::AddLogRow(r.report, r.date, r.time));
  }
  // Quotes in the report name are deliberately not doubled, so Find must work out for itself where
  // the value ends.
  auto criteria = [](const Row& r) {
    return std::string("endingtime='") + r.time + "' and endingdate='" + r.date + "' and report='" +
           r.report + "'";
  };
  for (const auto& r : rows) {
    LogTable log;
    ASSERT_TRUE(log.Find(criteria(r))) << criteria(r);
    EXPECT_EQ(log.Text(LogField::Report), r.report);
    // Find narrows the cursor to the matching rows, so one step past a single match is the end.
    log.MoveNext();
    EXPECT_EQ(log.AtEnd(), 1) << "only the one row matches " << criteria(r);
  }
  LogTable log;
  EXPECT_FALSE(log.Find("report='nobody'"));
  EXPECT_FALSE(log.Find("report='x'; DROP TABLE runlog; --"));
  EXPECT_FALSE(log.Find("status='x'"));
  LogTable all;
  int n = 0;
  for (; !all.AtEnd(); all.MoveNext()) ++n;
  // All four rows are still there, so the text after the semicolon was not run.
  EXPECT_EQ(n, 4);
}

TEST_F(StoreTest, LogDeleteWalksToTheEnd) {
  for (int i = 0; i < 3; ++i) {
    LogTable log;
    ASSERT_TRUE(log.AddNew());
    ASSERT_TRUE(log.SetText(LogField::Status, "Successfully Started"));
    ASSERT_TRUE(log.Update());
  }
  LogTable log;
  int deleted = 0;
  // There is no MoveNext because Delete already makes the next row current; adding one would skip
  // every second row.
  while (!log.AtEnd()) {
    ASSERT_TRUE(log.Delete());
    ++deleted;
  }
  EXPECT_EQ(deleted, 3);
  EXPECT_EQ(LogTable().AtEnd(), 1);
}

TEST_F(StoreTest, ChangeStampMovesOnEveryMarkWithinTheSameMillisecond) {
  // This clock stands still, so two marks carry the same time and something besides the time has
  // to tell them apart.
  platform::ManualClock clock(std::chrono::system_clock::time_point(std::chrono::hours(1)));
  platform::SetClock(&clock);
  ChangeStamp stamp;
  const auto before = stamp.LastChange();
  ASSERT_TRUE(stamp.MarkChanged());
  // Read through a second object, which shows that the mark was written to the store and not just
  // remembered by stamp.
  const auto once = ChangeStamp().LastChange();
  ASSERT_TRUE(stamp.MarkChanged());
  const auto twice = stamp.LastChange();
  // The clock is a local variable, so it has to be uninstalled before the test returns and the
  // pointer to it goes stale.
  platform::SetClock(nullptr);
  EXPECT_NE(before, once);
  EXPECT_NE(once, twice);
  EXPECT_EQ(once.at, twice.at);
}

TEST_F(StoreTest, SettingsKeepTheirValuesAndTheOwnerKeyIsRandomPerStore) {
  std::string firstOwner;
  {
    SchedulerSettings s;
    ASSERT_TRUE(s.usable()) << s.LastError();
    firstOwner = s.OwnerKey();
    EXPECT_EQ(firstOwner.size(), 32u);
    EXPECT_EQ(s.Switch(SchedulerSwitch::ShowToolbar), "1");
    EXPECT_EQ(s.Switch(SchedulerSwitch::AlwaysOnTop), "0");
    ASSERT_TRUE(s.SetSwitch(SchedulerSwitch::ShowToolbar, false));
    ASSERT_TRUE(s.SetDefaultReportDirectory("C:\\REPORTS\\"));
    ASSERT_TRUE(s.SetServerPath("/opt/ktw/kvserver"));
    ASSERT_TRUE(s.SetNextRunTime("StopNow"));
    // Nothing is stored under this name yet, so the platform's program directory comes back,
    // ending in a separator.
    const std::string dir = s.ProgramDirectory();
    EXPECT_EQ(dir.back(), '/');
    ASSERT_TRUE(s.SetProgramDirectory("/opt/ktw"));
  }
  // The first object is gone by now, so these values can only come from the store.
  SchedulerSettings s;
  EXPECT_EQ(s.OwnerKey(), firstOwner);
  EXPECT_EQ(s.Switch(SchedulerSwitch::ShowToolbar), "0");
  EXPECT_EQ(s.DefaultReportDirectory(), "C:\\REPORTS\\");
  EXPECT_EQ(s.ServerPath(), "/opt/ktw/kvserver");
  EXPECT_EQ(s.NextRunTime(), "StopNow");
  EXPECT_EQ(s.ProgramDirectory(), "/opt/ktw/");

  std::filesystem::remove_all(StoreDir());
  // With the old store deleted a new one is created, and its owner key must differ from the first.
  EXPECT_NE(SchedulerSettings().OwnerKey(), firstOwner);
}

TEST_F(StoreTest, ReadRegistryValueReadsTheRegistryFile) {
  ASSERT_TRUE(platform::Registry::Update([](platform::Registry& r) {
    (void)r.SetValue(
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\KTWRUN.EXE",
        "Path", std::string("C:\\KTW"));
  }));
  SchedulerSettings s;
  std::string dir = "untouched";
  // The file name differs from the registered one by a single letter, so the lookup fails and dir
  // must keep its text.
  EXPECT_FALSE(s.ReadRegistryValue("HKEY_LOCAL_MACHINE",
                                   "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\"
                                   "KVWRUN.EXE",
                                   "Path", &dir));
  EXPECT_EQ(dir, "untouched");
  ASSERT_TRUE(s.ReadRegistryValue(
      "HKEY_LOCAL_MACHINE", "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\KTWRUN.EXE",
      "Path", &dir));
  EXPECT_EQ(dir, "C:\\KTW");
  // The platform's own lookup by program name must reach the same entry as the full path does.
  EXPECT_EQ(platform::AppPathsValue("KTWRUN.EXE", "Path"), dir);
}

}  // namespace
}  // namespace ktw::scheduler
