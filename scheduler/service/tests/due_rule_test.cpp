// The due rule against a table of concrete days, and against an oracle that works out the
// same rules by walking the days of the month with the standard library's calendar.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "doclib/KvDates.h"
#include "scheduler/service/due_rule.h"

namespace ktw::scheduler {
namespace {

using namespace std::chrono;

// ---- the oracle: no code under test, no doclib ----

bool OracleFlag(const std::string& mask, int position) {
  // Positions count from 1, and only the character '1' sets a flag. A short mask reads as unset
  // past its end: in "001" position 3 is set and position 4 is not. A position below 1 would index
  // outside the string.
  return position <= static_cast<int>(mask.size()) &&
         mask[static_cast<size_t>(position - 1)] == '1';
}

// One month of one year, seen through a record's excluded days. It keeps a reference to the
// record, which must outlive it. Days run from 1 to days(), which leaves 0 free to mean that no
// day was found.
class OracleMonth {
 public:
  OracleMonth(const SchRecord& r, int y, unsigned m) : r_(r), y_(y), m_(m) {
    // The calendar's own "last" supplies the length, leap years included: February 2000 gives 29
    // and February 2100 gives 28.
    days_ = int(unsigned(year_month_day_last{year{y} / month{m} / last}.day()));
  }
  int days() const { return days_; }
  // 0 Sunday.
  int Weekday(int d) const {
    // The date passes through sys_days because a weekday is worked out from a day count. 19
    // December 2026 gives 6, a Saturday.
    return int(weekday{sys_days{year{y_} / month{m_} / day{unsigned(d)}}}.c_encoding());
  }
  bool Allowed(int d) const {
    // Position 1 is the switch and anything but '0' turns it on, so "x0000001" excludes Saturdays.
    // An empty mask excludes nothing. The weekdays follow from position 2, Sunday, to position 8,
    // Saturday.
    const bool exclusion = !r_.ExDays.empty() && r_.ExDays[0] != '0';
    return !exclusion || !OracleFlag(r_.ExDays, 2 + Weekday(d));
  }
  // The search never leaves the month. With weekends excluded, August 2026 from the 1st, a
  // Saturday, gives 3; if no allowed day is left the answer is 0.
  int Forward(int from) const {
    for (int d = from; d <= days_; ++d)
      if (Allowed(d)) return d;
    return 0;
  }
  // The mirror of Forward, down to the 1st: with weekends excluded, 15 March 2026 is a Sunday and
  // gives 13, the Friday before.
  int Backward(int from) const {
    for (int d = from; d >= 1; --d)
      if (Allowed(d)) return d;
    return 0;
  }

