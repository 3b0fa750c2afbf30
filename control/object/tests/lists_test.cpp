/*
 * Checks how a semicolon-separated text fills a fixed set of slots and how one slot is turned back
 * into text. The three Split functions replace the whole set, so nothing of an earlier list
 * survives, while SetJoinEntry changes a single slot and can leave its alias alone.
 * ParameterEntryText and JoinEntryText do the reverse for one slot.
 */
#include "control/object/lists.h"

#include <gtest/gtest.h>

namespace ktw::control {
namespace {

// An empty piece still takes its slot, so "A;;C" puts C in the third. Pieces after the eighth are
// dropped, and spaces and "=" stay in the text.
TEST(SplitFieldList, PiecesFillTheSlotsInOrder) {
  struct Case {
    const char* text;
    FieldSlots want;
  } cases[] = {
      {"A;B", {"A", "B", "", "", "", "", "", ""}},
      {"", {"", "", "", "", "", "", "", ""}},
      {"A;;C", {"A", "", "C", "", "", "", "", ""}},
      {"A;", {"A", "", "", "", "", "", "", ""}},
      {";", {"", "", "", "", "", "", "", ""}},
      {"1;2;3;4;5;6;7;8;9;10", {"1", "2", "3", "4", "5", "6", "7", "8"}},
      {" A ;B=C", {" A ", "B=C", "", "", "", "", "", ""}},
  };
  for (const Case& c : cases) {
    FieldSlots slots;
    slots.fill("old");
    SplitFieldList(c.text, slots);
    EXPECT_EQ(slots, c.want) << c.text;
  }
}

TEST(SplitParameterList, EveryNameAndValueIsWritten) {
  ParameterSlots slots;
  slots.names.fill("old");
  slots.values.fill("old");
  SplitParameterList("X=1;Y;=v;A=b=c", slots);
  EXPECT_EQ(ParameterEntryText(slots, 0), "X=1");
  EXPECT_EQ(ParameterEntryText(slots, 1), "Y=");
  EXPECT_EQ(slots.names[2], "");
  EXPECT_EQ(slots.values[2], "v");
  EXPECT_EQ(slots.names[3], "A");
  EXPECT_EQ(slots.values[3], "b=c");  // split at the first "="
  // An unused parameter slot reads "=", unlike a join slot without an alias, which reads as empty.
  for (int k = 4; k < kParameterSlots; ++k) EXPECT_EQ(ParameterEntryText(slots, k), "=") << k;
}

TEST(SplitJoinList, TheWholeListReplacesAliasesToo) {
  JoinSlots slots;
  SplitJoinList("A=T1", slots);
  EXPECT_EQ(JoinEntryText(slots, 0), "A=T1");
  SplitJoinList("T2;B=T3", slots);
  EXPECT_EQ(slots.tables[0], "T2");
  EXPECT_EQ(slots.aliases[0], "");
  EXPECT_EQ(JoinEntryText(slots, 0), "");  // no alias, no entry text
  EXPECT_EQ(JoinEntryText(slots, 1), "B=T3");
  SplitJoinList("", slots);
  EXPECT_EQ(slots, JoinSlots{});
}

TEST(SetJoinEntry, ABareTableKeepsTheSlotsAlias) {
  JoinSlots slots;
  SetJoinEntry(slots, 0, "A=T1");
  SetJoinEntry(slots, 0, "");
  EXPECT_EQ(slots.aliases[0], "A");
  EXPECT_EQ(slots.tables[0], "");
  EXPECT_EQ(JoinEntryText(slots, 0), "A=");
  // 8 is the last valid index.
  SetJoinEntry(slots, 8, "Z=T=U");
  EXPECT_EQ(slots.aliases[8], "Z");
  EXPECT_EQ(slots.tables[8], "T=U");
  // Out of range: nothing happens, nothing is overrun.
  const JoinSlots before = slots;
  SetJoinEntry(slots, 9, "Q=R");
  SetJoinEntry(slots, -1, "Q=R");
  EXPECT_EQ(slots, before);
  EXPECT_EQ(JoinEntryText(slots, 9), "");
}

}  // namespace
}  // namespace ktw::control
