/*
 * Checks day numbers, date and time formatting and the loading of the settings, partly against the
 * standard library's calendar and partly against tables of expected results. The formatting tests
 * fill a CKvIntlSettings by hand, while the IntlSettingsTest fixture points KTW_ROOT at a
 * temporary directory and has the loaders read a WIN.INI written there. The environment variable
 * and the source of day and month names outlive a single test, so the code that changes them also
 * puts them back.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "doclib/KvDates.h"

namespace {
namespace fs = std::filesystem;
using namespace std::chrono;

// Day number 0. A year counted from 1 March has its leap day last, which is why the four-year and
// 400-year cycles in KnownDays end on 29 February.
constexpr sys_days kEpoch = sys_days{year{1600} / March / 1};

KvCalendarDate Date(int y, int m, int d) {
  KvCalendarDate out;
  out.year = y;
  out.month = static_cast<uint8_t>(m);
  out.day = static_cast<uint8_t>(d);
  return out;
}

CKvIntlSettings Intl(const char* picture, uint32_t flags = kIntlTimeLeadingZero) {
  CKvIntlSettings s;
  std::snprintf(s.shortDate, sizeof s.shortDate, "%s", picture);
  std::snprintf(s.am, sizeof s.am, "am");
  std::snprintf(s.pm, sizeof s.pm, "pm");
  s.timeSep = ':';
  s.timeFlags = flags;
  return s;
}

// Every valid day, both directions, against the standard library's proleptic Gregorian
// calendar.
TEST(DayNumbers, EveryDayRoundTripsAgainstChrono) {
  const sys_days last = sys_days{year{2400} / December / 31};
  int32_t expected = 0;
  // The expected number runs in step with the date, from 0 to 292499. The asserts stop at the
  // first wrong day instead of reporting every later one.
  for (sys_days d = kEpoch; d <= last; d += days{1}, ++expected) {
    year_month_day ymd{d};
    const int y = int(ymd.year()), m = int(unsigned(ymd.month())), dd = int(unsigned(ymd.day()));
    int32_t n = -1;
    ASSERT_EQ(DateToDayNumber(Date(y, m, dd), n), 0) << y << "-" << m << "-" << dd;
    ASSERT_EQ(n, expected) << y << "-" << m << "-" << dd;
    KvCalendarDate back = DayNumberToDate(n);
    ASSERT_EQ(back.year, y) << n;
    ASSERT_EQ(back.month, m) << n;
    ASSERT_EQ(back.day, dd) << n;
    ASSERT_EQ(back.weekday, weekday{d}.c_encoding()) << n;
  }
}

// Every month of the day-number range, against the last day the standard library gives.
TEST(DayNumbers, DaysInMonthAgreesWithChrono) {
  for (int y = 1600; y <= 2400; ++y)
    for (unsigned m = 1; m <= 12; ++m)
      ASSERT_EQ(DaysInMonth(y, int(m)),
                int(unsigned(year_month_day_last{year{y} / month{m} / last}.day())))
          << y << "-" << m;
  EXPECT_EQ(DaysInMonth(2024, 0), 0);
  EXPECT_EQ(DaysInMonth(2024, 13), 0);
}

TEST(DayNumbers, BelowZeroContinuesTheCalendar) {
  // -1 is 29 February 1600, -60 is 1 January 1600 and -146097 is one whole 400-year cycle back, 1
  // March 1200. A division that rounds toward zero would pick the wrong cycle here. Only this
  // direction is tested, since DateToDayNumber refuses dates before day 0.
  for (int32_t n : {-1, -59, -60, -146097, -146098, -500000}) {
    year_month_day want{kEpoch + days{n}};
    KvCalendarDate got = DayNumberToDate(n);
    EXPECT_EQ(got.year, int(want.year())) << n;
    EXPECT_EQ(got.month, unsigned(want.month())) << n;
    EXPECT_EQ(got.day, unsigned(want.day())) << n;
    EXPECT_EQ(got.weekday, weekday{kEpoch + days{n}}.c_encoding()) << n;
  }
}

TEST(DayNumbers, KnownDays) {
  struct Case {
    int32_t n;
    int y, m, d, weekday;
  };
  // The last day of a cycle is its length less one: 146097 - 1 for 400 years and 1461 - 1 for
  // four. The weekday counts from Sunday as 0.
  const Case cases[] = {
      {0, 1600, 3, 1, 3},                                 // a Wednesday
      {146096, 2000, 2, 29, 2},                           // last day of the first 400 years
      {1460, 1604, 2, 29, 0},                             // last day of the first 4 years
      {145005, 1997, 3, 5, 3},  {36523, 1700, 2, 28, 0},  // 1700 is no leap year
  };
  for (const Case& c : cases) {
    KvCalendarDate got = DayNumberToDate(c.n);
    EXPECT_EQ(got.year, c.y) << c.n;
    EXPECT_EQ(got.month, c.m) << c.n;
    EXPECT_EQ(got.day, c.d) << c.n;
    EXPECT_EQ(got.weekday, c.weekday) << c.n;
  }
}

TEST(DayNumbers, InvalidDatesAreRefusedAndLeaveTheOutput) {
  const KvCalendarDate invalid[] = {
      Date(1900, 2, 29), Date(1600, 2, 28), Date(1600, 1, 31), Date(1599, 12, 31),
      Date(100, 6, 1),   Date(2401, 1, 1),  Date(1997, 4, 31), Date(1997, 13, 1),
      Date(1997, 0, 1),  Date(1997, 1, 0),  Date(1997, 1, 32), Date(-5, 1, 1),
  };
  for (const KvCalendarDate& d : invalid) {
    // A refusal must leave this value alone. The list covers both ends of the range, with 28
    // February 1600 before day 0 and 2401 past the last year, and the year 100, which no longer
    // counts as a two-digit year.
    int32_t n = 12345;
    EXPECT_EQ(DateToDayNumber(d, n), 1) << d.year << "-" << int(d.month) << "-" << int(d.day);
    EXPECT_EQ(n, 12345);
  }
  int32_t n = 0;
  EXPECT_EQ(DateToDayNumber(Date(2000, 2, 29), n), 0);
  EXPECT_EQ(n, 146096);
  EXPECT_EQ(DateToDayNumber(Date(97, 3, 5), n), 0);  // two-digit years are the 1900s
  EXPECT_EQ(n, 145005);
  EXPECT_EQ(DateToDayNumber(Date(1600, 3, 1), n), 0);
  EXPECT_EQ(n, 0);
}

TEST(FormatDate, Pictures) {
  struct Case {
    const char* picture;
    int m, d, y;
    const char* want;
  };
  // The numbers are month, day and year, in FormatDate's order. Quote marks are dropped, so the
  // doubled one in 'it''s' closes one quoted text and opens the next, and no apostrophe appears.
  const Case cases[] = {
      {"dd.MM.yyyy", 3, 5, 1997, "05.03.1997"},
      {"d MMM yy", 3, 5, 1997, "5 Mar 97"},
      {"dddd", 3, 5, 1997, "Wednesday"},
      {"ddd, MMMM d", 3, 5, 1997, "Wed, March 5"},
      {"M/D/Y", 12, 25, 2003, "12/25/03"},
      {"yyy-yyyyy", 1, 2, 2003, "03-03"},  // only a run of four gives the full year
      {"DDDDD MMMMM|", 1, 2, 2003, " |"},  // runs of five or more give nothing
      {"dD", 1, 2, 2003, "22"},            // runs end where the case changes
      {"\"Day\" d 'of' MMMM", 7, 4, 1999, "Day 4 of July"},
      {"d 'open", 7, 4, 1999, "4 open"},  // a lone quote copies the rest
      {"'it''s' d", 7, 4, 1999, "its 4"},
      {"dddd", 2, 30, 1997, ""},  // no weekday for an invalid date
      {"ddd d", 2, 30, 1997, " 30"},
      {"yy", 1, 1, 5, "05"},
      {"", 1, 1, 2000, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatDate(Intl(c.picture), c.m, c.d, c.y), c.want) << c.picture;
}

TEST(FormatDate, LongestPictureDoesNotOverflow) {
  CKvIntlSettings s = Intl("");
  std::memset(s.shortDate, 0, sizeof s.shortDate);
  // 79 characters of four-letter runs with blanks: every run a full name.
  std::string pic;
  while (pic.size() + 5 <= 79) pic += "MMMM ";
  std::memcpy(s.shortDate, pic.data(), pic.size());
  std::string out = FormatDate(s, 9, 1, 2000);
  // The picture has 15 runs with a blank each, and "September " has ten characters, so 75
  // characters grow to 150.
  EXPECT_EQ(out.size(), (pic.size() / 5) * std::strlen("September "));
  // A picture without its terminator is read no further than the field.
  for (size_t i = 0; i < sizeof s.shortDate; ++i) s.shortDate[i] = i % 3 == 2 ? '/' : 'd';
  // The field's 80 characters hold 26 groups of "dd/" and a final "dd".
  std::string want;
  for (int i = 0; i < 26; ++i) want += "01/";
  EXPECT_EQ(FormatDate(s, 1, 1, 2000), want + "01");
}

TEST(FormatTime, Clocks) {
  struct Case {
    uint32_t flags;
    char sep;
    int h, m, s;
    const char* want;
  };
  // Without the leading-zero flag a one-digit hour is padded with a blank, so the width stays the
  // same. On the 12-hour clock hour 0 is 12 am and hour 12 is 12 pm.
  const Case cases[] = {
      {0, ':', 13, 5, 9, " 1:05:09pm"},
      {0, ':', 0, 5, 9, "12:05:09am"},
      {0, ':', 12, 0, 0, "12:00:00pm"},
      {0, ':', 11, 59, 59, "11:59:59am"},
      {kIntlTimeLeadingZero, '.', 9, 1, 2, "09.01.02am"},
      {kIntlTime24Hour | kIntlTimeLeadingZero, ':', 13, 5, 9, "13:05:09"},
      {kIntlTime24Hour, ':', 7, 5, 9, " 7:05:09"},
      {kIntlTime24Hour | kIntlTimeLeadingZero, ':', 0, 0, 0, "00:00:00"},
  };
  for (const Case& c : cases) {
    CKvIntlSettings s = Intl("", c.flags);
    s.timeSep = c.sep;
    EXPECT_EQ(FormatTime(s, c.h, c.m, c.s), c.want) << c.h << ":" << c.m;
  }
}

TEST(SplitTimeOfDay, Parts) {
  struct Case {
    double time;
    int h, m, s;
    uint32_t us;
  };
  // Times are microseconds since midnight held in a double. A day is 8.64e10 of them, far below
  // 2^53, so whole microseconds are exact.
  const double day = 86400e6;
  const Case cases[] = {
      {0, 0, 0, 0, 0},
      {(13 * 3600 + 5 * 60 + 9) * 1e6 + 250000, 13, 5, 9, 250000},
      {day - 1, 23, 59, 59, 999999},
      {3599e6, 0, 59, 59, 0},
      {day + 61e6, 0, 1, 1, 0},               // past one day: modulo one day
      {-1e6, 0, 0, 0, 0},                     // negative: midnight
      {-1.7976931348623157e308, 0, 0, 0, 0},  // the missing time
      {NAN, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    KvTimeOfDay t = SplitTimeOfDay(c.time);
    EXPECT_EQ(t.hour, c.h) << c.time;
    EXPECT_EQ(t.minute, c.m) << c.time;
    EXPECT_EQ(t.second, c.s) << c.time;
    EXPECT_EQ(t.microseconds, c.us) << c.time;
  }
  // Exact seconds survive the floating-point arithmetic for every second of a day.
  for (int s = 0; s < 86400; ++s) {
    KvTimeOfDay t = SplitTimeOfDay(s * 1e6);
    ASSERT_EQ(t.hour * 3600 + t.minute * 60 + t.second, s);
  }
}

TEST(DateOrder, FromPicture) {
  struct Case {
    const char* picture;
    const char* want;
  };
  // Letters may be missing: "MMMM yyyy" has no day and still puts d first, and "#/#/#" has none of
  // the three and gives d/m/y. Only the empty picture falls back to m/d/y.
  const Case cases[] = {
      {"yyyy-MM-dd", "y/m/d"}, {"M/D/Y", "m/d/y"},    {"dd.MM.yyyy", "d/m/y"},
      {"", "m/d/y"},           {"#/#/#", "d/m/y"},    {"yy/dd/MM", "y/d/m"},
      {"dd/yy/MM", "d/y/m"},   {"MM/yy/dd", "m/y/d"}, {"MMMM yyyy", "d/m/y"},
      {"'Year' yy", "d/m/y"},  // the letters of a quoted text count too
  };
  for (const Case& c : cases) EXPECT_EQ(DateOrder(Intl(c.picture)), c.want) << c.picture;
}

TEST(DateNames, BuiltInAndFromSource) {
  EXPECT_EQ(DayName(0), "Sunday");
  EXPECT_EQ(DayName(6), "Saturday");
  EXPECT_EQ(DayName(7), "");
  EXPECT_EQ(DayName(-1), "");
  EXPECT_EQ(MonthName(1), "January");
  EXPECT_EQ(MonthName(12), "December");
  EXPECT_EQ(MonthName(0), "");
  EXPECT_EQ(MonthName(13), "");
  // The ids show through in the names: day 3 is 1200 + 3 and month 12 is 1207 + 12. The source
  // stays in force until it is replaced, so it is set to null below to bring back the built-in
  // names for later tests.
  SetDateNameSource([](uint32_t id) { return "#" + std::to_string(id); });
  EXPECT_EQ(DayName(3), "#1203");
  EXPECT_EQ(MonthName(12), "#1219");
  // The run ddd takes the first three characters of the name, so "#1203" becomes "#12".
  EXPECT_EQ(FormatDate(Intl("ddd MMMM"), 3, 5, 1997), "#12 #1210");
  SetDateNameSource(nullptr);
  EXPECT_EQ(MonthName(3), "March");
}

class IntlSettingsTest : public ::testing::Test {
 protected:
  // The old value is saved before the first assertion, because TearDown runs even when SetUp fails
  // and would otherwise unset the variable. mkdtemp writes into its template, so that has to be an
  // array.
  void SetUp() override {
    const char* old = getenv("KTW_ROOT");
    if (old) oldRoot_ = old;
    char tmpl[] = "/tmp/ktw-intl-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    fs::create_directories(root_ / "windows");
    setenv("KTW_ROOT", root_.c_str(), 1);
  }
  void TearDown() override {
    if (oldRoot_.empty())
      unsetenv("KTW_ROOT");
    else
      setenv("KTW_ROOT", oldRoot_.c_str(), 1);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  void WinIni(const std::string& text) {
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // settings are loaded.
    std::ofstream(root_ / "windows" / "WIN.INI", std::ios::binary) << text;
  }
  fs::path root_;
  std::string oldRoot_;
};

TEST_F(IntlSettingsTest, DefaultsWithoutWinIni) {
  CKvIntlSettings s;
  LoadDateSettings(s);
  LoadTimeSettings(s);
  EXPECT_STREQ(s.shortDate, "M/D/Y");
  EXPECT_STREQ(s.am, "am");
  EXPECT_STREQ(s.pm, "pm");
  EXPECT_EQ(s.timeSep, ':');
  EXPECT_EQ(s.timeFlags, kIntlTimeLeadingZero);
}

TEST_F(IntlSettingsTest, ReadsIntlSection) {
  // The entry under [windows] has the same key and must not be picked up. Only the first character
  // of sTime counts, iTime=1 selects the 24-hour clock and iTLZero=0 clears the default leading
  // zero.
  WinIni(
      "[windows]\r\nsShortDate=wrong\r\n[Intl]\r\nsShortDate=dd.MM.yyyy\r\n"
      "s1159=VORM\r\ns2359=NachMittagsZeit\r\nsTime=.x\r\niTime=1\r\niTLZero=0\r\n");
  CKvIntlSettings s;
  LoadDateSettings(s);
  LoadTimeSettings(s);
  EXPECT_STREQ(s.shortDate, "dd.MM.yyyy");
  EXPECT_STREQ(s.am, "vorm");
  EXPECT_STREQ(s.pm, "nachmit");  // seven characters at most, lower-cased
  EXPECT_EQ(s.timeSep, '.');
  EXPECT_EQ(s.timeFlags, kIntlTime24Hour);
  EXPECT_EQ(FormatTime(s, 7, 5, 9), " 7.05.09");
}

TEST_F(IntlSettingsTest, EmptySeparatorAndLongPicture) {
  // The section name must match in lower case too. Of the 100 characters 79 are kept, which leaves
  // the last byte of the field for the terminator, and an empty separator becomes a blank.
  WinIni("[intl]\r\nsTime=\r\nsShortDate=" + std::string(100, 'd') + "\r\n");
  CKvIntlSettings s;
  LoadDateSettings(s);
  LoadTimeSettings(s);
  EXPECT_EQ(s.timeSep, ' ');
  EXPECT_EQ(std::strlen(s.shortDate), 79u);
}

}  // namespace