 private:
  const SchRecord& r_;
  int y_;
  unsigned m_;
  int days_;
};

// The first months of the periods, counted off from the period's start month, and their last
// months, each the month before the next period starts.
void OraclePeriods(const SchRecord& r, int fiscal, std::set<unsigned>& firsts,
                   std::set<unsigned>& lasts) {
  // The fiscal month counts only when UFY starts with '1' and the month lies in 1 to 12. Otherwise
  // the year starts in January, so a fiscal month of 0 behaves like 1.
  int start = 1;
  if (!r.UFY.empty() && r.UFY[0] == '1' && fiscal >= 1 && fiscal <= 12) start = fiscal;
  // Any code but 'A' gets three-month periods; the caller comes here only for 'Q' and 'A'.
  const int length = !r.Freq.empty() && r.Freq[0] == 'A' ? 12 : 3;
  // The month may run past 12 and is wrapped when stored. Quarterly from November, m is 11, 14, 17
  // and 20: the first months are 11, 2, 5 and 8, the last months 1, 4, 7 and 10.
  for (int m = start; m < start + 12; m += length) {
    firsts.insert(unsigned((m - 1) % 12 + 1));
    lasts.insert(unsigned((m + length - 2) % 12 + 1));
  }
}

// Every due day of the month.
std::set<int> OracleDueDays(const SchRecord& r, int y, unsigned m, int fiscal) {
  const OracleMonth month(r, y, m);
  const int L = month.days();
  // A set, because two rules may land on the same day: with weekends excluded, a first and a
  // second that are both moved can meet on the 3rd.
  std::set<int> due;
  const char code = r.Freq.empty() ? '\0' : r.Freq[0];
  // Position 1 of Ord stands for the last day or the last occurrence in the branches that use it,
  // so the numbered choices start at position 2.
  const bool last = OracleFlag(r.Ord, 1);
  switch (code) {
    case 'D':
      for (int d = 1; d <= L; ++d)
        if (month.Allowed(d)) due.insert(d);
      break;
    case 'W':
      // The weekly rule reads only Days; excluded days do not move or drop a chosen weekday.
      for (int d = 1; d <= L; ++d)
        if (OracleFlag(r.Days, 2 + month.Weekday(d))) due.insert(d);
      break;
    case 'S':
      // The flag swaps the pair of days and also the direction. Without it the 1st and the 15th
      // move forward; with it the 15th and the month's end move back. Thus Sunday 15 March 2026
      // becomes the 16th or the 13th.
      if (!last) {
        due.insert(month.Forward(1));
        due.insert(month.Forward(15));
      } else {
        due.insert(month.Backward(15));
        due.insert(month.Backward(L));
      }
      break;
    case 'M':
      // Position 1 of Days picks date mode, where Ord holds dates. Without it Ord holds
      // occurrences of the weekdays chosen in Days.
      if (OracleFlag(r.Days, 1)) {
        if (last) due.insert(month.Backward(L));
        for (int date = 1; date <= 31; ++date) {
          // Date 15 sits at position 16 and date 31 at position 32. A date the month lacks is
          // skipped and not pulled back, so the 31st makes nothing due on 30 April.
          if (!OracleFlag(r.Ord, date + 1) || date > L) continue;
          const int forward = month.Forward(date);
          // A date moves forward first and back only when the month has no allowed day left. With
          // weekends excluded, Sunday 30 November 2025 would leave the month, so it becomes Friday
          // the 28th.
          due.insert(forward != 0 ? forward : month.Backward(date));
        }
      } else {
        // Weekday mode does not look at ExDays. The counters are indexed by weekday, 0 for Sunday,
        // and give each day its occurrence within the month.
        int seen[7] = {};
        for (int d = 1; d <= L; ++d) {
          const int w = month.Weekday(d);
          const int occurrence = ++seen[w];
          // A day is its weekday's last when no later day of the month shares that weekday. The
          // plain scan avoids arithmetic that could repeat a mistake of the rule under test.
          bool isLast = true;
          for (int later = d + 1; later <= L; ++later)
            if (month.Weekday(later) == w) isLast = false;
          if (!OracleFlag(r.Days, 2 + w)) continue;
          // A fifth occurrence can be reached only through the last flag. In January 2024 Monday
          // the 22nd is the fourth and the 29th the last; in February 2026 Sunday the 22nd is
          // both.
          if ((occurrence <= 4 && OracleFlag(r.Ord, occurrence + 1)) || (last && isLast))
            due.insert(d);
        }
      }
      break;
    case 'Q':
    case 'A': {
      std::set<unsigned> firsts, lasts;
      OraclePeriods(r, fiscal, firsts, lasts);
      // The two flags are tested separately, so a schedule may ask for both ends of its periods. A
      // moved day stays in its month: in a quarter starting in February 2025 with weekends
      // excluded, Saturday the 1st becomes Monday the 3rd.
      if (OracleFlag(r.Ord, 2) && firsts.count(m)) due.insert(month.Forward(1));
      if (last && lasts.count(m)) due.insert(month.Backward(L));
      break;
    }
    default:
      break;
  }
  // Forward and Backward answer 0 when they find nothing. Removing it once here spares each branch
  // above its own test.
  due.erase(0);
  return due;
}

// A pending run-now wins over any schedule, even a once event of another day. A once event
// compares the full date, so it is settled before OracleDueDays, which has no branch for 'O' and
// would find no days.
bool OracleIsDue(const SchRecord& r, year_month_day today, year_month_day start, int fiscal,
                 bool runNow) {
  if (runNow) return true;
  if (!r.Freq.empty() && r.Freq[0] == 'O') return today == start;
  return OracleDueDays(r, int(today.year()), unsigned(today.month()), fiscal)
      .count(int(unsigned(today.day())));
}

// ---- the table ----

int32_t DayNumber(year_month_day ymd) {
  KvCalendarDate date;
  date.year = int(ymd.year());
  date.month = static_cast<uint8_t>(unsigned(ymd.month()));
  date.day = static_cast<uint8_t>(unsigned(ymd.day()));
  int32_t n = 0;
  // EXPECT_EQ is used because the ASSERT macros need a function that returns void, and this one
  // returns the number.
  EXPECT_EQ(DateToDayNumber(date, n), 0);
  return n;
}

// Builds a mask of 32 positions: position 1 for the last, 2 to 32 for the dates 1 to 31 or, from 2
// to 5, for the first four occurrences. Ord({1, 5}) asks for the fourth and the last. Positions
// outside 1 to 32 would write outside the string.
std::string Ord(std::initializer_list<int> positions) {
  std::string out(32, '0');
  for (int p : positions) out[static_cast<size_t>(p - 1)] = '1';
  return out;
}

// The day masks have eight places: a switch, then Sunday to Saturday. Monday is therefore position
// 3 and Sunday position 2.
constexpr const char* kNoDays = "00000000";
constexpr const char* kMonday = "00100000";
constexpr const char* kSunday = "01000000";
constexpr const char* kDateMode = "10000000";
constexpr const char* kAllDays = "01000001";    // exclusion off, weekend preset
constexpr const char* kNoWeekend = "11000001";  // exclusion on: Sunday and Saturday
// The fiscal month for rows that use calendar years. Their UFY is "0", so the value plays no part
// in the result.
constexpr int kCalendar = 1;

// One schedule, one day and the expected answer. The last two fields have defaults, so most rows
// stop at due; as the fields are filled in order, a row that sets start must also give runNow. The
// start day matters only to once events.
struct Case {
  const char* what;
  const char* freq;
  const char* ufy;
  const char* days;
  const char* exDays;
  std::string ord;
  int fiscal;
  year_month_day today;
  bool due;
  bool runNow = false;
  year_month_day start = 2026y / 1 / 1;
};

SchRecord RecordOf(const Case& c) {
  SchRecord r;
  r.Freq = c.freq;
  r.UFY = c.ufy;
  r.Days = c.days;
  r.ExDays = c.exDays;
  r.Ord = c.ord;
  return r;
}

// Both day tests walk this table. A new row is therefore checked on its own day and, unless it is
// a run-now row, also against the oracle over the long spans, so its schedule must be one that
// both sides read alike.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // once, run now, unknown codes
      {"once on its start day", "O", "0", kNoDays, kAllDays, Ord({}), kCalendar, 2026y / 12 / 19,
       true, false, 2026y / 12 / 19},
      {"once on another day", "O", "0", kNoDays, kAllDays, Ord({}), kCalendar, 2026y / 12 / 20,
       false, false, 2026y / 12 / 19},
      {"run now, whatever the rule", "W", "0", kNoDays, kAllDays, Ord({}), kCalendar,
       2026y / 12 / 19, true, true},
      {"run now for a once event of another day", "O", "0", kNoDays, kAllDays, Ord({}), kCalendar,
       2026y / 12 / 19, true, true, 2027y / 1 / 1},
      {"unknown code", "X", "0", kNoDays, kAllDays, Ord({1, 2}), kCalendar, 2026y / 1 / 1, false},
      {"empty code", "", "0", kNoDays, kAllDays, Ord({1, 2}), kCalendar, 2026y / 1 / 1, false},
      // daily and weekly
      {"daily, all days, Saturday", "D", "0", kNoDays, kAllDays, Ord({}), kCalendar,
       2026y / 12 / 19, true},
      {"daily, weekend excluded, Saturday", "D", "0", kNoDays, kNoWeekend, Ord({}), kCalendar,
       2026y / 12 / 19, false},
      {"daily, weekend excluded, Friday", "D", "0", kNoDays, kNoWeekend, Ord({}), kCalendar,
       2026y / 12 / 18, true},
      {"weekly on Monday, a Monday", "W", "0", kMonday, kAllDays, Ord({}), kCalendar,
       2026y / 12 / 21, true},
      {"weekly on Monday, a Tuesday", "W", "0", kMonday, kAllDays, Ord({}), kCalendar,
       2026y / 12 / 22, false},
      // semimonthly: 1 August 2026 and the 15th are Saturdays, 15 March 2026 a Sunday
      {"semimonthly, Saturday 1st moves to the 3rd", "S", "0", kNoDays, kNoWeekend, Ord({}),
       kCalendar, 2026y / 8 / 3, true},
      {"semimonthly, not on the excluded 1st", "S", "0", kNoDays, kNoWeekend, Ord({}), kCalendar,
       2026y / 8 / 1, false},
      {"semimonthly, Saturday 15th moves to the 17th", "S", "0", kNoDays, kNoWeekend, Ord({}),
       kCalendar, 2026y / 8 / 17, true},
      {"semimonthly, Sunday 15th moves to the 16th", "S", "0", kNoDays, kNoWeekend, Ord({}),
       kCalendar, 2026y / 3 / 16, true},
      {"semimonthly last, Sunday 15th moves back to Friday 13th", "S", "0", kNoDays, kNoWeekend,
       Ord({1}), kCalendar, 2026y / 3 / 13, true},
      {"semimonthly last, Saturday 31st moves back to the 30th", "S", "0", kNoDays, kNoWeekend,
       Ord({1}), kCalendar, 2026y / 1 / 30, true},
      {"semimonthly last, not the 1st", "S", "0", kNoDays, kNoWeekend, Ord({1}), kCalendar,
       2026y / 1 / 1, false},
      // monthly, date mode
      {"monthly first day", "M", "0", kDateMode, kAllDays, Ord({2}), kCalendar, 2026y / 8 / 1,
       true},
      {"monthly first day, Saturday moves to Monday", "M", "0", kDateMode, kNoWeekend, Ord({2}),
       kCalendar, 2026y / 8 / 3, true},
      {"monthly last day, leap February", "M", "0", kDateMode, kAllDays, Ord({1}), kCalendar,
       2024y / 2 / 29, true},
      {"monthly last day, not the 28th of a leap February", "M", "0", kDateMode, kAllDays, Ord({1}),
       kCalendar, 2024y / 2 / 28, false},
      {"monthly last day, February 2100 has 28 days", "M", "0", kDateMode, kAllDays, Ord({1}),
       kCalendar, 2100y / 2 / 28, true},
      {"monthly last day, February 2000 has 29 days", "M", "0", kDateMode, kAllDays, Ord({1}),
       kCalendar, 2000y / 2 / 29, true},
      {"monthly on the 15th", "M", "0", kDateMode, kAllDays, Ord({16}), kCalendar, 2026y / 3 / 15,
       true},
      {"monthly on the 15th, not the 14th", "M", "0", kDateMode, kAllDays, Ord({16}), kCalendar,
       2026y / 3 / 14, false},
      {"monthly on the 31st, skipped in April", "M", "0", kDateMode, kAllDays, Ord({32}), kCalendar,
       2026y / 4 / 30, false},
      {"monthly on the 31st, in March", "M", "0", kDateMode, kAllDays, Ord({32}), kCalendar,
       2026y / 3 / 31, true},
      {"monthly on the 30th, skipped in February", "M", "0", kDateMode, kAllDays, Ord({31}),
       kCalendar, 2026y / 2 / 28, false},
      {"monthly on the 10th, Saturday moves to Monday", "M", "0", kDateMode, kNoWeekend, Ord({11}),
       kCalendar, 2026y / 1 / 12, true},
      {"monthly on the 10th, not the excluded day", "M", "0", kDateMode, kNoWeekend, Ord({11}),
       kCalendar, 2026y / 1 / 10, false},
      {"monthly on the 30th, Sunday at the month's end moves back", "M", "0", kDateMode, kNoWeekend,
       Ord({31}), kCalendar, 2025y / 11 / 28, true},
      {"monthly on the 31st, Sunday moves back to Friday", "M", "0", kDateMode, kNoWeekend,
       Ord({32}), kCalendar, 2026y / 5 / 29, true},
      // monthly, weekday mode: January 2024 has Mondays 1, 8, 15, 22, 29; February 2026 is
      // four whole weeks from a Sunday
      {"monthly last Monday, the 29th", "M", "0", kMonday, kAllDays, Ord({1, 5}), kCalendar,
       2024y / 1 / 29, true},
      {"monthly 4th Monday, the 22nd", "M", "0", kMonday, kAllDays, Ord({1, 5}), kCalendar,
       2024y / 1 / 22, true},
      {"monthly 4th Monday, not the 5th", "M", "0", kMonday, kAllDays, Ord({5}), kCalendar,
       2024y / 1 / 29, false},
      {"monthly 1st and 3rd Monday, the 15th", "M", "0", kMonday, kAllDays, Ord({2, 4}), kCalendar,
       2024y / 1 / 15, true},
      {"monthly 1st and 3rd Monday, not the 8th", "M", "0", kMonday, kAllDays, Ord({2, 4}),
       kCalendar, 2024y / 1 / 8, false},
      {"monthly 1st Monday, weekday not chosen", "M", "0", kSunday, kAllDays, Ord({2}), kCalendar,
       2024y / 1 / 1, false},
      {"monthly 4th Sunday of a 28-day February", "M", "0", kSunday, kAllDays, Ord({5}), kCalendar,
       2026y / 2 / 22, true},
      {"monthly last Sunday of a 28-day February", "M", "0", kSunday, kAllDays, Ord({1}), kCalendar,
       2026y / 2 / 22, true},
      {"monthly last Sunday, not the 4th of five", "M", "0", kSunday, kAllDays, Ord({1}), kCalendar,
       2026y / 3 / 22, false},
      // quarterly and annual, calendar years
      {"quarterly first day, January", "Q", "0", kNoDays, kAllDays, Ord({2}), kCalendar,
       2025y / 1 / 1, true},
      {"quarterly first day, April", "Q", "0", kNoDays, kAllDays, Ord({2}), kCalendar,
       2025y / 4 / 1, true},
      {"quarterly first day, not February", "Q", "0", kNoDays, kAllDays, Ord({2}), kCalendar,
       2025y / 2 / 1, false},
      {"quarterly last day, end of March", "Q", "0", kNoDays, kAllDays, Ord({1}), kCalendar,
       2025y / 3 / 31, true},
      {"quarterly last day, not end of January", "Q", "0", kNoDays, kAllDays, Ord({1}), kCalendar,
       2025y / 1 / 31, false},
      {"quarterly both days, first", "Q", "0", kNoDays, kAllDays, Ord({1, 2}), kCalendar,
       2025y / 1 / 1, true},
      {"quarterly both days, last", "Q", "0", kNoDays, kAllDays, Ord({1, 2}), kCalendar,
       2025y / 3 / 31, true},
      {"quarterly last day, Sunday moves back", "Q", "0", kNoDays, kNoWeekend, Ord({1}), kCalendar,
       2024y / 3 / 29, true},
      {"annual first day", "A", "0", kNoDays, kAllDays, Ord({2}), kCalendar, 2026y / 1 / 1, true},
      {"annual first day, not July", "A", "0", kNoDays, kAllDays, Ord({2}), kCalendar,
       2026y / 7 / 1, false},
      {"annual last day", "A", "0", kNoDays, kAllDays, Ord({1}), kCalendar, 2026y / 12 / 31, true},
      {"annual last day, not end of January", "A", "0", kNoDays, kAllDays, Ord({1}), kCalendar,
       2026y / 1 / 31, false},
      {"calendar year ignores the fiscal month", "A", "0", kNoDays, kAllDays, Ord({2}), 7,
       2026y / 1 / 1, true},
      // fiscal years
      {"fiscal 1, annual last day", "A", "1", kNoDays, kAllDays, Ord({1}), 1, 2026y / 12 / 31,
       true},
      {"fiscal 7, annual first day", "A", "1", kNoDays, kAllDays, Ord({2}), 7, 2026y / 7 / 1, true},
      {"fiscal 7, annual first day, not January", "A", "1", kNoDays, kAllDays, Ord({2}), 7,
       2026y / 1 / 1, false},
      {"fiscal 7, annual last day", "A", "1", kNoDays, kAllDays, Ord({1}), 7, 2026y / 6 / 30, true},
      {"fiscal 7, quarterly last day", "Q", "1", kNoDays, kAllDays, Ord({1}), 7, 2026y / 9 / 30,
       true},
      {"fiscal 11, quarterly first day, November", "Q", "1", kNoDays, kAllDays, Ord({2}), 11,
       2025y / 11 / 1, true},
      {"fiscal 11, quarterly first day, February", "Q", "1", kNoDays, kAllDays, Ord({2}), 11,
       2026y / 2 / 1, true},
      {"fiscal 11, quarterly first day, August", "Q", "1", kNoDays, kAllDays, Ord({2}), 11,
       2025y / 8 / 1, true},
      {"fiscal 11, quarterly first day, not October", "Q", "1", kNoDays, kAllDays, Ord({2}), 11,
       2025y / 10 / 1, false},
      {"fiscal 11, Saturday 1st moves to Monday", "Q", "1", kNoDays, kNoWeekend, Ord({2}), 11,
       2025y / 2 / 3, true},
      {"fiscal 11, quarterly last day, January", "Q", "1", kNoDays, kAllDays, Ord({1}), 11,
       2026y / 1 / 31, true},
      {"fiscal 11, quarterly last day, not November", "Q", "1", kNoDays, kAllDays, Ord({1}), 11,
       2025y / 11 / 30, false},
      {"fiscal 12, annual first day", "A", "1", kNoDays, kAllDays, Ord({2}), 12, 2026y / 12 / 1,
       true},
      {"fiscal 12, annual last day", "A", "1", kNoDays, kAllDays, Ord({1}), 12, 2026y / 11 / 30,
       true},
      {"fiscal 12, annual last day, not December", "A", "1", kNoDays, kAllDays, Ord({1}), 12,
       2026y / 12 / 31, false},
      {"fiscal 12, quarterly last day, leap February", "Q", "1", kNoDays, kAllDays, Ord({1}), 12,
       2024y / 2 / 29, true},
      {"fiscal 12, quarterly last day, February 2100", "Q", "1", kNoDays, kAllDays, Ord({1}), 12,
       2100y / 2 / 28, true},
      {"fiscal month out of range counts as January", "A", "1", kNoDays, kAllDays, Ord({2}), 0,
       2026y / 1 / 1, true},
      // masks read as the schedule texts read them
      {"malformed exclusion switch is on", "D", "0", kNoDays, "x0000001", Ord({}), kCalendar,
       2026y / 12 / 19, false},
      {"short day mask", "W", "0", "001", kAllDays, Ord({}), kCalendar, 2026y / 12 / 21, true},
      {"day mask counts only 1", "W", "0", "00Y00000", kAllDays, Ord({}), kCalendar,
       2026y / 12 / 21, false},
  };
  return cases;
}

