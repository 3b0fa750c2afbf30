// One scheduled event in memory (SchRecord), its schedule alone as the schedule dialog hands it
// over (InfoRecord), what the characters of their masks mean, and the output-destination codes
// with their places in the editors' output list. Both scheduler programs read masks only
// through the readers here, so the schedule texts and the due rule never disagree.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ktw::scheduler {

// The fields in the order the event table copies them.
struct SchRecord {
  int16_t EventKey = 0;
  bool RunAsync = false;
  std::string EventPath;  // ends in "\" unless empty
  std::string EventName;
  std::string Description;
  std::string SD;      // start date, in the store's date text
  std::string ST;      // start time "HH:MM"
  std::string Freq;    // first character: O D W S M Q A
  std::string UFY;     // "0" calendar year, "1" fiscal year
  std::string Days;    // 8-character mask
  std::string ExDays;  // 8-character mask
  std::string Ord;     // 32-character mask
  std::string Des;
  std::string OutputDest;  // destination code in decimal
  std::string Status;      // "T" / "F"
  std::string Errors;      // "T" / "F"
  std::string OutputFile;
  std::string DateAndTime;  // "T" / "F"
  std::string EventType;    // "0" report, "1" any other program or document
  std::string CmdLine;
  std::string Username;
  std::string Password;

  friend bool operator==(const SchRecord&, const SchRecord&) = default;
};

// The schedule alone, in the order the schedule dialog and the change dialog keep it.
struct InfoRecord {
  std::string SD;
  std::string ST;
  std::string Days;
  std::string ExDays;
  std::string UFY;
  std::string Ord;
  std::string Freq;
  std::string Des;
  std::string Username;
  std::string Password;
};

// The code of a frequency: the first character of Freq (O once, D daily, W weekly,
// S semimonthly, M monthly, Q quarterly, A annually); '\0' for an empty text.
char FrequencyCode(std::string_view freq);
// UFY names the fiscal year: its first character is "1".
bool IsFiscalYear(std::string_view ufy);

// ---- masks ----
// Positions count from 1, as the schedule texts do.
inline constexpr size_t kDaysMaskLength = 8;
inline constexpr size_t kExDaysMaskLength = 8;
inline constexpr size_t kOrdMaskLength = 32;
// Days: set = the event runs on the dates of Ord. ExDays: the exclusion switch.
inline constexpr int kModePosition = 1;
// Days and ExDays: weekday w (0 Sunday to 6 Saturday) is at kSundayPosition + w.
inline constexpr int kSundayPosition = 2;
// Ord: the last day of the month, or the last occurrence of a weekday.
inline constexpr int kOrdLastPosition = 1;
// Ord in date mode: day d of the month is at d + 1 (day 1 at 2, day 31 at 32).
inline constexpr int kOrdFirstDatePosition = 2;
inline constexpr int kLastMonthDate = 31;
// Ord in weekday mode: occurrence n (1 to 4) of a weekday is at n + 1.
inline constexpr int kOrdFirstOrdinalPosition = 2;
inline constexpr int kOrdinalCount = 4;

constexpr int WeekdayPosition(int weekday) { return kSundayPosition + weekday; }
constexpr int DatePosition(int day) { return kOrdFirstDatePosition + day - 1; }
constexpr int OrdinalPosition(int occurrence) { return kOrdFirstOrdinalPosition + occurrence - 1; }

// Whether the flag at `position` of a Days or Ord mask is set: only "1" sets; a position past
// the mask's end is clear ("01", 2 => true; "0x", 2 => false; "0", 5 => false).
bool MaskFlag(std::string_view mask, int position);
// Whether ExDays switches exclusion on: its first character is there and is not "0"
// ("01000001" => false, "x0000000" => true, "" => false).
bool ExclusionOn(std::string_view exDays);
// Whether the weekday (0 Sunday) is excluded: exclusion on and the weekday's flag set.
bool IsExcludedWeekday(std::string_view exDays, int weekday);

// The masks as every reader sees them: `length` characters of "0"/"1", a short mask padded
// with "0", a long one cut ("1x1", 8 => "10100000"). ExDays keeps its switch: "x0" => "10..."
std::string NormaliseFlagMask(std::string_view mask, size_t length);
std::string NormaliseExDaysMask(std::string_view exDays);

// A start time as zero-padded "HH:MM", so that texts sort in time order: one or two digits of
// hours (0-23), two of minutes (0-59), optionally two of seconds, blanks around ignored
// ("8:05" => "08:05", " 14:07:30" => "14:07"); nullopt for anything else ("24:00", "8:5").
std::optional<std::string> NormaliseStartTime(std::string_view time);

// Normalises Days, ExDays and Ord, and ST when it can be read (an unreadable ST is left for
// the caller to report). Every reader of a stored schedule calls this first.
void NormaliseSchedule(SchRecord& record);
void NormaliseSchedule(InfoRecord& info);

// ---- output destinations ----
// One line of the editors' output list; the list position is the index in
// kOutputDestinations.
struct OutputDestination {
  int code;               // the report control's destination value
  std::string_view text;  // the list text
  bool takesOutputFile;
};
inline constexpr OutputDestination kOutputDestinations[] = {
    {0, "Saved Destination", true}, {1, "Window", false},  {2, "Printer", false},
    {3, "Text File", true},         {4, "DBF File", true}, {5, "WKS File", true},
    {6, "Prompt User", false},      {7, "RTF File", true}, {12, "ActiveX Viewer File", true},
    {13, "HTML File", true},
};
inline constexpr int kOutputListSize =
    static_cast<int>(sizeof kOutputDestinations / sizeof kOutputDestinations[0]);

// The destination code of a list position (8 => 12); nullopt outside the list.
std::optional<int> DestinationCodeAt(int listPosition);
// The list position of a destination code (13 => 9); nullopt for a code the list lacks
// (8 to 11 among them).
std::optional<int> ListPositionOf(int destinationCode);

}  // namespace ktw::scheduler
