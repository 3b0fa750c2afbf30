// The store's date and time texts.
#include "scheduler/store/date_time_text.h"

#include <cstdio>

namespace ktw::scheduler {
namespace {

constexpr int kTwoDigitYearBase = 2000;
constexpr int kFirstDayOfWeek = 1;  // Sunday counts as 1, as the programs count

bool ReadNumber(std::string_view& s, int minDigits, int maxDigits, int* value, int* digits) {
  int n = 0, v = 0;
  while (n < static_cast<int>(s.size()) && s[n] >= '0' && s[n] <= '9') {
    if (n == maxDigits) return false;
    v = v * 10 + (s[n] - '0');
    ++n;
  }
  if (n < minDigits) return false;
  s.remove_prefix(n);
  *value = v;
  *digits = n;
  return true;
}

// doclib reads years 0-99 as 1900-1999; the store's two-digit years are 2000-2099, so they
// are widened here before doclib sees them.
int WidenYear(int year) { return year >= 0 && year <= 99 ? year + kTwoDigitYearBase : year; }

// The date when it exists; the year is taken as written (already widened).
std::optional<KvCalendarDate> Validate(int month, int day, int year) {
  // doclib would read these as 1900-1999; none of them is a date here.
  if (year >= 0 && year <= 99) return std::nullopt;
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  KvCalendarDate date;
  date.year = year;
  date.month = static_cast<uint8_t>(month);
  date.day = static_cast<uint8_t>(day);
  int32_t dayNumber = 0;
  if (DateToDayNumber(date, dayNumber) != 0) return std::nullopt;
  return DayNumberToDate(dayNumber);
}

}  // namespace

std::optional<KvCalendarDate> ParseDateText(std::string_view text) {
  int month = 0, day = 0, year = 0, digits = 0;
  if (!ReadNumber(text, 1, 2, &month, &digits) || text.empty() || text.front() != '/')
    return std::nullopt;
  text.remove_prefix(1);
  if (!ReadNumber(text, 1, 2, &day, &digits) || text.empty() || text.front() != '/')
    return std::nullopt;
  text.remove_prefix(1);
  if (!ReadNumber(text, 2, 4, &year, &digits) || digits == 3 || !text.empty()) return std::nullopt;
  return Validate(month, day, digits == 2 ? WidenYear(year) : year);
}

std::string FormatDateText(int month, int day, int year) {
  const auto date = Validate(month, day, WidenYear(year));
  if (!date) return {};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", date->month, date->day,
                static_cast<int>(date->year));
  return buf;
}

std::string DateTimeText::TimeText(int hour, int minute, int second) const {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return {};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", hour, minute, second);
  return buf;
}

std::string DateTimeText::DateText(int month, int day, int year) const {
  return FormatDateText(month, day, year);
}

int DateTimeText::WeekdayOf(std::string_view dateText) const {
  const auto date = ParseDateText(dateText);
  return date ? date->weekday + kFirstDayOfWeek : 0;
}

int DateTimeText::DaysInMonth(std::string_view dateText) const {
  const auto date = ParseDateText(dateText);
  if (!date) return 0;
  for (int day = 31; day > 28; --day)
    if (Validate(date->month, day, date->year)) return day;
  return 28;
}

}  // namespace ktw::scheduler
