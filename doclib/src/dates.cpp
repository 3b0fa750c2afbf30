// Day numbers, regional settings and the date and time formatters.
#include "doclib/KvDates.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/profile.h"
#include "platform/text.h"

namespace {

// Month lengths counted from March (February last, without its leap day).
constexpr int kMonthDays[12] = {31, 30, 31, 30, 31, 31, 30, 31, 30, 31, 31, 28};
constexpr int32_t kDaysPer400Years = 146097;  // also a whole number of weeks

constexpr const char* kDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};
constexpr const char* kMonthNames[12] = {"January",   "February", "March",    "April",
                                         "May",       "June",     "July",     "August",
                                         "September", "October",  "November", "December"};

// Null selects the built-in English names. DayName and MonthName both consult it on each call, so
// a change shows in the next text formatted.
DateNameSource g_nameSource = nullptr;

bool IsLeapYear(int32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

void AppendNumber(std::string& out, const char* fmt, int value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, fmt, value);
  out += buf;
}

}  // namespace

// Day 0 is 1 March 1600. Years are counted from March, which puts the leap day at the very end of
// a year. Returns 1 and leaves dayNumber untouched when the date is refused. Example: 1 March 2000
// gives y = 400, so 146000 + 100 - 4 + 1 = 146097, exactly one 400-year cycle.
int DateToDayNumber(const KvCalendarDate& date, int32_t& dayNumber) {
  int32_t year = date.year;
  const int month = date.month, day = date.day;
  if (day < 1 || day > 31 || month < 1 || month > 12) return 1;
  // This must precede the range check: 99 becomes 1999, while 100 stays as it is and is refused.
  if (year >= 0 && year <= 99) year += 1900;
  if (year < 1600 || year > 2400 || (year == 1600 && month < 3)) return 1;
  // January and February belong to the March year that began before them. For early 1600 y would
  // be -1, hence the extra test above.
  int32_t y = year - 1600 - (month < 3 ? 1 : 0);
  int m = (month + 9) % 12;
  // Index 11 is February. The leap test takes the calendar year, not y, because y is already one
  // lower for February.
  if (day > kMonthDays[m] && !(m == 11 && day == 29 && IsLeapYear(year))) return 1;
  int32_t before = 0;
  for (int i = 0; i < m; ++i) before += kMonthDays[i];
  dayNumber = 365 * y + y / 4 - y / 100 + y / 400 + before + day - 1;
  return 0;
}

KvCalendarDate DayNumberToDate(int32_t dayNumber) {
  // Days before 1 March 1600 are moved forward by whole 400-year cycles, which keep both the
  // calendar and the weekday.
  int64_t n = dayNumber;
  int32_t cycles = 0;
  if (n < 0) {
    // Rounded up so that n ends at zero or above: day -1 takes one cycle and becomes 146096, which
    // comes out as 29 February 1600.
    cycles = static_cast<int32_t>((-n + kDaysPer400Years - 1) / kDaysPer400Years);
    n += static_cast<int64_t>(cycles) * kDaysPer400Years;
  }
  int64_t q400 = n / kDaysPer400Years, r = n % kDaysPer400Years;
  // A century here has 36524 days, but the fourth has one more, so the last day of a cycle gives
  // q100 = 4 and r = 0.
  int64_t q100 = r / 36524;
  r %= 36524;
  int64_t q4 = r / 1461;
  r %= 1461;
  int64_t y = ((4 * q400 + q100) * 25 + q4) * 4 + r / 365;
  int d = static_cast<int>(r % 365) + 1;
  int index = 0;
  // Both cases are a 29 February that closes a four-year group or the whole cycle. The divisions
  // have already counted it into the next year, so y goes back by one.
  if (r == 1460 || (r == 0 && q100 == 4)) {
    index = 11;
    d = 29;
    --y;
  } else {
    while (index < 11 && d > kMonthDays[index]) d -= kMonthDays[index++];
  }
  KvCalendarDate out;
  // Indexes 10 and 11 are January and February, which lie in the calendar year after the one their
  // March year began in.
  out.year = static_cast<int32_t>(1600 + y + (index >= 10 ? 1 : 0) - 400LL * cycles);
  int month = (index + 3) % 12;
  out.month = static_cast<uint8_t>(month == 0 ? 12 : month);
  out.day = static_cast<uint8_t>(d);
  // Day 0 was a Wednesday, hence the 3, with Sunday as 0. n is not negative here, so the remainder
  // is not either.
  out.weekday = static_cast<uint8_t>((n % 7 + 3) % 7);
  return out;
}

