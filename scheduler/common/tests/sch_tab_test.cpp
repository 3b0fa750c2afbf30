/*
 * These tests check that an event record survives the trip to a store row and back through
 * StorageToSchRecord and SchRecordToStorage. Each test saves a record with Save, which returns the
 * row's key, and then reads that row through an EventTable found by the key. The write tests
 * follow the sequence Find, Edit, StorageToSchRecord, Update, and the last test leaves Edit out to
 * provoke a refusal.
 */
#include "scheduler/common/sch_tab.h"

#include <gtest/gtest.h>

#include "scheduler/common/common.h"
#include "scheduler/common/testing/event_rows.h"
#include "scheduler/store/testing/store_test.h"
#include "ui/testing/scripted_gtest.h"

namespace ktw::scheduler {
namespace {

using SchTabTest = testing::StoreTest;

SchRecord FullRecord() {
  SchRecord r;
  // Callers that compare whole records must first copy in the key that Save returns, or the keys
  // differ.
  r.EventKey = 0;  // the store gives the key
  r.RunAsync = true;
  r.EventPath = "C:\\REPORTS\\";
  r.EventName = "SALES.KTW";
  r.Description = "monthly sales";
  r.SD = "03/05/1998";
  r.ST = "14:07";
  r.Freq = "M";
  r.UFY = "1";
  r.Days = "00101000";
  r.ExDays = "11000001";
  r.Ord = "01010000000000000000000000000000";
  r.Des = "Run on the 1st and 3rd Monday and Wednesday.";
  r.OutputDest = "12";
  r.Status = "T";
  r.Errors = "F";
  r.OutputFile = "OUT\\sales.txt";
  r.DateAndTime = "T";
  r.EventType = "0";
  r.CmdLine = "/x \"a b\"";
  r.Username = "reporter";
  // The apostrophe here, like the quotes in CmdLine and the backslashes in the paths, checks that
  // such characters come back unchanged.
  r.Password = "it's secret";
  return r;
}

int16_t Save(const SchRecord& r, std::string_view owner) { return testing::AddEventRow(r, owner); }

SchRecord Load(int16_t key) {
  EventTable t;
  // EXPECT does not stop the helper, so a missing row is recorded as a failure here and may fail
  // the caller's comparisons too.
  EXPECT_TRUE(t.Find("EventKey=" + std::to_string(key)));
  SchRecord r;
  SchRecordToStorage(t, r);
  return r;
}

TEST_F(SchTabTest, RecordRoundTripsThroughARow) {
  SchRecord want = FullRecord();
  want.EventKey = Save(want, "owner-1");
  EXPECT_EQ(Load(want.EventKey), want);

  EventTable t;
  ASSERT_TRUE(t.Find("EventKey=" + std::to_string(want.EventKey)));
  EXPECT_EQ(t.Text(EventField::OwnerKey), "owner-1");
  EXPECT_EQ(t.Text(EventField::LaunchDT), "");
}

TEST_F(SchTabTest, SavingAnEventEmptiesItsLaunchDate) {
  const int16_t key = Save(FullRecord(), "owner-1");
  {
    EventTable t;
    ASSERT_TRUE(t.Find("EventKey=" + std::to_string(key)));
    ASSERT_TRUE(t.Edit());
    // LaunchDT is set directly in the row, so the empty value expected later can only come from
    // the second save.
    ASSERT_TRUE(t.SetText(EventField::LaunchDT, "12/19/2026"));
    ASSERT_TRUE(t.Update());
  }
  SchRecord r = Load(key);
  r.Description = "changed";
  EventTable t;
  ASSERT_TRUE(t.Find("EventKey=" + std::to_string(key)));
  ASSERT_TRUE(t.Edit());
  ASSERT_TRUE(StorageToSchRecord(t, r, "owner-2"));
  ASSERT_TRUE(t.Update());
  EventTable again;
  ASSERT_TRUE(again.Find("EventKey=" + std::to_string(key)));
  EXPECT_EQ(again.Text(EventField::LaunchDT), "");
  EXPECT_EQ(again.Text(EventField::OwnerKey), "owner-2");
  EXPECT_EQ(again.Text(EventField::Description), "changed");
}

// A row written by an older editor, or by hand, is read the one way the texts and the due
// rule both read it.
TEST_F(SchTabTest, MasksAndStartTimeAreNormalisedWhenRead) {
  SchRecord stored = FullRecord();
  stored.Days = "1";
  // The expected values differ by mask: in ExDays the "x" reads as set, while in Ord the "Y" reads
  // as clear. Short masks are filled with zeros, to 8 and 32 characters.
  stored.ExDays = "x0000001";
  stored.Ord = "01Y";
  stored.ST = "8:05";
  const int16_t key = Save(stored, "owner-1");
  const SchRecord r = Load(key);
  EXPECT_EQ(r.Days, "10000000");
  EXPECT_EQ(r.ExDays, "10000001");
  EXPECT_EQ(r.Ord, "01" + std::string(30, '0'));
  EXPECT_EQ(r.ST, "08:05");
}

TEST_F(SchTabTest, ARefusedWriteIsReportedAndEndsTheCopy) {
  const int16_t key = Save(FullRecord(), "owner-1");
  EventTable t;
  ASSERT_TRUE(t.Find("EventKey=" + std::to_string(key)));
  SetProgramTitle("KVSched");
  ui::TestHost host;
  host.host.ExpectMessageBox("KVSched").Answer(1).CheckBox([](const ui::MessageBoxCall& c) {
    EXPECT_EQ(c.text.rfind("Error occured in: SchTab->StorageToSchRecord\n\r", 0), 0u) << c.text;
    EXPECT_EQ(c.type, kReportErrorStyle);
  });
  EXPECT_FALSE(StorageToSchRecord(t, FullRecord(), "owner-2"));  // no Edit first
  // The title outlives the test, so it is emptied again for the tests that follow.
  SetProgramTitle("");
}

}  // namespace
}  // namespace ktw::scheduler
