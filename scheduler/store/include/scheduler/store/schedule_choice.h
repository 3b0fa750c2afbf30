// A schedule as the schedule dialog edits it, and the texts it becomes: the masks exactly as
// the event record reads them (Days and ExDays of 8 characters, Ord of 32, each "0" or "1"),
// the zero-padded start time "HH:MM", the start date "MM/DD/YYYY", and the Des sentence that
// says what the background scheduler's due rule will do with it.
#pragma once
#include <array>
#include <optional>
#include <string>

namespace ktw::scheduler {

// The frequency codes, the first character of Freq.
enum class Frequency : char {
  Once = 'O',
  Daily = 'D',
  Weekly = 'W',
  Semimonthly = 'S',
  Monthly = 'M',
  Quarterly = 'Q',
  Annually = 'A',
};

struct ScheduleChoice {
  Frequency frequency = Frequency::Once;
  int month = 1, day = 1, year = 2000;  // start date
  int hour = 0, minute = 0;             // start time
  bool fiscalYear = false;
  // Weekly, and monthly by weekday: the days to run, Sunday first.
  std::array<bool, 7> days{};
  // Monthly: the dates of `dates` instead of the weekdays of `days`.
  bool specificDates = false;
  // Daily, semimonthly, monthly dates, quarterly, annually: the excluded weekdays, Sunday
  // first, used when `excludeDays` is on.
  bool excludeDays = false;
  std::array<bool, 7> excluded{};
  // Ord character 1: the last day (monthly dates, quarterly, annually), the last occurrence
  // (monthly weekdays), or "the 15th and the last day" instead of "the 1st and the 15th"
  // (semimonthly).
  bool last = false;
  // Monthly weekdays: the 1st to 4th occurrence.
  std::array<bool, 4> ordinals{};
  // Monthly dates: days 1 to 31. Quarterly and annually: dates[0] is the period's first day.
  std::array<bool, 31> dates{};
};

// The texts of a choice, as ScheduleDialog hands them back.
struct ScheduleTexts {
  std::string Freq, SD, ST, UFY, Days, ExDays, Ord, Des;
};
ScheduleTexts ToTexts(const ScheduleChoice& choice);

// The choice the texts describe. Missing or short masks read as clear; an unknown frequency
// as Once. nullopt when SD is no date or ST no "H:MM" time.
std::optional<ScheduleChoice> FromTexts(const std::string& freq, const std::string& sd,
                                        const std::string& st, const std::string& ufy,
                                        const std::string& exDays, const std::string& days,
                                        const std::string& ord);

// "1st", "2nd", "3rd", "4th" ... "21st", "22nd", "31st".
std::string OrdinalText(int n);

}  // namespace ktw::scheduler