// Gives 0 for a month outside 1 to 12. The year is taken literally: 0 to 99 are not moved to the
// 1900s as in DateToDayNumber.
int DaysInMonth(int32_t year, int month) {
  if (month < 1 || month > 12) return 0;
  const int days = kMonthDays[(month + 9) % 12];
  return month == 2 && IsLeapYear(year) ? days + 1 : days;
}

// The time is in microseconds, and whole days are dropped. Example: 3661500000 gives 01:01:01 and
// 500000 microseconds. A negative or non-finite time returns the default-constructed value.
KvTimeOfDay SplitTimeOfDay(double time) {
  KvTimeOfDay out;
  if (!std::isfinite(time) || time < 0) return out;
  double micros = std::fmod(time, 1000000.0);
  // The factor just above one millionth keeps exact seconds from truncating down.
  double secs = std::trunc((time - micros) * 1.00000001e-6);
  // Wrapping to one day first keeps the value within 32 bits for the cast below.
  secs = std::fmod(secs, 86400.0);
  auto s = static_cast<uint32_t>(secs);
  out.microseconds = static_cast<uint32_t>(micros);
  out.hour = static_cast<uint8_t>(s / 3600);
  out.minute = static_cast<uint8_t>((s / 60) % 60);
  out.second = static_cast<uint8_t>(s % 60);
  return out;
}

void LoadDateSettings(CKvIntlSettings& intl) {
  ktw::platform::GetProfileString("intl", "sShortDate", "M/D/Y", intl.shortDate,
                                  sizeof intl.shortDate);
}

void LoadTimeSettings(CKvIntlSettings& intl) {
  char buf[8];
  ktw::platform::GetProfileString("intl", "s1159", "am", buf, sizeof buf);
  ktw::platform::CopyToBuffer(buf, intl.am, sizeof intl.am);
  ktw::platform::GetProfileString("intl", "s2359", "pm", buf, sizeof buf);
  ktw::platform::CopyToBuffer(buf, intl.pm, sizeof intl.pm);
  for (char* p = intl.am; *p; ++p) *p = ktw::platform::FoldCase(*p);
  for (char* p = intl.pm; *p; ++p) *p = ktw::platform::FoldCase(*p);
  ktw::platform::GetProfileString("intl", "sTime", ":", buf, sizeof buf);
  // An empty setting becomes a space, so FormatTime never puts a NUL into its text.
  intl.timeSep = buf[0] ? buf[0] : ' ';
  intl.timeFlags = 0;
  if (ktw::platform::GetProfileInt("intl", "iTime", 0) != 0) intl.timeFlags |= kIntlTime24Hour;
  if (ktw::platform::GetProfileInt("intl", "iTLZero", 1) != 0)
    intl.timeFlags |= kIntlTimeLeadingZero;
}

