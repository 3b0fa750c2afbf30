// The fixed job-variable keys of the runtime record: names, widths, enforcement, fixed
// defaults and whether the open report fills the default, in the order the record is built.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

namespace ktw::rt {

// Keys whose default the open report fills; None for the others.
enum class KeySource : uint8_t {
  None,
  Database,       // record 104
  MasterTable,    // records 30 / 52; a report with neither fails to open
  MemoFile,       // record 59
  OutputFile,     // record 17
  Destination,    // record 17, destination word
  PrinterName,    // record 75
  PrinterPort,    // record 75
  BeginPage,      // records 13 / 63
  EndPage,        // records 13 / 63
  Copies,         // record 17, first byte
  Filter,         // records 18 / 136, rendered as filter text
  ExportOutFile,  // record 89
};

struct KeyRow {
  std::string_view name;
  uint32_t width;
  bool enforced;
  std::string_view fixedDefault;
  KeySource source;
  uint32_t stringId;  // the name's entry in the string table
};

// The rows that follow RI_DSOURCE, in build order.
std::span<const KeyRow> KeyTable();
// The row of a fixed key (exact name as in the table), or null.
const KeyRow* FindKeyRow(std::string_view name);

// Names and widths of the keys made per handle.
inline constexpr std::string_view kDataSourceKey = "RI_DSOURCE";
inline constexpr uint32_t kDataSourceIdsId = 11150;
// A report is open or the caller named a data source: at most 32 characters.
inline constexpr uint32_t kDataSourceWidthNamed = 32;
// No report and no data source named.
inline constexpr uint32_t kDataSourceWidthFree = 1000;
inline constexpr uint32_t kSortWidth = 140;
inline constexpr uint32_t kGroupWidth = 139;
inline constexpr uint32_t kAliasWidth = 150;
inline constexpr uint32_t kUserParamWidth = 254;
inline constexpr int kSortGroupCount = 8;
// Name formats of the numbered keys (string-table entries after the fixed names).
inline constexpr std::string_view kSortKeyFormat = "RI_SORT%d";
inline constexpr std::string_view kGroupKeyFormat = "RI_GROUP%d";
inline constexpr std::string_view kAliasKeyFormat = "RI_ALIAS%d";
inline constexpr uint32_t kSortFormatId = 11189;
inline constexpr uint32_t kGroupFormatId = 11190;
inline constexpr uint32_t kAliasFormatId = 11191;

}  // namespace ktw::rt
