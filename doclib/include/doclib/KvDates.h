// Calendar arithmetic on day numbers (days since 1 March 1600, Gregorian), the regional date
// and time settings of WIN.INI [intl], and the date-picture and time formatters that turn a
// report's dates and times into the user's text.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "doclib/KvIntl.h"

// A calendar date. weekday: 0 Sunday to 6 Saturday.
struct KvCalendarDate {
  int32_t year = 0;
  uint8_t month = 0;  // 1 to 12
  uint8_t day = 0;    // 1 to 31
  uint8_t weekday = 0;
};

// A time of day taken apart.
struct KvTimeOfDay {
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  uint32_t microseconds = 0;
};

// 0 and the day number, or 1 for an invalid date (dayNumber is then left as it was). Years 0
// to 99 mean 1900 to 1999; valid dates run from 1 March 1600 to 31 December 2400.
int DateToDayNumber(const KvCalendarDate& date, int32_t& dayNumber);
// The date of a day number, with its weekday (day 0 is Wednesday 1 March 1600). Numbers below
// 0 continue the Gregorian calendar backwards.
KvCalendarDate DayNumberToDate(int32_t dayNumber);
// The number of days of a month of the Gregorian calendar (2024, 2 => 29; 2100, 2 => 28);
// 0 for a month outside 1 to 12. The year is taken as written (no 1900 offset).
int DaysInMonth(int32_t year, int month);

// Microseconds since midnight, taken apart. A negative or non-finite time gives 0:00:00; a
// time of a day or more is taken modulo one day.
KvTimeOfDay SplitTimeOfDay(double time);

// Reads the short-date picture ("sShortDate", default "M/D/Y").
void LoadDateSettings(CKvIntlSettings& intl);
// Reads the designators ("s1159" "am", "s2359" "pm", lower-cased), the separator (first
// character of "sTime", ":"; an empty setting gives a blank) and the flags ("iTime" 0,
// "iTLZero" 1).
void LoadTimeSettings(CKvIntlSettings& intl);

// The date by the short-date picture: D/M runs of 1 or 2 give the number ("%d", "%02d"),
// runs of 3 or 4 the weekday or month name (3 keeps three characters), longer runs nothing;
// Y run of 4 the full year, other Y runs its last two digits; text in quotes is copied without
// them. A weekday asked of an invalid date gives nothing for that run.
std::string FormatDate(const CKvIntlSettings& intl, int month, int day, int year);
// The time by the time settings: hours on the 12- or 24-hour clock, with or without a leading
// zero, separator, minutes, separator, seconds, then the designator on the 12-hour clock.
std::string FormatTime(const CKvIntlSettings& intl, int hour, int minute, int second);

// Weekday 0 to 6 and month 1 to 12 names ("Sunday", "January"); "" out of range. They come
// from the name source when one is set (string ids 1200 + weekday, 1207 + month), else from
// the built-in English names.
std::string DayName(int weekday);
std::string MonthName(int month);
inline constexpr uint32_t kDayNameStringId = 1200;
inline constexpr uint32_t kMonthNameStringId = 1207;
using DateNameSource = std::string (*)(uint32_t stringId);
// Sets the loader of the names (the runtime library's string table); null restores the
// built-in names.
void SetDateNameSource(DateNameSource source);

// The order in which the short-date picture names month, day and year, as "%c/%c/%c" of "m",
// "d" and "y" ("m/d/y" for an empty picture).
std::string DateOrder(const CKvIntlSettings& intl);
