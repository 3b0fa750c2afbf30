// The table dialogs of a report document: "LISTTABLES" picks a table of the active connection
// (owners combo, databases, the system-tables entry), "LISTDSTABLES" a table of a file-based
// data source, another directory or a compatible data source; "NOTABLES" and "NODSTABLES"
// explain an empty data source.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runtime/datasource/datasource.h"
#include "ui/window.h"

class CKvDoc;

namespace ktw::rt {

inline constexpr int kTableList = 200;
inline constexpr int kOwnerCombo = 205;
inline constexpr int kDatabaseCombo = 204;
inline constexpr int kDsButton = 211;
inline constexpr int kDirectoryButton = 212;
inline constexpr int kSourceLabel = 214;
inline constexpr int kSourceText = 215;
inline constexpr char kEditJoin[] = "KV EDIT JOIN";
inline constexpr char kSetJoin[] = "KV SET JOIN";
inline constexpr int kNoTablesConfigure = 200;
inline constexpr int kNoTablesConnect = 201;
inline constexpr char kSystemTablesEntry[] = "<<System tables>>";
inline constexpr char kAllOwnersEntry[] = "<<All Owners>>";

// The table-selection state the dialogs share between runs.
struct TableChooser {
  TableChooser(KvDataSourceState& state, CKvDoc* document) : ds(state), doc(document) {}
  KvDataSourceState& ds;
  CKvDoc* doc = nullptr;
  std::string requested;       // the requested table on entry, the chosen one on exit
  std::string database, table; // parts of a split name (at most 31 and 127 characters)
  std::string owner;           // the remembered owner (at most 127)
  std::string directory;       // the directory of a table name (at most 127, file-based sources)
  bool allOwners = true;
  bool systemMode = false;
  bool systemTablesExist = false;
  int ownerCount = 0;
  std::string dsName;          // the requested data source (the active one when none is named)
  std::vector<std::string> tableCache, ownerCache, databaseCache;
  // The active connections saved while auxiliary ones are active, by name, so that restoring
  // can never reach a connection that was freed meanwhile.
  std::vector<std::string> savedActive;
  std::string currentDatabase; // the connection's database as last synchronised (at most 259)
  std::string openingDatabase; // the connection's database when the dialog opened
  bool failed = false;         // a database failure ended the dialog (its text is recorded)
  int* cacheIndex = nullptr;   // where the data source's database-name cache position goes

  // 1 chosen (the name in requested), 0 not. cacheIndex (may be null) receives the data
  // source's position in the database-name cache (0 when it has none), and again whenever the
  // dialog moves to another data source or directory.
  int RunTableDialog(ui::Window* parent, int purpose, int* cacheIndex = nullptr);
  void ReportCachePosition(const std::string& name);
  // Splits a table name into database, remembered owner and table; on file-based sources it
  // puts the directory in front of a bare name (JoinAcrossDir) or takes a name's path part as
  // the directory.
  void SplitTableName(const std::string& name);
  // 1 listed, 2 no table, 0 failure.
  int FillTableList(ui::Dialog& d);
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
  // Makes the connection active, saving the one that was; the cached lists go with it.
  void SwitchActive(const char* name);
  // Makes the last saved connection active again (none when it is gone); the cached lists go.
  void RestoreActive();
  // Drops the cached table and owner lists (another connection, database or source).
  void DropLists();
  // The "<<System tables>>" entry was chosen: system tables only, of every owner.
  void EnterSystemMode();
  // "NODSTABLES" for dsName: 0 configured (list again), 1 give up.
  int NoDsTablesFlow(ui::Window* tableDialog, const std::string& dsName);
  // The result for the caller's table buffer from the remembered owner and the table.
  std::string ComposeResult() const;
};

// The work of chooseTable: 1 with the chosen table in tableBuf (bounded by tableSize), else 0
// with the reason filed through record ("C" for a cancel, "D" for a database failure).
int ChooseTableWork(KvDataSourceState& ds, CKvDoc* doc,
                    const std::function<void(char, const std::string&)>& record, char* tableBuf,
                    int32_t tableSize, char* dsBuf, int32_t dsSize);

}  // namespace ktw::rt
