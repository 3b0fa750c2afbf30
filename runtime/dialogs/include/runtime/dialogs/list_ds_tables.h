// "LISTDSTABLES": picks a table of a file-based data source, of another directory or of a
// compatible data source, each reached through an auxiliary connection.
#pragma once
#include <cstdint>

#include "runtime/dialogs/table_chooser.h"
#include "ui/window.h"

namespace ktw::rt {

// Control ids of the "LISTDSTABLES" template.
namespace list_ds_tables {
using table_controls::kNoMasterCheck;
using table_controls::kTableList;
inline constexpr int kTablesLabel = 100;
inline constexpr int kDataSourceButton = 211;  // "Data &Source..."
inline constexpr int kDirectoryButton = 212;   // "&Directory..."
inline constexpr int kSourceLabel = 214;       // "Directory:" or "Data Source:"
inline constexpr int kSourceText = 215;        // the directory or data source listed
}  // namespace list_ds_tables

inline constexpr char kListDsTablesTemplate[] = "LISTDSTABLES";

// Runs "LISTDSTABLES" over the chooser's state; the dialog's result (1 chosen). Every
// auxiliary connection is gone and the active one back when it returns.
intptr_t RunListDsTables(TableChooser& s, ui::Window* parent, TablePurpose purpose);

}  // namespace ktw::rt