// Walks the picture once: quoted parts are copied, runs of D, M or Y become values, and other
// characters pass through. "M/D/YYYY" with 3, 7, 2024 gives "3/7/2024".
std::string FormatDate(const CKvIntlSettings& intl, int month, int day, int year) {
  std::string out;
  const char* pic = intl.shortDate;
  const size_t len = strnlen(pic, sizeof intl.shortDate);
  size_t i = 0;
  while (i < len) {
    char c = pic[i];
    if (c == '"' || c == '\'') {
      const char* close = static_cast<const char*>(std::memchr(pic + i + 1, c, len - i - 1));
      if (!close) {  // no partner: the rest is literal and ends the picture
        out.append(pic + i + 1, len - i - 1);
        break;
      }
      out.append(pic + i + 1, close);
      i = static_cast<size_t>(close - pic) + 1;
      continue;
    }
    // Clearing this bit folds ASCII lower case to upper for the test only; a literal is still
    // output as c.
    char up = static_cast<char>(c & ~0x20);
    if (up != 'D' && up != 'M' && up != 'Y') {
      out += c;
      ++i;
      continue;
    }
    size_t run = 1;
    while (i + run < len && pic[i + run] == c) ++run;
    i += run;
    if (up == 'Y') {
      // Only a run of exactly four gives the full year; any other length gives two digits, so 2024
      // becomes 24.
      if (run == 4)
        AppendNumber(out, "%04d", year);
      else
        AppendNumber(out, "%02d", std::abs(year % 100));
    } else if (run <= 2) {
      AppendNumber(out, run == 1 ? "%d" : "%02d", up == 'D' ? day : month);
    } else if (run <= 4) {
      std::string name;
      if (up == 'M') {
        name = MonthName(month);
      } else {
        KvCalendarDate date;
        date.year = year;
        // Out-of-range values become 0 before narrowing, since 257 would otherwise wrap to 1.
        // DateToDayNumber refuses the 0 and the day name stays empty.
        date.month = static_cast<uint8_t>(month >= 1 && month <= 12 ? month : 0);
        date.day = static_cast<uint8_t>(day >= 1 && day <= 31 ? day : 0);
        int32_t n = 0;
        if (DateToDayNumber(date, n) == 0) name = DayName(DayNumberToDate(n).weekday);
      }
      out += run == 3 ? name.substr(0, 3) : name;
    }
  }
  return out;
}

std::string FormatTime(const CKvIntlSettings& intl, int hour, int minute, int second) {
  const bool h24 = intl.timeFlags & kIntlTime24Hour;
  int h = hour;
  if (!h24) {
    if (h == 0)
      h = 12;
    else if (h >= 13 && h <= 23)
      h -= 12;
  }
  std::string out;
  // Without the leading-zero flag the hour is padded with a space, so the width stays two.
  AppendNumber(out, (intl.timeFlags & kIntlTimeLeadingZero) ? "%02d" : "%2d", h);
  out += intl.timeSep;
  AppendNumber(out, "%02d", minute);
  out += intl.timeSep;
  AppendNumber(out, "%02d", second);
  if (!h24) {
    // Chosen by the original hour, because h has already lost the half of the day.
    const char* designator = hour >= 12 ? intl.pm : intl.am;
    out.append(designator, strnlen(designator, sizeof intl.am));
  }
  return out;
}

std::string DayName(int weekday) {
  if (weekday < 0 || weekday > 6) return {};
  if (g_nameSource) return g_nameSource(kDayNameStringId + static_cast<uint32_t>(weekday));
  return kDayNames[weekday];
}

std::string MonthName(int month) {
  if (month < 1 || month > 12) return {};
  // String numbers count months from 1, while the built-in table starts at 0. Whatever the source
  // returns is used, even an empty text.
  if (g_nameSource) return g_nameSource(kMonthNameStringId + static_cast<uint32_t>(month));
  return kMonthNames[month - 1];
}

void SetDateNameSource(DateNameSource source) { g_nameSource = source; }

// Reduces the picture to the order of its three letters: "YYYY-MM-DD" finds y at 0, m at 5, d at 8
// and gives "y/m/d". An empty picture gives "m/d/y".
std::string DateOrder(const CKvIntlSettings& intl) {
  const size_t len = strnlen(intl.shortDate, sizeof intl.shortDate);
  char order[3] = {'m', 'd', 'y'};
  if (len > 0) {
    // An absent letter counts as lying before every other.
    auto first = [&](char letter) -> long {
      for (size_t i = 0; i < len; ++i)
        if (ktw::platform::FoldCase(intl.shortDate[i]) == letter) return static_cast<long>(i);
      return -1;
    };
    const long m = first('m'), d = first('d'), y = first('y');
    auto set = [&](char a, char b, char c) {
      order[0] = a;
      order[1] = b;
      order[2] = c;
    };
    // Equality arises only when both letters are absent and both positions are -1; the result is
    // then "d/m/y".
    if (d <= m) {
      if (y < d)
        set('y', 'd', 'm');
      else if (y >= m)
        set('d', 'm', 'y');
      else
        set('d', 'y', 'm');
    } else {
      if (y < m)
        set('y', 'm', 'd');
      else if (y >= d)
        set('m', 'd', 'y');
      else
        set('m', 'y', 'd');
    }
  }
  char buf[8];
  std::snprintf(buf, sizeof buf, "%c/%c/%c", order[0], order[1], order[2]);
  return buf;
}
