// The due rule of the background scheduler: whether an event runs on a given day, by its
// frequency, year type and masks. Pure functions of the record and day numbers of
// doclib/KvDates.h; the date texts are read by the store before these are asked.
#pragma once
#include <cstdint>

#include "scheduler/common/sch_record.h"

namespace ktw::scheduler {

// What the rule needs besides the record.
struct DueQuery {
  int32_t today = 0;           // the day asked about, as a day number
  int32_t startDay = 0;        // the record's SD as a day number (used by once events)
  int fiscalStartMonth = 1;    // 1 to 12; anything else counts as 1
  bool runNowPending = false;  // the event's row holds a run-now request (RunNowAt not "")
};

// A pending run-now request makes any event due. Otherwise, by the first character of Freq:
// O the start day; D every day not excluded; W the chosen weekdays; S the 1st and 15th moved
// forward past excluded days (or, with Ord's "last", the 15th and the last day moved back);
// M in date mode the last day moved back and each chosen date moved forward (back when no
// later day of the month is allowed), dates past the month's end skipped; M in weekday mode
// the chosen occurrences of the chosen weekdays; Q and A the first day of the period's first
// month and the last day of its last month, each when its flag is set. Any other code: never.
bool IsDueOn(const SchRecord& record, const DueQuery& query);

// One month as the allowed-day walk sees it.
struct CalendarMonth {
  int days = 0;          // 28 to 31
  int firstWeekday = 0;  // weekday of day 1, 0 Sunday
};
CalendarMonth CalendarMonthOf(int32_t dayNumber);

// Whether the month (1 to 12) begins a quarter (Freq other than "A") or a year, of the
// calendar or, with UFY "1", of the fiscal year starting in fiscalStartMonth.
bool IsPeriodMonth(int month, const SchRecord& record, int fiscalStartMonth);
// Whether the month ends such a period: the month before the next one begins.
bool IsPeriodEndMonth(int month, const SchRecord& record, int fiscalStartMonth);

// Which occurrence of its weekday the day is (1 to 5), negated when it is the month's last
// (22, 28 => -4; 22, 31 => 4; 29, 31 => -5).
int WeekdayOrdinal(int day, int daysInMonth);

// The day itself when it is not excluded, else the nearest day forward (Next) or backward
// (Prev) in the same month that is not; 0 when there is none. With exclusion off, the day.
int NextAllowedDay(int day, const CalendarMonth& month, const SchRecord& record);
int PrevAllowedDay(int day, const CalendarMonth& month, const SchRecord& record);

}  // namespace ktw::scheduler
