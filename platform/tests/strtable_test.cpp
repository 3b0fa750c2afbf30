/*
 * Checks lookup of strings by numeric id in one shared constant table, copied into a caller's
 * buffer by LoadString or returned by Load, which cuts at 255 characters.
 */
#include "platform/strtable.h"

#include <gtest/gtest.h>

#include <string>

using ktw::platform::StringTable;

namespace {
const std::string kLong(300, 'x');
// For a repeated id the first entry wins, and 0 is an id like any other.
const StringTable kTable{
    {813, "DOS"}, {0, "zero id"}, {900, ""}, {901, kLong}, {813, "ignored duplicate"}};
}  // namespace

TEST(StringTable, LoadStringCopiesAndCuts) {
  // The size includes the terminator: "DOS" in 3 bytes becomes "DO" and returns 2.
  struct Case {
    uint32_t id;
    int size;
    int want;
    std::string text;
  } cases[] = {
      {813, 256, 3, "DOS"},
      {813, 4, 3, "DOS"},
      {813, 3, 2, "DO"},
      {813, 1, 0, ""},
      {0, 256, 7, "zero id"},
      {900, 16, 0, ""},
      {901, 256, 255, std::string(255, 'x')},
      {12345, 16, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << "/" << c.size);
    // Longer than the largest size tried, 256, so the byte after the buffer can be inspected.
    std::string buf(300, '#');
    EXPECT_EQ(kTable.LoadString(c.id, buf.data(), c.size), c.want);
    EXPECT_EQ(std::string(buf.c_str()), c.text);
    EXPECT_EQ(buf[c.size], '#');  // nothing written past the buffer
  }
  char untouched = '#';
  EXPECT_EQ(kTable.LoadString(813, &untouched, 0), 0);
  EXPECT_EQ(kTable.LoadString(813, &untouched, -5), 0);
  EXPECT_EQ(untouched, '#');
  EXPECT_EQ(kTable.LoadString(813, nullptr, 16), 0);
}

TEST(StringTable, LoadAndHas) {
  EXPECT_EQ(kTable.Load(813), "DOS");
  EXPECT_EQ(kTable.Load(901), std::string(255, 'x'));
  EXPECT_EQ(kTable.Load(777), "");
  // Has tells a stored empty text from an absent id.
  EXPECT_TRUE(kTable.Has(900));
  EXPECT_FALSE(kTable.Has(777));
}
