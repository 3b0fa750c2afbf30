/*
 * Feeds tables of texts to the date, event and log criteria parsers and compares the results, with
 * a marker in each table for a refusal: year 0, key 0 or an empty optional. A text is taken whole
 * or refused, so stray text at its end is not silently dropped. DateTimeText is tested in the
 * other direction as well, by writing text from numbers and then reading calendar facts back from
 * that text.
 */
#include <gtest/gtest.h>

#include "scheduler/store/criteria.h"
#include "scheduler/store/date_time_text.h"

namespace ktw::scheduler {
namespace {

// Month and day take one or two digits, the year two or four. A two-digit year belongs to the
// 2000s, so 97 is 2097 and not 1997. Near the limits, 03/01/1600 and 12/31/2400 are accepted while
// 02/28/1600 and 01/01/2401 are not. 2100 has no February 29 because a century year is a leap year
// only when 400 divides it.
TEST(DateTextTest, ReadsBothFormsAndTheLeapYears) {
  struct Case {
    const char* text;
    int year, month, day;  // year 0: not a date
  };
  const Case cases[] = {
      {"02/29/2000", 2000, 2, 29},
      {"2/29/00", 2000, 2, 29},
      {"02/29/2024", 2024, 2, 29},
      {"2/29/24", 2024, 2, 29},
      {"02/29/2100", 0, 0, 0},
      {"02/28/2100", 2100, 2, 28},
      {"1/5/97", 2097, 1, 5},
      {"12/31/99", 2099, 12, 31},
      {"01/25/1997", 1997, 1, 25},
      {"02/29/2023", 0, 0, 0},
      {"13/01/2024", 0, 0, 0},
      {"00/10/2024", 0, 0, 0},
      {"1/32/24", 0, 0, 0},
      {"1/1/024", 0, 0, 0},
      {"1/1/2", 0, 0, 0},
      {"001/1/2024", 0, 0, 0},
      {"1-1-2024", 0, 0, 0},
      {"1/1/2024 ", 0, 0, 0},
      {"", 0, 0, 0},
      {"02/28/1600", 0, 0, 0},
      {"03/01/1600", 1600, 3, 1},
      {"12/31/2400", 2400, 12, 31},
      {"01/01/2401", 0, 0, 0},
  };
  for (const auto& c : cases) {
    const auto d = ParseDateText(c.text);
    if (c.year == 0) {
      EXPECT_FALSE(d) << c.text;
      continue;
    }
    // Has to stop the test on failure, because the lines below dereference the optional.
    ASSERT_TRUE(d) << c.text;
    EXPECT_EQ(d->year, c.year) << c.text;
    EXPECT_EQ(d->month, c.month) << c.text;
    EXPECT_EQ(d->day, c.day) << c.text;
  }
}

TEST(DateTextTest, WritesOneCanonicalFormAndAnswersCalendarQuestions) {
  DateTimeText dt;
  struct Case {
    int month, day, year;
    const char* text;
    // Weekdays count from 1 for Sunday, so 02/29/2000, a Tuesday, gives 3.
    int weekday, days;
  };
  const Case cases[] = {
      {2, 29, 2000, "02/29/2000", 3, 29}, {2, 1, 2024, "02/01/2024", 5, 29},
      {2, 1, 2100, "02/01/2100", 2, 28},  {1, 25, 97, "01/25/2097", 6, 31},
      {4, 30, 2024, "04/30/2024", 3, 30}, {12, 31, 1999, "12/31/1999", 6, 31},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dt.DateText(c.month, c.day, c.year), c.text);
    EXPECT_EQ(dt.WeekdayOf(c.text), c.weekday) << c.text;
    EXPECT_EQ(dt.DaysInMonth(c.text), c.days) << c.text;
  }
  // Invalid input gives an empty text or 0. Neither can be mistaken for an answer, since weekdays
  // start at 1 and a month has at least 28 days.
  EXPECT_EQ(dt.DateText(2, 29, 2100), "");
  EXPECT_EQ(dt.WeekdayOf("not a date"), 0);
  EXPECT_EQ(dt.DaysInMonth("2/30/24"), 0);
  EXPECT_EQ(dt.TimeText(9, 5, 0), "09:05:00");
  EXPECT_EQ(dt.TimeText(23, 59, 59), "23:59:59");
  EXPECT_EQ(dt.TimeText(24, 0, 0), "");
  EXPECT_EQ(dt.TimeText(0, -1, 0), "");
}

TEST(CriteriaTest, EventCriteria) {
  struct Case {
    const char* text;
    int key;  // 0: refused
  };
  // The name ignores case, and blanks may surround the number. Keys run from 1 to 32767, the top
  // of a signed 16-bit integer. A minus sign, quotes, hex or a further condition refuses the whole
  // text.
  const Case cases[] = {
      {"EventKey=12", 12}, {"eventkey = 7 ", 7}, {"EventKey=32767", 32767}, {"EventKey=32768", 0},
      {"EventKey=0", 0},   {"EventKey=-3", 0},   {"EventKey=1 or 1=1", 0},  {"EventKey='1'", 0},
      {"EventKey=", 0},    {"Key=1", 0},         {"EventKey=0x10", 0},      {"", 0},
  };
  for (const auto& c : cases) {
    const auto key = ParseEventCriteria(c.text);
    if (c.key == 0)
      EXPECT_FALSE(key) << c.text;
    else
      EXPECT_EQ(key, c.key) << c.text;
  }
}

// A quote ends a value only at the end of the text or before an "and" that starts another
// criterion. In report='x' or '1'='1' the inner quotes therefore stay, giving the value x' or
// '1'='1. Doubled quotes and backslashes are kept as they are, an unknown or repeated column is
// refused, and column names come back in one fixed spelling.
TEST(CriteriaTest, LogCriteriaKeepQuotesInsideValues) {
  using V = std::vector<LogCriterion>;
  struct Case {
    const char* text;
    std::optional<V> want;
  };
  const Case cases[] = {
      {"endingtime='10:00:00' and endingdate='01/02/2024' and report='a.ktw'",
       V{{"EndingTime", "10:00:00"}, {"EndingDate", "01/02/2024"}, {"Report", "a.ktw"}}},
      {"report='O'Brien.ktw'", V{{"Report", "O'Brien.ktw"}}},
      {"report='x' or '1'='1'", V{{"Report", "x' or '1'='1"}}},
      {"report='it''s'", V{{"Report", "it''s"}}},
      {"report='a' and endingdate='b'", V{{"Report", "a"}, {"EndingDate", "b"}}},
      {"report='a and endingdate=b'", V{{"Report", "a and endingdate=b"}}},
      {"REPORT = 'a'  AND  EndingTime='t'", V{{"Report", "a"}, {"EndingTime", "t"}}},
      {"report=''", V{{"Report", ""}}},
      {"report='a' and report='b'", std::nullopt},
      {"status='x'", std::nullopt},
      {"report=a", std::nullopt},
      {"report='a", std::nullopt},
      {"report='a' or endingdate='b'", V{{"Report", "a' or endingdate='b"}}},
      {"report='a\\' and endingdate='b'", V{{"Report", "a\\"}, {"EndingDate", "b"}}},
      {"report='a; drop table Log'", V{{"Report", "a; drop table Log"}}},
      {"report='x'; drop table Log", std::nullopt},
      {"report='{fn x}'", V{{"Report", "{fn x}"}}},
      {"report='a\nb'", V{{"Report", "a\nb"}}},
      // Only blanks and tabs separate criteria: the rest stays in the value.
      {"report='a'\nand endingdate='b'", V{{"Report", "a'\nand endingdate='b"}}},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = ParseLogCriteria(c.text);
    // Compared first, so that a wrong refusal stops the test before either optional is
    // dereferenced. The size check below protects the indexing in the same way.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
    if (!got) continue;
    ASSERT_EQ(got->size(), c.want->size()) << c.text;
    for (size_t i = 0; i < got->size(); ++i) {
      EXPECT_EQ((*got)[i].column, (*c.want)[i].column) << c.text;
      EXPECT_EQ((*got)[i].value, (*c.want)[i].value) << c.text;
    }
  }
}

}  // namespace
}  // namespace ktw::scheduler
