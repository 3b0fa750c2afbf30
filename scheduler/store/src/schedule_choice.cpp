// Masks and the description sentence of a schedule.
#include "scheduler/store/schedule_choice.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "scheduler/store/date_time_text.h"

namespace ktw::scheduler {
namespace {

// Slot 0 is a switch and slots 1 to 7 are Sunday to Saturday, hence the i + 1 wherever a weekday
// is written or read.
constexpr size_t kDaysMaskWidth = 8;
// Slot 0 means "last". The other slots are dates 1 to 31, or the first to fourth occurrence in
// slots 1 to 4 when a monthly schedule goes by weekday.
constexpr size_t kOrdMaskWidth = 32;
// Every month has this many days, so only dates 29 to 31 can be absent from one.
constexpr int kShortestMonth = 28;
constexpr const char* kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

char Flag(bool on) { return on ? '1' : '0'; }
// A position past the end of the mask reads as unset, which lets FromTexts take empty or shortened
// masks.
bool IsSet(const std::string& mask, size_t i) { return i < mask.size() && mask[i] == '1'; }

// "a", "a and b", "a, b and c".
std::string JoinAnd(const std::vector<std::string>& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += i + 1 == items.size() ? " and " : ", ";
    out += items[i];
  }
  return out;
}

std::vector<std::string> DayNames(const std::array<bool, 7>& days) {
  std::vector<std::string> out;
  for (int i = 0; i < 7; ++i)
    if (days[i]) out.push_back(kDayNames[i]);
  return out;
}

std::string OrNames(const std::array<bool, 7>& days) {
  std::string out;
  for (const auto& n : DayNames(days)) out += (out.empty() ? "" : " or ") + n;
  return out;
}

// The switch alone does not count: with excludeDays on but no weekday ticked there is nothing to
// avoid, and the sentence would otherwise end in an empty list of names.
bool AnyExcluded(const ScheduleChoice& c) {
  if (!c.excludeDays) return false;
  for (bool d : c.excluded)
    if (d) return true;
  return false;
}

// How the due rule moves a day that falls on an excluded weekday.
std::string Shift(const ScheduleChoice& c, bool later) {
  if (!AnyExcluded(c)) return {};
  return std::string(", moved to the nearest ") + (later ? "later" : "earlier") +
         " day of the month that is not " + OrNames(c.excluded);
}

}  // namespace

std::string OrdinalText(int n) {
  // tens holds the last two digits, not the tens digit. 111 gives 11 and keeps "th", while 21
  // gives 21 with ones 1 and becomes "21st".
  const int tens = n % 100, ones = n % 10;
  const char* suffix = "th";
  if (tens < 11 || tens > 13) {
    if (ones == 1)
      suffix = "st";
    else if (ones == 2)
      suffix = "nd";
    else if (ones == 3)
      suffix = "rd";
  }
  return std::to_string(n) + suffix;
}

