// "LISTTABLES": picks a table of the active connection, with an owners combo, on SQL Server a
// databases combo, and the "<<System tables>>" entry.
#pragma once
#include <cstdint>

#include "runtime/dialogs/table_chooser.h"
#include "ui/window.h"

namespace ktw::rt {

// Control ids of the "LISTTABLES" template.
namespace list_tables {
using table_controls::kNoMasterCheck;
using table_controls::kTableList;
inline constexpr int kStatementButton = 202;  // "SQL Statement", hidden
inline constexpr int kStatementEdit = 203;    // hidden
inline constexpr int kDatabaseCombo = 204;    // shown on SQL Server only
inline constexpr int kOwnerCombo = 205;
inline constexpr int kDatabaseLabel = 206;  // shown on SQL Server only
inline constexpr int kOwnerLabel = 207;
inline constexpr int kCopyButton = 208;   // hidden
inline constexpr int kPasteButton = 209;  // hidden
}  // namespace list_tables

inline constexpr char kListTablesTemplate[] = "LISTTABLES";

// Runs "LISTTABLES" over the chooser's state; the dialog's result (1 chosen).
intptr_t RunListTables(TableChooser& s, ui::Window* parent, TablePurpose purpose);

}  // namespace ktw::rt
