// What the stand-in "runs": a plain-text summary of the report run it was asked for.
#pragma once
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "ktwrun/switches.h"

namespace ktw::ktwrun {

using Variable = std::pair<std::string, std::string>;  // name, value

// Splits an answer to message 9 ("NAME=value") at its first "=".
Variable SplitVariable(const std::string& text);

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
