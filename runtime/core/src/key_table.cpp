/*
 * Holds the fixed job-variable keys as one constant table, with the width, default text, source
 * and string id of each. KeyTable gives the whole table for walking in order, and FindKeyRow
 * searches it for one name. Both hand out views of static data, so the rows are never copied or
 * freed.
 */
#include "runtime/core/key_table.h"

#include <array>

namespace ktw::rt {
namespace {

using S = KeySource;
// The order of the rows matters: the string ids run from 11151 to 11188 in step with them. A new
// row also needs the array size raised, since more than 38 initializers do not compile. A default
// has to fit its width, as the nine digits of RI_ENDPAGE just do. Rows with S::None name no source
// in the report.
constexpr std::array<KeyRow, 38> kRows{{
    {"RI_DB", 50, true, "", S::Database, 11151},
    {"RI_REPORT", 260, true, "", S::None, 11152},
    {"RI_LIBRARY", 260, true, "", S::None, 11153},
    {"RI_MASTER", 260, true, "", S::MasterTable, 11154},
    {"RI_MEMO", 260, true, "", S::MemoFile, 11155},
    {"RI_OUTFILE", 260, false, "", S::OutputFile, 11156},
    {"RI_PRINTER", 30, true, "", S::Destination, 11157},
    {"RI_WPTR", 40, true, "", S::PrinterName, 11158},
    {"RI_WPORT", 40, true, "", S::PrinterPort, 11159},
    {"RI_WTITLE", 200, false, "", S::None, 11160},
    {"RI_CHKTIME", 1, true, "R", S::None, 11161},
    {"RI_NOESC", 1, true, "F", S::None, 11162},
    {"RI_BEGPAGE", 9, true, "0", S::BeginPage, 11163},
    {"RI_ENDPAGE", 9, true, "999999999", S::EndPage, 11164},
    {"RI_TEST", 1, true, "F", S::None, 11165},
    {"RI_COPIES", 5, true, "1", S::Copies, 11166},
    {"RI_FILTER", 1024, true, "", S::Filter, 11167},
    {"RI_REPLACE", 1024, true, "", S::None, 11168},
    {"RI_WHERE", 1024, true, "", S::None, 11169},
    {"RI_INCLUDE", 1, true, "S", S::None, 11170},
    {"RI_DISPERR", 1, true, "F", S::None, 11171},
    {"RI_REPPICK", 1, true, "", S::None, 11172},
    {"RI_STATUS", 1, true, "F", S::None, 11173},
    {"RI_EXPDST", 1, true, "D", S::None, 11174},
    {"RI_WBORDER", 1, true, "", S::None, 11175},
    {"RI_WCTRL", 1, true, "", S::None, 11176},
    {"RI_WHEIGHT", 5, true, "", S::None, 11177},
    {"RI_WLEFT", 5, true, "", S::None, 11178},
    {"RI_WMAX", 1, true, "", S::None, 11179},
    {"RI_WMIN", 1, true, "", S::None, 11180},
    {"RI_WPARENT", 5, true, "", S::None, 11181},
    {"RI_WTOP", 5, true, "", S::None, 11182},
    {"RI_WWIDTH", 5, true, "", S::None, 11183},
    {"DUMMY_EXPORT_OUTFILE", 260, true, "", S::ExportOutFile, 11184},
    {"DUMMY_DATADIR", 260, true, "", S::None, 11185},
    {"DUMMY_IMAGEDIR", 260, true, "", S::None, 11186},
    {"DUMMY_LIBDIR", 260, true, "", S::None, 11187},
    {"DUMMY_STATUS_FILE", 260, true, "", S::None, 11188},
}};

}  // namespace

std::span<const KeyRow> KeyTable() { return kRows; }

// The comparison is exact, so "ri_db" finds nothing here, although CReportHandle::FindJobVariable
// ignores case.
const KeyRow* FindKeyRow(std::string_view name) {
  for (const KeyRow& row : kRows)
    if (row.name == name) return &row;
  return nullptr;
}

}  // namespace ktw::rt
