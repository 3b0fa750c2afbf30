/*
 * Checks the rules that bring a schedule record into one stored form, and the table of output
 * destinations. Masks are cut or padded to a fixed length, and start times become zero-padded
 * HH:MM. The functions that read a mask must give the same answer before and after normalising, so
 * a record in either form behaves alike.
 */
#include <gtest/gtest.h>

#include "scheduler/common/sch_record.h"

namespace ktw::scheduler {
namespace {

TEST(Masks, NormalisedToTheirLengthWithOnlyOneSetting) {
  struct Case {
    std::string_view mask;
    std::string_view days;    // Days and Ord read every character this way
    std::string_view exDays;  // ExDays keeps its switch
  };
  // Short masks are padded with "0" on the right and long ones are cut, so twelve characters
  // become eight. In "0Y1 1" only characters 2 and 4 are "1"; the Y and the blank count as unset.
  const Case cases[] = {
      {"", "00000000", "00000000"},
      {"01000001", "01000001", "01000001"},
      {"1", "10000000", "10000000"},
      {"x1", "01000000", "11000000"},     // any switch character but "0" turns exclusion on
      {"0Y1 1", "00101000", "00101000"},  // only "1" sets a day
      {"011111111111", "01111111", "01111111"},
      {"T0000001", "00000001", "10000001"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NormaliseFlagMask(c.mask, kDaysMaskLength), c.days) << c.mask;
    EXPECT_EQ(NormaliseExDaysMask(c.mask), c.exDays) << c.mask;
  }
  EXPECT_EQ(NormaliseFlagMask("1", kOrdMaskLength), "1" + std::string(31, '0'));
  EXPECT_EQ(NormaliseFlagMask(std::string(40, '1'), kOrdMaskLength), std::string(32, '1'));
}

// The readers agree with the normalised form for every mask, so a record read before or after
// normalising shows and runs the same.
TEST(Masks, ReadersMatchTheNormalisedForm) {
  const std::string_view masks[] = {"",         "0",        "1",    "x",        "01000001",
                                    "10000001", "x0000001", "0111", "1 1 1 1 1"};
  for (std::string_view mask : masks) {
    const std::string exDays = NormaliseExDaysMask(mask);
    EXPECT_EQ(ExclusionOn(mask), ExclusionOn(exDays)) << mask;
    for (int w = 0; w < 7; ++w) {
      EXPECT_EQ(IsExcludedWeekday(mask, w), IsExcludedWeekday(exDays, w)) << mask << " " << w;
      // Weekday 0 is Sunday, at character 1, because character 0 is the switch; the index comes to
      // w + 1. A day is excluded only when both the switch and its own flag are set.
      EXPECT_EQ(IsExcludedWeekday(exDays, w), exDays[0] == '1' && exDays[2 + w - 1] == '1')
          << mask << " " << w;
    }
  }
}

TEST(StartTimes, ReadAsZeroPaddedHoursAndMinutes) {
  struct Case {
    std::string_view text;
    std::optional<std::string> want;
  };
  // One hour digit is enough, but minutes and seconds need two. Seconds are checked and then
  // dropped, so "14:07:30" gives "14:07" while "08:05:6" is refused.
  const Case cases[] = {
      {"08:05", "08:05"},       {"8:05", "08:05"},         {" 9:30 ", "09:30"},
      {"14:07:30", "14:07"},    {"0:00", "00:00"},         {"23:59", "23:59"},
      {"24:00", std::nullopt},  {"12:60", std::nullopt},   {"8:5", std::nullopt},
      {"805", std::nullopt},    {"08:05pm", std::nullopt}, {"", std::nullopt},
      {"123:00", std::nullopt}, {"08:05:6", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(NormaliseStartTime(c.text), c.want) << c.text;
}

TEST(StartTimes, NormalisedTextsSortInTimeOrder) {
  SchRecord early, late;
  // As plain text "9:30" sorts after "10:15"; padded to "09:30" it sorts before it.
  early.ST = "9:30";
  late.ST = "10:15";
  NormaliseSchedule(early);
  NormaliseSchedule(late);
  EXPECT_LT(early.ST, late.ST);
}

TEST(Schedules, NormalisingARecordLeavesAnUnreadableTimeForTheCaller) {
  SchRecord r;
  r.ST = "soon";
  r.Days = "1";
  r.ExDays = "Y";
  r.Ord = "01";
  NormaliseSchedule(r);
  EXPECT_EQ(r.ST, "soon");
  EXPECT_EQ(r.Days, "10000000");
  EXPECT_EQ(r.ExDays, "10000000");
  EXPECT_EQ(r.Ord, "01" + std::string(30, '0'));
}

TEST(OutputDestinations, PositionsAndCodes) {
  struct Case {
    int position;
    int code;
    bool takesFile;
  };
  // Position and code agree up to 7, then the codes jump: position 8 is code 12 and position 9 is
  // code 13. Codes must therefore be looked up and not used as list positions.
  const Case cases[] = {{0, 0, true}, {1, 1, false}, {2, 2, false}, {3, 3, true},  {4, 4, true},
                        {5, 5, true}, {6, 6, false}, {7, 7, true},  {8, 12, true}, {9, 13, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(DestinationCodeAt(c.position), c.code);
    EXPECT_EQ(ListPositionOf(c.code), c.position);
    EXPECT_EQ(kOutputDestinations[c.position].takesOutputFile, c.takesFile);
  }
  // Codes in the gap from 8 to 11, and values beyond either end, give no result instead of a
  // neighbouring entry.
  for (int code : {-1, 8, 9, 10, 11, 14}) EXPECT_EQ(ListPositionOf(code), std::nullopt) << code;
  for (int position : {-1, 10}) EXPECT_EQ(DestinationCodeAt(position), std::nullopt);
  EXPECT_EQ(kOutputDestinations[8].text, "ActiveX Viewer File");
}

}  // namespace
}  // namespace ktw::scheduler
