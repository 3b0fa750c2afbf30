// What the stand-in "runs": a plain-text summary of the report run it was asked for.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ktwrun/switches.h"

namespace ktw::ktwrun {

using Variable = std::pair<std::string, std::string>;  // name, value

// Splits an answer to message 9 ("NAME=value") at its first "=".
Variable SplitVariable(const std::string& text);

// What the summary writes in place of a password, and of the rest of a text that holds a
// password switch.
inline constexpr std::string_view kPasswordShown = "(password)";
inline constexpr std::string_view kHiddenRest = "(the rest holds a password switch)";

// A received text as the summary may write it: never with the password in it, whatever
// argument or variable it came in.
std::string Shown(const Switches& sw, std::string text);

// The run summary: report, library, data source and destination (each "(the report's own)"
// when not received), output file, the switches (the password only as "(given)") and every
// variable received, in the order received. Lines end in "\n".
std::string FormatSummary(const Switches& sw, const std::vector<Variable>& vars);

// The value of the last variable of that name (names compare without regard to case), or "".
std::string ValueOf(const std::vector<Variable>& vars, const std::string& name);

// The host path of a system path text as the runtime program would open it: one pair of
// enclosing double quotes removed, a drive letter dropped, "\" turned into "/".
std::filesystem::path HostFile(std::string text);

// Where the summary goes: RI_OUTFILE, else DUMMY_EXPORT_OUTFILE; empty when neither came.
std::filesystem::path OutputFile(const std::vector<Variable>& vars);

}  // namespace ktw::ktwrun