ScheduleTexts ToTexts(const ScheduleChoice& c) {
  ScheduleTexts t;
  // The enumerator's value is the stored letter itself; FromTexts casts the letter back.
  t.Freq = std::string(1, static_cast<char>(c.frequency));
  t.SD = FormatDateText(c.month, c.day, c.year);
  char time[8];
  // The remainders hold each part to two digits, so the text and its terminator fit the buffer.
  std::snprintf(time, sizeof time, "%02d:%02d", c.hour % 100, c.minute % 100);
  t.ST = time;
  t.UFY = c.fiscalYear ? "1" : "0";

  t.Days.assign(kDaysMaskWidth, '0');
  t.Days[0] = Flag(c.specificDates);
  t.ExDays.assign(kDaysMaskWidth, '0');
  t.ExDays[0] = Flag(c.excludeDays);
  for (int i = 0; i < 7; ++i) {
    t.Days[i + 1] = Flag(c.days[i]);
    t.ExDays[i + 1] = Flag(c.excluded[i]);
  }
  t.Ord.assign(kOrdMaskWidth, '0');
  t.Ord[0] = Flag(c.last);
  // Slots 1 to 4 of Ord mean different things in the two modes: Ord[2] is the second occurrence of
  // a weekday here and the 2nd of the month otherwise. FromTexts must make the same test. Only the
  // list of the active mode is stored, so the other one does not survive a round trip.
  const bool weekdays = c.frequency == Frequency::Monthly && !c.specificDates;
  if (weekdays) {
    for (int i = 0; i < 4; ++i) t.Ord[i + 1] = Flag(c.ordinals[i]);
  } else {
    for (int i = 0; i < 31; ++i) t.Ord[i + 1] = Flag(c.dates[i]);
  }

  const std::string from = " at " + t.ST + ", beginning " + t.SD + ".";
  switch (c.frequency) {
    case Frequency::Once:
      t.Des = "Run once on " + t.SD + " at " + t.ST + ".";
      break;
    case Frequency::Daily:
      t.Des = AnyExcluded(c) ? "Run every day except " + JoinAnd(DayNames(c.excluded)) + from
                             : "Run every day" + from;
      break;
    case Frequency::Weekly: {
      const auto names = DayNames(c.days);
      t.Des = names.empty() ? "Never run: no day of the week is chosen."
                            : "Run every " + JoinAnd(names) + from;
      break;
    }
    case Frequency::Semimonthly:
      // With "last" the second run is at the month's end, so an excluded day can only move
      // earlier; otherwise the pair starts on the 1st and moves later.
      t.Des = std::string("Run on ") +
              (c.last ? "the 15th and the last day" : "the 1st and the 15th") + " of every month" +
              Shift(c, !c.last) + from;
      break;
    case Frequency::Monthly: {
      if (weekdays) {
        std::vector<std::string> which;
        for (int i = 0; i < 4; ++i)
          if (c.ordinals[i]) which.push_back(OrdinalText(i + 1));
        if (c.last) which.push_back("last");
        const auto names = DayNames(c.days);
        t.Des = which.empty() || names.empty() ? "Never run: no weekday and occurrence are chosen."
                                               : "Run on the " + JoinAnd(which) + " " +
                                                     JoinAnd(names) + " of every month" + from;
        break;
      }
      std::vector<std::string> which;
      bool beyondShortest = false;
      for (int d = 1; d <= 31; ++d) {
        if (!c.dates[d - 1]) continue;
        which.push_back(OrdinalText(d));
        // One chosen date above 28 is enough to add the remark about skipped dates.
        beyondShortest = beyondShortest || d > kShortestMonth;
      }
      if (c.last) which.push_back("last day");
      if (which.empty()) {
        t.Des = "Never run: no date of the month is chosen.";
        break;
      }
      std::string shift;
      if (AnyExcluded(c))
        shift = ", each moved to the nearest later day that is not " + OrNames(c.excluded) +
                " (earlier when the month has none left" +
                (c.last ? "; the last day moves earlier" : "") + ")";
      t.Des = "Run on the " + JoinAnd(which) + " of every month" + shift +
              (beyondShortest ? "; a date a month does not have is skipped" : "") + from;
      break;
    }
    case Frequency::Quarterly:
    case Frequency::Annually: {
      // The box for the 1st doubles as "first day of the period" here; the other dates are
      // ignored.
      const bool first = c.dates[0];
      if (!first && !c.last) {
        t.Des = "Never run: neither the first nor the last day is chosen.";
        break;
      }
      const std::string period = std::string(c.fiscalYear ? "fiscal " : "calendar ") +
                                 (c.frequency == Frequency::Quarterly ? "quarter" : "year");
      const bool shifted = AnyExcluded(c);
      // The first day moves later and the last day earlier, so both stay inside the period. With
      // both chosen and Sunday excluded, each part carries its own ", moved to ..." clause, and
      // the extra commas close those clauses before "and" and before "of every".
      std::string which = first ? "the first day" + Shift(c, true) : "";
      if (c.last)
        which += (first ? (shifted ? ", and " : " and ") : "") + std::string("the last day") +
                 Shift(c, false);
      t.Des = "Run on " + which + (shifted ? "," : "") + " of every " + period + from;
      break;
    }
  }
  return t;
}

// Reverses ToTexts, except for the sentence. Only an unreadable date or time gives nullopt; an
// unknown frequency becomes Once and missing mask positions become unset.
std::optional<ScheduleChoice> FromTexts(const std::string& freq, const std::string& sd,
                                        const std::string& st, const std::string& ufy,
                                        const std::string& exDays, const std::string& days,
                                        const std::string& ord) {
  ScheduleChoice c;
  const auto date = ParseDateText(sd);
  if (!date) return std::nullopt;
  c.month = date->month;
  c.day = date->day;
  c.year = date->year;
  int hour = -1, minute = -1, used = 0;
  // %n is not counted in the result, so two means both numbers were read. Comparing used with the
  // length rejects trailing text: "09:30x" stops at 5 of 6 characters. A single digit passes, so
  // "9:5" is 09:05.
  if (std::sscanf(st.c_str(), "%2d:%2d%n", &hour, &minute, &used) != 2 ||
      used != static_cast<int>(st.size()) || hour < 0 || hour > 23 || minute < 0 || minute > 59)
    return std::nullopt;
  c.hour = hour;
  c.minute = minute;
  const char code = freq.empty() ? 'O' : freq[0];
  c.frequency = Frequency::Once;
  // Casting only letters from this list keeps the enum from holding a value that the switch in
  // ToTexts has no case for.
  for (char known : {'O', 'D', 'W', 'S', 'M', 'Q', 'A'})
    if (code == known) c.frequency = static_cast<Frequency>(code);
  c.fiscalYear = ufy == "1";
  c.specificDates = IsSet(days, 0);
  // Looser than IsSet: any first character other than '0' turns the exclusion on.
  c.excludeDays = !exDays.empty() && exDays[0] != '0';
  for (int i = 0; i < 7; ++i) {
    c.days[i] = IsSet(days, i + 1);
    c.excluded[i] = IsSet(exDays, i + 1);
  }
  c.last = IsSet(ord, 0);
  const bool weekdays = c.frequency == Frequency::Monthly && !c.specificDates;
  if (weekdays) {
    for (int i = 0; i < 4; ++i) c.ordinals[i] = IsSet(ord, i + 1);
  } else {
    for (int i = 0; i < 31; ++i) c.dates[i] = IsSet(ord, i + 1);
  }
  return c;
}

}  // namespace ktw::scheduler
