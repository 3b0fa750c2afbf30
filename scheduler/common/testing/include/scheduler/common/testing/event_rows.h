// Events arranged by hand: a record written straight to the store, as the editor's Add
// leaves it, so a test can start from rows without driving a window.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "scheduler/common/sch_tab.h"
#include "scheduler/store/event_table.h"

namespace ktw::scheduler::testing {

// The record added to the event table for `owner`; the key the store gave it.
inline int16_t AddEventRow(const SchRecord& r, std::string_view owner) {
  EventTable t;
  EXPECT_TRUE(t.AddNew());
  EXPECT_TRUE(StorageToSchRecord(t, r, owner));
  EXPECT_TRUE(t.Update()) << t.LastError();
  return t.LastAddedKey();
}

// One field of the row with this key as the store holds it; `missing` when there is no row.
inline std::string RowText(int16_t key, EventField field, std::string_view missing) {
  EventTable t;
  if (!t.Find("EventKey=" + std::to_string(key))) return std::string(missing);
  return std::string(t.Text(field));
}

}  // namespace ktw::scheduler::testing
