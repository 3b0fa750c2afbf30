/*
 * Translates between the numeric codes of the control's properties and the letters or short texts
 * that the runtime library uses. Each function is a pure lookup with no shared state, so call
 * order does not matter. Input outside a vocabulary is answered with a fallback and never reported
 * as an error.
 */
#include "control/bridge/vocabulary.h"

#include <array>
#include <utility>

namespace ktw::control::bridge {

namespace {
constexpr std::string_view kWindowDestination = "D";
constexpr std::array<std::string_view, 14> kDestinationTexts = {
    "",  // 0: nothing is sent
    "D", "P", "T", "X", "W", "?", "RTF", "CSV", "MSWORD", "Excel Chart", "Excel PivotTable",
    "V", "H"};

// One way only: 'L' and 'R' share 3, so a code cannot be turned back into its letter.
constexpr std::array<std::pair<char, int16_t>, 9> kLetterCodes = {
    {{'N', 0}, {'C', 1}, {'J', 2}, {'L', 3}, {'R', 3}, {'X', 4}, {'S', 5}, {'D', 6}, {'V', 7}}};
}  // namespace

std::optional<std::string_view> DestinationText(int32_t code) {
  // Zero leaves here, so the empty first entry is never handed out; it only keeps index equal to
  // code.
  if (code == 0) return std::nullopt;
  // The range test must precede the cast to size_t; 14 and -1 both give "D".
  if (code < 0 || code >= static_cast<int32_t>(kDestinationTexts.size())) return kWindowDestination;
  return kDestinationTexts[static_cast<size_t>(code)];
}

int16_t ErrorLetterToCode(uint32_t letter) {
  // The letter stays 32 bits wide in the comparison, so 0x14E does not shrink to 0x4E and pass for
  // 'N'.
  for (const auto& [l, code] : kLetterCodes)
    if (letter == static_cast<unsigned char>(l)) return code;
  return kUnknownLetterCode;
}

char ExportDestinationLetter(int32_t code) {
  switch (code) {
    case 1:
      return 'P';
    case 2:
      return 'F';
    default:
      return 'D';
  }
}

int16_t ExportDestinationCode(char letter) {
  switch (letter) {
    case 'P':
      return 1;
    case 'F':
      return 2;
    default:
      return 0;
  }
}

char IncludeLetter(int32_t code) {
  switch (code) {
    case 1:
      return 'E';
    case 2:
      return 'O';
    case 3:
      return '?';
    default:
      return 'S';
  }
}

int16_t IncludeCode(char letter) {
  switch (letter) {
    case 'E':
      return 1;
    case 'O':
      return 2;
    case '?':
      return 3;
    default:
      return 0;
  }
}

std::optional<char> ReportPickLetter(int32_t code) {
  switch (code) {
    case 1:
      return 'R';
    case 2:
      return '?';
    default:
      return std::nullopt;
  }
}

int16_t ReportPickCode(char letter) {
  switch (letter) {
    case 'R':
      return 1;
    case '?':
      return 2;
    default:
      return 0;
  }
}

}  // namespace ktw::control::bridge
