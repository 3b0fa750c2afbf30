// The schedule texts.
#include "scheduler/common/sch_info.h"

#include <array>

namespace ktw::scheduler {

namespace {

// Turns the coded fields of a schedule into the texts shown for it, and fills in the default
// schedule. InfoRecordToScreen normalises a copy of the record, then sends each text to the view;
// the texts for excluded days, days and frequency are also read back by their first letters to
// choose the form of later ones. Changing such a wording can therefore change which branch runs.
constexpr std::array<std::string_view, kScheduleLabelCount> kLabelNames = {
    "lblSD", "lblST", "lblExDays", "lblDays", "lblUFY", "lblFreq", "lblOrd", "lblDes"};
constexpr int kWeekdays = 7;
constexpr std::array<std::string_view, kWeekdays> kDayNames = {"Sun", "Mon", "Tue", "Wed",
                                                               "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, kOrdinalCount> kOrdinalNames = {"1st", "2nd", "3rd", "4th"};
constexpr std::string_view kJoin = ", ";
constexpr std::string_view kAllDays = "Use All Days";
constexpr std::string_view kSpecificDate = "Specific Date";
// How InfoRecordToScreen recognises date mode in the days text.
constexpr std::string_view kSpecificDatePrefix = "Spec";
constexpr std::string_view kNone = "N/A";

constexpr std::string_view kDefaultDays = "00000000";
// The leading '0' switches exclusion off, so the default shows "Use All Days" although two later
// flags are set; they begin to count once the first character is changed.
constexpr std::string_view kDefaultExDays = "01000001";
constexpr std::string_view kDefaultUFY = "0";
constexpr std::string_view kDefaultOrd = "00000000000000000000000000000000";
constexpr std::string_view kDefaultFreq = "O";
constexpr std::string_view kDefaultDes = "Run once beginning today.";

// The separator goes in only when something is already there, so a list never starts with one.
void Join(std::string& out, std::string_view item) {
  if (!out.empty()) out += kJoin;
  out += item;
}

// The names of the weekdays whose flags are set, joined.
std::string DayNames(std::string_view mask) {
  std::string out;
  for (int w = 0; w < kWeekdays; ++w)
    if (MaskFlag(mask, WeekdayPosition(w))) Join(out, kDayNames[static_cast<size_t>(w)]);
  return out;
}

}  // namespace

std::string_view ScheduleLabelName(ScheduleLabel label) {
  // The label's value is the index, so the names must stay in the order of the ScheduleLabel
  // values.
  return kLabelNames[static_cast<size_t>(label)];
}

std::string GetFreq(std::string_view freq) {
  switch (FrequencyCode(freq)) {
    case 'O':
      return "Once";
    case 'D':
      return "Daily";
    case 'W':
      return "Weekly";
    case 'S':
      return "Semimonthly";
    case 'M':
      return "Monthly";
    case 'Q':
      return "Quarterly";
    case 'A':
      return "Annually";
    default:
      return "";
  }
}

std::string GetYearType(std::string_view ufy) {
  // Only a leading '0' or '1' gives a text; anything else, empty included, gives "".
  if (ufy.starts_with('0')) return "Calendar";
  return IsFiscalYear(ufy) ? "Fiscal" : "";
}

std::string GetExDays(std::string_view exDays) {
  if (!ExclusionOn(exDays)) return std::string(kAllDays);
  return DayNames(exDays);
}

std::string GetDays(std::string_view days, std::string_view freq, std::string_view startDate,
                    bool allDays) {
  // Once and daily schedules return before the mask is read, so their day flags have no effect on
  // the text.
  switch (FrequencyCode(freq)) {
    case 'O':
      return std::string(startDate);
    case 'D':
      return allDays ? "Every day." : "Every day except for excluded days.";
    default:
      break;
  }
  // The mode flag wins over weekday flags: with it set, the days are not listed even when some are
  // marked.
  if (MaskFlag(days, kModePosition)) return std::string(kSpecificDate);
  std::string names = DayNames(days);
  return names.empty() ? std::string(kNone) : names;
}

std::string GetOrdinal(std::string_view ord, std::string_view daysText) {
  const bool last = MaskFlag(ord, kOrdLastPosition);
  std::string out;
  // Empty days text selects the list of month dates. Flags for day 1, the last day and day 15 give
  // "first day, last day, 15".
  if (daysText.empty()) {
    // The first day leads even though "last" is the lower position.
    if (MaskFlag(ord, DatePosition(1))) out = "first day";
    if (last) Join(out, "last day");
    for (int day = 2; day <= kLastMonthDate; ++day)
      if (MaskFlag(ord, DatePosition(day))) Join(out, std::to_string(day));
    return out.empty() ? std::string(kNone) : out;
  }
  for (int n = 1; n <= kOrdinalCount; ++n)
    if (MaskFlag(ord, OrdinalPosition(n))) Join(out, kOrdinalNames[static_cast<size_t>(n - 1)]);
  // In the weekday form "last" follows the ordinals: 1st, 3rd and last with "Mon" give "1st, 3rd,
  // last Mon", while last alone gives "last Mon".
  if (last)
    out += out.empty() ? "last " : ", last ";
  else
    out += ' ';
  out += daysText;
  return out;
}

void InfoRecordToScreen(const InfoRecord& raw, ScheduleView& view) {
  // A stored mask may be short or hold other characters; the due rule reads the same
  // normalised form, so what is shown is what runs.
  InfoRecord info = raw;
  NormaliseSchedule(info);
  view.SetLabel(ScheduleLabel::lblSD, info.SD);
  view.SetLabel(ScheduleLabel::lblST, info.ST);
  const std::string exDays = GetExDays(info.ExDays);
  view.SetLabel(ScheduleLabel::lblExDays, exDays);
  // 'U' comes from "Use All Days" and no weekday name starts with it. Exclusion switched on with
  // no day marked gives "", which counts as not all days.
  const bool allDays = exDays.starts_with('U');
  const std::string days = GetDays(info.Days, info.Freq, info.SD, allDays);
  view.SetLabel(ScheduleLabel::lblDays, days);
  view.SetLabel(ScheduleLabel::lblUFY, GetYearType(info.UFY));
  const std::string freq = GetFreq(info.Freq);
  view.SetLabel(ScheduleLabel::lblFreq, freq);
  // Only "Monthly" starts with 'M'; "Semimonthly" starts with 'S' and so takes the date list, like
  // the other frequencies. Monthly with no weekday marked passes "N/A" on as its days text.
  const bool weekdayMode = freq.starts_with('M') && !days.starts_with(kSpecificDatePrefix);
  view.SetLabel(ScheduleLabel::lblOrd, GetOrdinal(info.Ord, weekdayMode ? days : ""));
  view.SetLabel(ScheduleLabel::lblDes, info.Des);
}

void DefaultSchInfo(InfoRecord& info, std::string_view startDate, std::string_view startTime) {
  info.SD = startDate;
  info.ST = startTime;
  info.Days = kDefaultDays;
  info.ExDays = kDefaultExDays;
  info.UFY = kDefaultUFY;
  info.Ord = kDefaultOrd;
  info.Freq = kDefaultFreq;
  info.Des = kDefaultDes;
  // The other fields are overwritten above, so a reused record would otherwise carry its former
  // user name and password into the new schedule.
  info.Username.clear();
  info.Password.clear();
}

}  // namespace ktw::scheduler
