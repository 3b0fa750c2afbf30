// The due rule.
#include "scheduler/service/due_rule.h"

#include "doclib/KvDates.h"

namespace ktw::scheduler {

namespace {

// Decides whether a schedule record is due on a given day. IsDueOn turns the day number into a
// date and the shape of its month, and the record's frequency code then picks one rule. The
// date-based rules keep no list of due days: they ask whether today is the day a chosen date lands
// on once excluded weekdays are stepped over. NextAllowedDay and PrevAllowedDay do that stepping
// inside the month and give 0 when no day is left, which equals no real date. Nothing is kept
// between calls.
constexpr int kWeekdays = 7;
constexpr int kMonthsPerYear = 12;
constexpr int kMonthsPerQuarter = 3;
constexpr int kSemimonthlySecondDate = 15;

// A record off the fiscal year, or a start month outside 1 to 12, counts from January.
int FiscalStart(const SchRecord& record, int fiscalStartMonth) {
  if (!IsFiscalYear(record.UFY)) return 1;
  return fiscalStartMonth >= 1 && fiscalStartMonth <= kMonthsPerYear ? fiscalStartMonth : 1;
}

int PeriodLength(const SchRecord& record) {
  return FrequencyCode(record.Freq) == 'A' ? kMonthsPerYear : kMonthsPerQuarter;
}

// How many months `month` lies after the period's start month, 0 to 11.
int MonthsIntoYear(int month, int start) {
  // C++ keeps the sign of the left operand in %, so 12 is added before the second %. February with
  // an October start: 2 - 10 = -8, then 4 months in.
  return ((month - start) % kMonthsPerYear + kMonthsPerYear) % kMonthsPerYear;
}

bool Excluded(int day, const CalendarMonth& month, const SchRecord& record) {
  return IsExcludedWeekday(record.ExDays, (month.firstWeekday + day - 1) % kWeekdays);
}

// Monthly date mode: a chosen date moves forward past excluded days, and back when the rest
// of the month is excluded.
int ShiftedDate(int day, const CalendarMonth& month, const SchRecord& record) {
  // With weekends excluded and the 31st a Saturday, nothing is left going forward, so the date
  // falls back to Friday the 30th.
  const int forward = NextAllowedDay(day, month, record);
  return forward != 0 ? forward : PrevAllowedDay(day, month, record);
}

bool MonthlyDateDue(int d, const CalendarMonth& month, const SchRecord& record) {
  if (MaskFlag(record.Ord, kOrdLastPosition) && d == PrevAllowedDay(month.days, month, record))
    return true;
  // The loop ends with the month, so a chosen 31st is passed over in a 30-day month. Two chosen
  // dates may land on the same day, which is then simply due.
  for (int date = 1; date <= month.days; ++date)
    if (MaskFlag(record.Ord, DatePosition(date)) && d == ShiftedDate(date, month, record))
      return true;
  return false;
}

bool MonthlyWeekdayDue(int d, int weekday, const CalendarMonth& month, const SchRecord& record) {
  if (!MaskFlag(record.Days, WeekdayPosition(weekday))) return false;
  // A negative ordinal marks the weekday's last occurrence in the month. It can match the last
  // position as well as its own count, so the sign is dropped for the second test.
  const int n = WeekdayOrdinal(d, month.days);
  const int occurrence = n < 0 ? -n : n;
  if (MaskFlag(record.Ord, kOrdLastPosition) && n < 0) return true;
  return occurrence <= kOrdinalCount && MaskFlag(record.Ord, OrdinalPosition(occurrence));
}

bool SemimonthlyDue(int d, const CalendarMonth& month, const SchRecord& record) {
  // The last-position flag selects the pair: without it the 1st and the 15th, moved forward; with
  // it the 15th and the month's end, moved back.
  if (!MaskFlag(record.Ord, kOrdLastPosition))
    return d == NextAllowedDay(1, month, record) ||
           d == NextAllowedDay(kSemimonthlySecondDate, month, record);
  return d == PrevAllowedDay(kSemimonthlySecondDate, month, record) ||
         d == PrevAllowedDay(month.days, month, record);
}

bool PeriodDue(int d, int monthOfYear, const CalendarMonth& month, const SchRecord& record,
               int fiscalStartMonth) {
  // The two flags are independent: a record with both is due at the start and at the end of its
  // period.
  if (MaskFlag(record.Ord, DatePosition(1)) &&
      IsPeriodMonth(monthOfYear, record, fiscalStartMonth) && d == NextAllowedDay(1, month, record))
    return true;
  return MaskFlag(record.Ord, kOrdLastPosition) &&
         IsPeriodEndMonth(monthOfYear, record, fiscalStartMonth) &&
         d == PrevAllowedDay(month.days, month, record);
}

}  // namespace

CalendarMonth CalendarMonthOf(int32_t dayNumber) {
  const KvCalendarDate date = DayNumberToDate(dayNumber);
  CalendarMonth out;
  out.days = DaysInMonth(date.year, date.month);
  // Steps back from today to the weekday of the 1st. The 17th on weekday 3 gives 3 - 16 = -13,
  // remainder -6, and so weekday 1.
  out.firstWeekday = ((date.weekday - (date.day - 1)) % kWeekdays + kWeekdays) % kWeekdays;
  return out;
}

bool IsPeriodMonth(int month, const SchRecord& record, int fiscalStartMonth) {
  return MonthsIntoYear(month, FiscalStart(record, fiscalStartMonth)) % PeriodLength(record) == 0;
}

bool IsPeriodEndMonth(int month, const SchRecord& record, int fiscalStartMonth) {
  const int length = PeriodLength(record);
  // With an October start, December is 2 months in and ends a quarter (2 % 3 = 2); September is 11
  // months in and ends the year.
  return MonthsIntoYear(month, FiscalStart(record, fiscalStartMonth)) % length == length - 1;
}

int WeekdayOrdinal(int day, int daysInMonth) {
  const int n = (day - 1) / kWeekdays + 1;
  // The 22nd of a 28-day month is the fourth of its weekday and also the last, since 29 lies
  // outside the month: -4.
  return day + kWeekdays > daysInMonth ? -n : n;
}

int NextAllowedDay(int day, const CalendarMonth& month, const SchRecord& record) {
  // Without exclusions the day comes back unchecked, so callers must pass one that exists in the
  // month.
  if (!ExclusionOn(record.ExDays)) return day;
  if (day < 1) return 0;
  for (int d = day; d <= month.days; ++d)
    if (!Excluded(d, month, record)) return d;
  return 0;
}

int PrevAllowedDay(int day, const CalendarMonth& month, const SchRecord& record) {
  if (!ExclusionOn(record.ExDays)) return day;
  if (day > month.days) return 0;
  for (int d = day; d >= 1; --d)
    if (!Excluded(d, month, record)) return d;
  return 0;
}

bool IsDueOn(const SchRecord& record, const DueQuery& query) {
  // A pending run-now request wins over the frequency, even an unknown one.
  if (query.runNowPending) return true;
  const KvCalendarDate date = DayNumberToDate(query.today);
  const CalendarMonth month = CalendarMonthOf(query.today);
  const int d = date.day, weekday = date.weekday;
  switch (FrequencyCode(record.Freq)) {
    case 'O':
      return query.startDay == query.today;
    case 'D':
      // An excluded weekday is dropped here, not moved to another day.
      return !IsExcludedWeekday(record.ExDays, weekday);
    case 'W':
      return MaskFlag(record.Days, WeekdayPosition(weekday));
    case 'S':
      return SemimonthlyDue(d, month, record);
    case 'M':
      return MaskFlag(record.Days, kModePosition) ? MonthlyDateDue(d, month, record)
                                                  : MonthlyWeekdayDue(d, weekday, month, record);
    case 'Q':
    case 'A':
      return PeriodDue(d, date.month, month, record, query.fiscalStartMonth);
    default:
      return false;
  }
}

}  // namespace ktw::scheduler
