// Reading Find's criteria texts. No text here ever reaches SQLite as SQL.
#include "scheduler/store/criteria.h"

#include <array>
#include <charconv>

#include "platform/text.h"

namespace ktw::scheduler {
namespace {

constexpr int kLargestKey = 32767;

struct LogName {
  std::string_view written;  // as the programs write it
  std::string_view column;
};
constexpr std::array<LogName, 3> kLogNames{
    {{"endingtime", "EndingTime"}, {"endingdate", "EndingDate"}, {"report", "Report"}}};

// Only spaces and tabs separate the parts of a criteria text.
std::string_view SkipSpaces(std::string_view s) {
  return platform::TrimLeft(s, platform::kSpacesAndTabs);
}

// "name=" (blanks allowed around "=") at the start of s: the name's entry and the rest
// after "=".
const LogName* ReadName(std::string_view s, std::string_view* rest) {
  s = SkipSpaces(s);
  for (const auto& n : kLogNames) {
    if (s.size() < n.written.size() ||
        !platform::EqualsNoCase(s.substr(0, n.written.size()), n.written))
      continue;
    std::string_view after = SkipSpaces(s.substr(n.written.size()));
    if (after.empty() || after.front() != '=') continue;
    *rest = SkipSpaces(after.substr(1));
    return &n;
  }
  return nullptr;
}

// True when the text after a closing quote ends the criteria or starts the next criterion.
bool EndsValue(std::string_view after, std::string_view* next) {
  const std::string_view s = SkipSpaces(after);
  if (s.empty()) {
    *next = s;
    return true;
  }
  if (s.size() < 4 || !platform::EqualsNoCase(s.substr(0, 3), "and") ||
      platform::kSpacesAndTabs.find(s[3]) == std::string_view::npos)
    return false;
  std::string_view rest;
  if (!ReadName(s.substr(4), &rest) || rest.empty() || rest.front() != '\'') return false;
  *next = s.substr(4);
  return true;
}

}  // namespace

std::optional<int16_t> ParseEventCriteria(std::string_view criteria) {
  std::string_view s = SkipSpaces(criteria);
  constexpr std::string_view kName = "EventKey";
  if (s.size() < kName.size() || !platform::EqualsNoCase(s.substr(0, kName.size()), kName))
    return std::nullopt;
  s = SkipSpaces(s.substr(kName.size()));
  if (s.empty() || s.front() != '=') return std::nullopt;
  s = SkipSpaces(s.substr(1));
  s = platform::TrimRight(s, platform::kSpacesAndTabs);
  int value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty() || value < 1 ||
      value > kLargestKey)
    return std::nullopt;
  return static_cast<int16_t>(value);
}

std::optional<std::vector<LogCriterion>> ParseLogCriteria(std::string_view criteria) {
  std::vector<LogCriterion> out;
  std::string_view s = criteria;
  while (true) {
    std::string_view rest;
    const LogName* name = ReadName(s, &rest);
    if (!name || rest.empty() || rest.front() != '\'') return std::nullopt;
    for (const auto& c : out)
      if (c.column == name->column) return std::nullopt;
    rest.remove_prefix(1);
    // The value ends at the first quote after which the criteria end or go on.
    std::string_view next;
    size_t close = rest.find('\'');
    while (close != std::string_view::npos && !EndsValue(rest.substr(close + 1), &next))
      close = rest.find('\'', close + 1);
    if (close == std::string_view::npos) return std::nullopt;
    out.push_back({std::string(name->column), std::string(rest.substr(0, close))});
    if (next.empty()) return out;
    s = next;
  }
}

}  // namespace ktw::scheduler