// The oracle and the rule are each held against the expected answer written in the row. This also
// tests the oracle, on which the next test relies entirely.
TEST(DueRule, TableOfDays) {
  for (const Case& c : Cases()) {
    const SchRecord r = RecordOf(c);
    DueQuery q;
    q.today = DayNumber(c.today);
    q.startDay = DayNumber(c.start);
    q.fiscalStartMonth = c.fiscal;
    q.runNowPending = c.runNow;
    // A failure marked "oracle:" points to the row or the oracle; one without the mark points to
    // the rule. EXPECT lets the remaining rows run.
    EXPECT_EQ(OracleIsDue(r, c.today, c.start, c.fiscal, c.runNow), c.due) << "oracle: " << c.what;
    EXPECT_EQ(IsDueOn(r, q), c.due) << c.what;
  }
}

// Every schedule of the table, on every day of five years and around February 2000 and 2100.
TEST(DueRule, AgreesWithTheOracleOnEveryDay) {
  // Both ends are included. The five years contain the leap year 2024; the short spans cover a
  // century year with 29 February and one without. Together they give 1826 + 122 + 121 = 2069 days
  // for each schedule.
  const std::pair<sys_days, sys_days> spans[] = {
      {2023y / 1 / 1, 2027y / 12 / 31},
      {1999y / 12 / 1, 2000y / 3 / 31},
      {2099y / 12 / 1, 2100y / 3 / 31},
  };
  for (const Case& c : Cases()) {
    // A run-now row is due on every day, whatever its schedule, so there would be nothing to
    // compare.
    if (c.runNow) continue;
    const SchRecord r = RecordOf(c);
    DueQuery q;
    // The start day and fiscal month belong to the schedule and are set once; the loop below
    // changes only today.
    q.startDay = DayNumber(c.start);
    q.fiscalStartMonth = c.fiscal;
    for (const auto& [from, to] : spans)
      for (sys_days d = from; d <= to; d += days{1}) {
        const year_month_day ymd{d};
        q.today = DayNumber(ymd);
        // ASSERT stops at the first day that differs. A single wrong rule could otherwise fill the
        // output with hundreds of messages.
        ASSERT_EQ(IsDueOn(r, q), OracleIsDue(r, ymd, c.start, c.fiscal, false))
            << c.what << " on " << int(ymd.year()) << "-" << unsigned(ymd.month()) << "-"
            << unsigned(ymd.day());
      }
  }
}

