// The mask readers and normalisers, the start-time reader and the destination table.
#include "scheduler/common/sch_record.h"

#include <charconv>

#include "platform/text.h"

namespace ktw::scheduler {

namespace {

// Reads schedule masks and start times leniently and rewrites them in one fixed form, and
// translates between output list positions and destination codes. The single-flag readers underlie
// the normalisers, so a mask reads the same before and after it is rewritten. NormaliseSchedule
// applies them to either record type through one template, replacing the masks whatever they hold
// but the time only when it can be read.
constexpr char kSet = '1';
constexpr char kClear = '0';
constexpr int kHoursPerDay = 24;
constexpr int kMinutesPerHour = 60;
constexpr size_t kMaxTimeDigits = 2;

// Reads a time part of minDigits to two digits below `limit`, moving `text` past it.
std::optional<int> TakeTimePart(std::string_view& text, size_t minDigits, int limit) {
  // Counting stops at two digits, so in "123:00" the '3' is left over and the colon check that
  // follows fails.
  size_t digits = 0;
  while (digits < text.size() && digits < kMaxTimeDigits && text[digits] >= '0' &&
         text[digits] <= '9')
    ++digits;
  if (digits < minDigits) return std::nullopt;
  int value = 0;
  std::from_chars(text.data(), text.data() + digits, value);
  text.remove_prefix(digits);
  // The text has already moved on when a value is out of range, so a caller must give up on
  // nullopt and not try the rest.
  if (value >= limit) return std::nullopt;
  return value;
}

bool TakeColon(std::string_view& text) {
  if (text.empty() || text.front() != ':') return false;
  text.remove_prefix(1);
  return true;
}

}  // namespace

char FrequencyCode(std::string_view freq) { return freq.empty() ? '\0' : freq.front(); }

bool IsFiscalYear(std::string_view ufy) { return ufy.starts_with(kSet); }

// Positions count from 1. One outside the mask reads as clear, so short masks need no padding
// first, and only '1' counts as set.
bool MaskFlag(std::string_view mask, int position) {
  return position >= 1 && static_cast<size_t>(position) <= mask.size() &&
         mask[static_cast<size_t>(position) - 1] == kSet;
}

// Looser than MaskFlag: any first character but '0' switches exclusion on.
bool ExclusionOn(std::string_view exDays) { return !exDays.empty() && exDays.front() != kClear; }

bool IsExcludedWeekday(std::string_view exDays, int weekday) {
  return ExclusionOn(exDays) && MaskFlag(exDays, WeekdayPosition(weekday));
}

std::string NormaliseFlagMask(std::string_view mask, size_t length) {
  // Starting from all clear pads short masks, and the loop's limit cuts long ones: "1x1" at length
  // 5 becomes "10100".
  std::string out(length, kClear);
  for (size_t i = 0; i < length; ++i)
    if (MaskFlag(mask, static_cast<int>(i) + 1)) out[i] = kSet;
  return out;
}

std::string NormaliseExDaysMask(std::string_view exDays) {
  std::string out = NormaliseFlagMask(exDays, kExDaysMaskLength);
  // The flag pass clears a leading 'x', though ExclusionOn takes it as on, so the mode is set
  // again from the original text.
  out[kModePosition - 1] = ExclusionOn(exDays) ? kSet : kClear;
  return out;
}

std::optional<std::string> NormaliseStartTime(std::string_view time) {
  std::string_view rest = platform::Trim(time);
  const auto hours = TakeTimePart(rest, 1, kHoursPerDay);
  if (!hours || !TakeColon(rest)) return std::nullopt;
  const auto minutes = TakeTimePart(rest, kMaxTimeDigits, kMinutesPerHour);
  if (!minutes) return std::nullopt;
  // Seconds are optional, and are checked but dropped: "7:05:30" gives "07:05", while "7:05:" and
  // "7:05:60" are refused. Minutes need both digits, so "7:5" is refused too.
  if (TakeColon(rest) && !TakeTimePart(rest, kMaxTimeDigits, kMinutesPerHour)) return std::nullopt;
  if (!rest.empty()) return std::nullopt;
  std::string out(5, '0');
  out[0] = static_cast<char>('0' + *hours / 10);
  out[1] = static_cast<char>('0' + *hours % 10);
  out[2] = ':';
  out[3] = static_cast<char>('0' + *minutes / 10);
  out[4] = static_cast<char>('0' + *minutes % 10);
  return out;
}

namespace {

template <typename Schedule>
void NormaliseMasksAndTime(Schedule& s) {
  s.Days = NormaliseFlagMask(s.Days, kDaysMaskLength);
  s.ExDays = NormaliseExDaysMask(s.ExDays);
  s.Ord = NormaliseFlagMask(s.Ord, kOrdMaskLength);
  // A time that cannot be read stays as it was, so callers can still meet one that is not in HH:MM
  // form.
  if (auto time = NormaliseStartTime(s.ST)) s.ST = std::move(*time);
}

}  // namespace

void NormaliseSchedule(SchRecord& record) { NormaliseMasksAndTime(record); }
void NormaliseSchedule(InfoRecord& info) { NormaliseMasksAndTime(info); }

std::optional<int> DestinationCodeAt(int listPosition) {
  if (listPosition < 0 || listPosition >= kOutputListSize) return std::nullopt;
  return kOutputDestinations[listPosition].code;
}

std::optional<int> ListPositionOf(int destinationCode) {
  // The first match wins, should two list entries share a code.
  for (int i = 0; i < kOutputListSize; ++i)
    if (kOutputDestinations[i].code == destinationCode) return i;
  return std::nullopt;
}

}  // namespace ktw::scheduler
