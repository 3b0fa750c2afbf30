// The store's one date form and its time form, and the calendar questions the scheduler asks
// of a date text. Calendar arithmetic is doclib's (KvDates.h).
//
// A date is written "MM/DD/YYYY". Read back are that form and "M/D/YY" (one or two digits of
// month and day, two or four of the year); two-digit years 00-99 are 2000-2099. Dates run
// from 03/01/1600 to 12/31/2400, as doclib's day numbers do.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "doclib/KvDates.h"

namespace ktw::scheduler {

// The date of a text in one of the accepted forms; nullopt otherwise (also for 02/30/2024).
std::optional<KvCalendarDate> ParseDateText(std::string_view text);
// "MM/DD/YYYY" of a date given by numbers (years 0-99 read as above); "" when invalid.
std::string FormatDateText(int month, int day, int year);

class DateTimeText {
 public:
  // "HH:MM:SS" with two digits each; "" when a part is out of range.
  std::string TimeText(int hour, int minute, int second) const;
  // FormatDateText.
  std::string DateText(int month, int day, int year) const;
  // 1 (Sunday) to 7 (Saturday); 0 for a text that is no date.
  int WeekdayOf(std::string_view dateText) const;
  // 28 to 31; 0 for a text that is no date.
  int DaysInMonth(std::string_view dateText) const;
};

}  // namespace ktw::scheduler
