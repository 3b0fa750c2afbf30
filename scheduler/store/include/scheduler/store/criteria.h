// The criteria texts the two scheduler programs hand to Find, read into values that are bound
// as parameters. Only these forms are accepted, so no text of a caller ever becomes SQL:
//   events:  "EventKey=12"              (blanks allowed around "=", name in any case)
//   run log: "endingtime='10:15:00' and endingdate='01/02/2024' and report='a.ktw'"
//            each of endingtime, endingdate and report at most once, in any order, joined
//            by " and ".
// The programs quote values without doubling inner quotes, so a value runs to the quote that
// ends the text or comes before " and <name>=": "report='O'Brien.ktw'" => O'Brien.ktw, and
// "report='x' or '1'='1'" => the report named  x' or '1'='1 .
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ktw::scheduler {

// The key of "EventKey=n"; nullopt for any other text or a key outside 1..32767.
std::optional<int16_t> ParseEventCriteria(std::string_view criteria);

struct LogCriterion {
  std::string column;  // "EndingTime", "EndingDate" or "Report", as stored
  std::string value;
};
// The criteria in their written order; nullopt for any other text.
std::optional<std::vector<LogCriterion>> ParseLogCriteria(std::string_view criteria);

}  // namespace ktw::scheduler