TEST(DueRule, Helpers) {
  struct Ordinal {
    int day, daysInMonth, want;
  };
  // The sign marks a last occurrence, the size tells which one it is. Day 22 of 28 has no same
  // weekday a week later, so it is -4; in a month of 31 days the 29th follows, so it is 4. Days 24
  // and 25 of 31 sit on either side of that limit.
  for (const Ordinal& o :
       {Ordinal{1, 31, 1}, Ordinal{7, 31, 1}, Ordinal{8, 31, 2}, Ordinal{21, 28, 3},
        Ordinal{22, 28, -4}, Ordinal{22, 31, 4}, Ordinal{24, 31, 4}, Ordinal{25, 31, -4},
        Ordinal{29, 31, -5}, Ordinal{28, 28, -4}})
    EXPECT_EQ(WeekdayOrdinal(o.day, o.daysInMonth), o.want) << o.day << "/" << o.daysInMonth;

  // August 2026: 1st a Saturday, 31 days ending on a Monday.
  const CalendarMonth august = CalendarMonthOf(DayNumber(2026y / 8 / 20));
  EXPECT_EQ(august.days, 31);
  // Weekdays count from 0 for Sunday, so 6 is Saturday. The query day was the 20th, which shows
  // that the result describes the whole month.
  EXPECT_EQ(august.firstWeekday, 6);
  SchRecord r;
  r.ExDays = kNoWeekend;
  // Saturday the 1st moves over the weekend to Monday the 3rd, and Sunday the 30th goes back to
  // Friday the 28th. The 31st is a Monday and stays where it is.
  EXPECT_EQ(NextAllowedDay(1, august, r), 3);
  EXPECT_EQ(PrevAllowedDay(30, august, r), 28);
  EXPECT_EQ(NextAllowedDay(31, august, r), 31);
  // With the switch on and all seven weekdays excluded, neither direction finds a day, and both
  // report 0.
  r.ExDays = "11111111";
  EXPECT_EQ(NextAllowedDay(1, august, r), 0);
  EXPECT_EQ(PrevAllowedDay(31, august, r), 0);
  r.ExDays = "01111111";  // exclusion off: every day is allowed
  EXPECT_EQ(NextAllowedDay(1, august, r), 1);

  r.Freq = "Q";
  r.UFY = "1";
  std::vector<int> firsts, lasts;
  // The months are tried in calendar order, so the lists come out sorted and not in fiscal order:
  // the year that starts in November shows 2 first and 11 last.
  for (int m = 1; m <= 12; ++m) {
    if (IsPeriodMonth(m, r, 11)) firsts.push_back(m);
    if (IsPeriodEndMonth(m, r, 11)) lasts.push_back(m);
  }
  EXPECT_EQ(firsts, (std::vector<int>{2, 5, 8, 11}));
  EXPECT_EQ(lasts, (std::vector<int>{1, 4, 7, 10}));
}

}  // namespace
}  // namespace ktw::scheduler
