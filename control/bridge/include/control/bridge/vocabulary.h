// The small vocabularies the control shares with the runtime library and with the programs
// that store the control's values: the destination code, the last error code, and the
// one-letter codes of the export destination, the filter usage and the report pick.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace ktw::control::bridge {

// Every application name the control passes to the runtime library.
inline constexpr std::string_view kApplicationName = "K&V Control";

// The setOutputDest text of a destination code; nullopt for 0 (the report's saved
// destination stays). Codes outside 0-13 send the window destination.
std::optional<std::string_view> DestinationText(int32_t code);

// The last error code of an error letter: "N" 0, "C" 1, "J" 2, "L" and "R" 3, "X" 4, "S" 5,
// "D" 6, "V" 7. Any other letter, a runtime program's own status letter or none at all, is
// a failure too and gives kUnknownLetterCode: only "N" says a run went well.
inline constexpr int16_t kUnknownLetterCode = 6;
int16_t ErrorLetterToCode(uint32_t letter);

// Codes the control records itself.
inline constexpr int16_t kCancelledCode = 1;      // the user cancelled choosing the report
inline constexpr int16_t kReportMissingCode = 2;  // no report name and no pick
inline constexpr int16_t kNotOpenedCode = 3;      // the report's handle could not be made
inline constexpr int16_t kTextTooLongCode = 5;    // a text that would not fit ("S")

// ExportDestination: 1 "P", 2 "F", else "D"; back: "P" 1, "F" 2, else 0.
char ExportDestinationLetter(int32_t code);
int16_t ExportDestinationCode(char letter);
// Include: 1 "E", 2 "O", 3 "?", else "S"; back: "E" 1, "O" 2, "?" 3, else 0.
char IncludeLetter(int32_t code);
int16_t IncludeCode(char letter);
// ReportPick: 1 "R", 2 "?"; nullopt (not sent) for any other value; back: "R" 1, "?" 2,
// else 0.
std::optional<char> ReportPickLetter(int32_t code);
int16_t ReportPickCode(char letter);

}  // namespace ktw::control::bridge
