// What the table dialogs share: the table-selection state of one chooseTable, the entries and
// control ids both lists have, the auxiliary connections, and the work of chooseTable itself.
// The dialogs are "LISTTABLES" (list_tables.h), "LISTDSTABLES" (list_ds_tables.h), and
// "NOTABLES" and "NODSTABLES" (no_tables.h).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/core/failure.h"
#include "runtime/datasource/datasource.h"
#include "ui/window.h"

class CKvDoc;

namespace ktw::rt {

// What a table is chosen for: it names the dialog's captions.
enum class TablePurpose : int {
  kMaster = 1,           // the report's master table (what chooseTable asks for)
  kMasterAlternate = 2,  // another master-table request, with the master's captions
  kRelated = 3,          // a related table
};
inline bool IsMasterPurpose(TablePurpose p) {
  return p == TablePurpose::kMaster || p == TablePurpose::kMasterAlternate;
}

// Control ids that "LISTTABLES" and "LISTDSTABLES" share, so the common fill of the list
// works on either.
namespace table_controls {
inline constexpr int kTableList = 200;
// "&Create Report without Master Table": never offered by the runtime, so always hidden.
inline constexpr int kNoMasterCheck = 210;
}  // namespace table_controls

inline constexpr char kSystemTablesEntry[] = "<<System tables>>";
inline constexpr char kAllOwnersEntry[] = "<<All Owners>>";
// The auxiliary connections of "LISTDSTABLES": another database of the data source, and a
// directory or compatible data source the user picks.
inline constexpr char kEditJoin[] = "KV EDIT JOIN";
inline constexpr char kSetJoin[] = "KV SET JOIN";

// The table-selection state the dialogs share between runs.
struct TableChooser {
  TableChooser(KvDataSourceState& state, CKvDoc* document) : ds(state), doc(document) {}
  KvDataSourceState& ds;
  CKvDoc* doc = nullptr;
  std::string requested;        // the requested table on entry, the chosen one on exit
  std::string database, table;  // parts of a split name (DatabaseWidth(), kIdentifierWidth)
  std::string owner;            // the remembered owner (kIdentifierWidth)
  std::string directory;        // the directory of a table name (kIdentifierWidth, file-based)
  bool allOwners = true;
  bool systemMode = false;
  bool systemTablesExist = false;
  int ownerCount = 0;
  std::string dsName;  // the requested data source (the active one when none is named)
  std::vector<std::string> tableCache, ownerCache, databaseCache;
  std::string currentDatabase;  // the connection's database as last synchronised
  std::string openingDatabase;  // the connection's database when the dialog opened
  bool failed = false;          // a database failure ended the dialog (its text is recorded)
  int* cacheIndex = nullptr;    // where the data source's database-name cache position goes

  // "LISTDSTABLES" when the profile joins across directories, else "LISTTABLES": 1 chosen
  // (the name in requested), 0 not. cacheIndex (may be null) receives the data source's
  // position in the database-name cache (0 when it has none), and again whenever the dialog
  // moves to another data source or directory.
  int RunTableDialog(ui::Window* parent, TablePurpose purpose, int* cacheIndex = nullptr);
  void ReportCachePosition(const std::string& name);
  // Splits a table name into database, remembered owner and table; on file-based sources it
  // puts the directory in front of a bare name (JoinAcrossDir) or takes a name's path part as
  // the directory.
  void SplitTableName(const std::string& name);
  // Fills the table list of either dialog: 1 listed, 2 no table, 0 failure.
  int FillTableList(ui::Dialog& d);
  // Drops the cached table and owner lists (another connection, database or source).
  void DropLists();
  // The "<<System tables>>" entry was chosen: system tables only, of every owner.
  void EnterSystemMode();
  // The result for the caller's table buffer from the remembered owner and the table.
  std::string ComposeResult() const;
  // "LISTTABLES" offers a choice of database: SQL Server's, and the catalogs of a driver that
  // has catalogs but no owners (the MySQL family), whose tables are listed one database at a
  // time.
  bool HasDatabaseChoice() const;
  // The width of the database part: SQL Server's short names, a catalog driver's identifiers
  // (its databases have names as long as tables).
  size_t DatabaseWidth() const;

  // The owners and SQL Server databases of "LISTTABLES" (list_tables.cpp).
  // 0 no owners, 1 one, 2 several.
  int FillOwnerCombo(ui::Dialog& d);
  // Fills the database combo and selects the requested database: 0 filled, 1 failure (shown).
  int FillDatabaseCombo(ui::Window* combo);
  // Switches the connection to a database and drops the lists that depended on the old one:
  // 1 switched, 0 not.
  int SelectDatabase(ui::Window* combo, const std::string& name);
  // Brings the requested and the connection's database together and fills the combo:
  // 1 ready, 0 failure.
  int SyncDatabase(ui::Window* combo);

  // "NODSTABLES" for dsName over the table dialog (no_tables.cpp): 0 configured (list
  // again), 1 give up.
  int NoDsTablesFlow(ui::Window* tableDialog, const std::string& dsName);
};

// The work of chooseTable: the chosen table in tableBuf (bounded by tableSize). The failure is
// "C" for a cancel, "D" for a database failure, or one the data-source layer filed itself.
Result<void> ChooseTableWork(KvDataSourceState& ds, CKvDoc* doc, char* tableBuf, int32_t tableSize,
                             char* dsBuf, int32_t dsSize);

}  // namespace ktw::rt
