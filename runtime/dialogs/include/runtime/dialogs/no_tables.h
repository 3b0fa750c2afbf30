// "NOTABLES" and "NODSTABLES": one template each, telling that a data source lists no table,
// with what it is (name, driver, database) and a way on: "&Configure..." its driver setup, or
// (NOTABLES only) "Co&nnect..." another data source.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/datasource/datasource.h"
#include "ui/window.h"

class CKvDoc;

namespace ktw::rt {

// Control ids of the "NOTABLES" and "NODSTABLES" templates.
namespace no_tables {
inline constexpr int kHeading = 100;
inline constexpr int kDataSourceLabel = 101;
inline constexpr int kDriverLabel = 102;
inline constexpr int kDatabaseLabel = 103;
inline constexpr int kConfigure = 200;
inline constexpr int kConnect = 201;  // NOTABLES only
inline constexpr int kDataSourceText = 202;
inline constexpr int kDatabaseText = 203;
inline constexpr int kDriverText = 204;
inline constexpr int kIcon = 205;
}  // namespace no_tables

inline constexpr char kNoTablesTemplate[] = "NOTABLES";
inline constexpr char kNoDsTablesTemplate[] = "NODSTABLES";

// "NOTABLES" for the active connection: IDCANCEL, kConfigure or kConnect.
intptr_t RunNoTables(KvDataSourceState& ds, CKvDoc* doc, ui::Window* parent);
// "NODSTABLES" for dsName, which need not be the active connection: IDCANCEL or kConfigure.
intptr_t RunNoDsTables(KvDataSourceState& ds, CKvDoc* doc, ui::Window* parent,
                       const std::string& dsName);

}  // namespace ktw::rt
