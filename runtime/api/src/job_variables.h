// Helpers behind the job-variable get, set and enumeration exports: field naming and the
// sort and group fitness rules, the decoding of binary sort and group entries, join values,
// replace tokens and the path rules of the directory setters.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/core/report_handle.h"

namespace ktw::rt {

// Which fields a filtered field walk keeps.
enum class FieldFilter { All, Sortable, Groupable };
FieldFilter FieldFilterOfKind(int32_t kind);
bool FitForSorting(const FieldEntry& field);
bool FitForGrouping(const FieldEntry& field);
bool FieldPasses(const FieldEntry& field, FieldFilter filter);

// "alias.field" when the field's alias number names an alias of the report (254 and 255 stand
// for the master table's alias 0), else the field name alone.
std::string QualifiedFieldName(const CReportHandle& handle, const FieldEntry& field);
// The first field with this id, or null.
const FieldEntry* FindFieldById(const CReportHandle& handle, uint32_t fieldId);

// A sort or group level as the report keeps it: entry number, field id (2 bytes in a library,
// 4 in a report compound file), direction byte (non-zero ascending). nullopt when the bytes
// are too few for the form.
struct SortGroupLevel {
  uint32_t fieldId = 0;
  bool ascending = true;
};
std::optional<SortGroupLevel> DecodeSortGroupLevel(std::string_view bytes, bool libraryMode);

// A join value split into its related table and alias. Both the report's form
// "alias=table,index,tag" and the form setJoinInfo stores, "alias = table", are read; blanks
// around the two texts are dropped. False when the value has no "=".
bool SplitJoinValue(std::string_view value, std::string& table, std::string& alias);
// The value setJoinInfo stores for an alias and its related table.
std::string JoinValue(std::string_view alias, std::string_view table);

// The next "<<...>>" token at or after pos, brackets included; pos moves past its ">>".
// nullopt (pos unchanged) when there is none.
std::optional<std::string_view> NextReplaceToken(std::string_view text, size_t& pos);

// A directory or file value holding a blank, wrapped in double quotes (a value already
// wrapped is kept as it is).
std::string QuoteIfBlank(std::string_view value);
// A value with one pair of surrounding double quotes removed.
std::string_view Unquoted(std::string_view value);
// The library-directory rule: a bare file name gets dir and a separator in front of it.
std::string JoinLibraryPath(std::string_view dir, std::string_view name);

}  // namespace ktw::rt
