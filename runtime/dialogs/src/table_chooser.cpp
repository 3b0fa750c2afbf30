// The table chooser's shared steps (splitting a name, filling either dialog's list, the result)
// and ChooseTableWork, the body of chooseTable.
#include "runtime/dialogs/table_chooser.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/codepage.h"
#include "platform/text.h"
#include "runtime/core/failure.h"
#include "runtime/core/text_widths.h"
#include "runtime/dialogs/data_source_list.h"
#include "runtime/dialogs/list_ds_tables.h"
#include "runtime/dialogs/list_tables.h"
#include "runtime/dialogs/message.h"
#include "ui/modal.h"

namespace ktw::rt {

using namespace ktw::ui;
using ktw::platform::Utf8Head;
using table_controls::kTableList;

// Both kinds of connection can name a database in front of a table. Only the catalog kind goes on
// to split and build names through the data source's own catalog methods.
bool TableChooser::HasDatabaseChoice() const {
  return ds.IsSqlServerPlatform() || ds.CatalogsWithoutOwners();
}

size_t TableChooser::DatabaseWidth() const {
  return ds.CatalogsWithoutOwners() ? kIdentifierWidth : kShortNameWidth;
}

// Splits a name into the database, owner, table and directory fields. The database is cleared
// first, but a name without a dot leaves the old owner in place, so callers that care must reset
// it themselves.
void TableChooser::SplitTableName(const std::string& name) {
  database.clear();
  if (ds.CatalogsWithoutOwners()) {
    std::string db, bare;
    if (ds.SplitCatalogName(name, &db, &bare)) {
      database = Utf8Head(db, DatabaseWidth());
      owner.clear();
      table = Utf8Head(bare, kIdentifierWidth);
      return;
    }
  }
  if (ds.DriverSupportsOwners() || ds.IsSqlServerPlatform()) {
    // Two dots give all three parts: in "sales.dbo.orders" the dots are at 5 and 9, so the owner
    // is the 9 - 5 - 1 = 3 characters from 6. Further dots stay in the table part.
    size_t first = name.find('.');
    size_t second = first == std::string::npos ? first : name.find('.', first + 1);
    if (second != std::string::npos) {
      database = Utf8Head(std::string_view(name).substr(0, first), DatabaseWidth());
      owner =
          Utf8Head(std::string_view(name).substr(first + 1, second - first - 1), kIdentifierWidth);
      table = Utf8Head(std::string_view(name).substr(second + 1), kIdentifierWidth);
    } else if (first != std::string::npos) {
      owner = Utf8Head(std::string_view(name).substr(0, first), kIdentifierWidth);
      table = Utf8Head(std::string_view(name).substr(first + 1), kIdentifierWidth);
    } else if (ds.ProfileJoinAcrossDir() && !directory.empty()) {
      table = Utf8Head(directory + "\\" + name, kIdentifierWidth);
    } else {
      table = Utf8Head(name, kIdentifierWidth);
    }
    return;
  }
  // The directory goes in front with exactly one backslash added unless it already ends in one:
  // "C:\" and "orders" give "C:\orders", not a doubled separator.
  if (ds.ProfileJoinAcrossDir() && directory.size() >= 2) {
    table = Utf8Head(directory + (directory.back() == '\\' ? "" : "\\") + name, kIdentifierWidth);
    return;
  }
  // Here the name itself may carry the directory. It is remembered without its surrounding quote
  // characters, while the table below keeps the whole name, path included.
  size_t sep = name.find_last_of("\\/");
  if (sep != std::string::npos) {
    std::string dir = name.substr(0, sep);
    std::string quote = ds.DBIquoteChar();
    if (!quote.empty() && dir.compare(0, quote.size(), quote) == 0) dir.erase(0, quote.size());
    if (!quote.empty() && dir.size() >= quote.size() &&
        dir.compare(dir.size() - quote.size(), quote.size(), quote) == 0)
      dir.erase(dir.size() - quote.size());
    directory = Utf8Head(dir, kIdentifierWidth);
  }
  table = Utf8Head(name, kIdentifierWidth);
}

// Returns 1 when the list was filled, 0 on failure and 2 when the connection has no tables. A
// result of 1 can still leave the list empty, if the owner or system filter rejects every row.
int TableChooser::FillTableList(Dialog& d) {
  Window* list = d.Child(kTableList);
  list->ResetContent();
  if (tableCache.empty()) {
    int rc;
    std::vector<std::string> rows;
    {
      dialogs::ScopedWaitCursor wait;
      // Fetching happens only with an empty cache, so changing the owner or entering system mode
      // merely filters the rows already held.
      if (ds.DBItables(nullptr) != 0) return 0;
      const bool catalogsOnly = ds.CatalogsWithoutOwners() && !currentDatabase.empty();
      char dbName[BufferSize(kPathWidth)] = {};
      ds.DBIactiveDatabaseName(dbName, sizeof dbName);
      while ((rc = ds.DBIfetchNextRecord()) == 0) {
        // A Jet driver lists linked databases' tables too; the catalog column names each one's
        // database.
        if (ds.ProfileJetDBFilter()) {
          const char* catalog = ds.DBIgetRecordText(1, 1, '\x01');
          if (!catalog || !EqualsNoCase(catalog, dbName)) continue;
        }
        // A catalog driver lists every database's tables; the dialog shows one database.
        if (catalogsOnly) {
          const char* catalog = ds.DBIgetRecordText(1, 1, '\x01');
          if (!catalog || catalog != currentDatabase) continue;
        }
        // The three columns are joined with \x01 and cached as one string. The loop further down
        // takes them apart as owner, table and type.
        const char* text = ds.DBIgetRecordText(2, 4, '\x01');
        if (!text) continue;
        rows.push_back(text);
      }
      ds.DBIendSQL();
    }
    // The fetch loop ends on any nonzero code, and only 1 means the rows ran out normally.
    // Anything else discards what was read, so a partial list is not cached.
    if (rc != 1) {
      ds.Record("Cannot fetch table names");
      dialogs::ShowStopMessage(doc, &d, "Cannot fetch table names");
      return 0;
    }
    if (rows.empty()) return 2;
    tableCache = std::move(rows);
  }
  systemTablesExist = false;
  for (const std::string& row : tableCache) {
    // For "dbo", "orders" and "TABLE" the separators are at 3 and 10, which makes the table 10 - 3
    // - 1 = 6 characters long. With a separator missing, the parts behind it become empty.
    size_t a = row.find('\x01');
    size_t b = a == std::string::npos ? a : row.find('\x01', a + 1);
    std::string rowOwner =
        std::string(ktw::platform::TrimRight(row.substr(0, a), ktw::platform::kSpacesAndTabs));
    std::string rowTable = std::string(ktw::platform::TrimRight(
        a == std::string::npos ? "" : row.substr(a + 1, b - a - 1), ktw::platform::kSpacesAndTabs));
    std::string type = std::string(ktw::platform::TrimRight(
        b == std::string::npos ? "" : row.substr(b + 1), ktw::platform::kSpacesAndTabs));
    bool system = type == "8" || type == "SYSTEM TABLE";
    if (system) systemTablesExist = true;
    // The two modes exclude each other: system mode lists system tables alone, normal mode lists
    // the rest. The flag above is set before this test so that normal mode knows whether to offer
    // the system entry.
    if (system != systemMode) continue;
    if (allOwners) {
      list->AddString(rowOwner.empty() ? rowTable : rowOwner + "." + rowTable);
    } else if (rowOwner.empty()) {
      list->AddString(rowTable);
    } else if (rowOwner == owner) {
      list->AddString(rowTable);
    }
  }
  // The request is matched by its last path component, so "C:\data\orders.dbf" selects
  // "orders.dbf". Without a match the first row is selected.
  size_t sep = requested.find_last_of("\\/");
  std::string fileName = sep == std::string::npos ? requested : requested.substr(sep + 1);
  int at = fileName.empty() ? LB_ERR : list->FindStringExact(-1, fileName);
  list->SetCurSel(at == LB_ERR ? 0 : at);
  // Counted before the system entry is inserted, so a list holding nothing but that entry leaves
  // OK disabled.
  d.Child(IDOK)->Enable(list->count() > 0);
  if (!systemMode && systemTablesExist) list->InsertString(0, kSystemTablesEntry);
  return 1;
}

// Puts the parts together in the form the platform expects. On SQL Server an empty owner still
// leaves its dot, so "sales" and "orders" become "sales..orders". On Oracle the PUBLIC owner is
// left out.
std::string TableChooser::ComposeResult() const {
  if (ds.CatalogsWithoutOwners()) return ds.QualifyWithCatalog(database, table);
  if (ds.IsSqlServerPlatform() && !database.empty()) return database + "." + owner + "." + table;
  if (owner.empty()) return table;
  if (ds.IsOraclePlatform() && owner == "PUBLIC") return table;
  return owner + "." + table;
}

void TableChooser::DropLists() {
  tableCache.clear();
  ownerCache.clear();
}

// The table cache is kept because it holds system and ordinary rows alike. The owner cache has to
// go, since its owners were collected from the ordinary tables.
void TableChooser::EnterSystemMode() {
  systemMode = true;
  owner.clear();
  allOwners = true;
  ownerCache.clear();
}

void TableChooser::ReportCachePosition(const std::string& name) {
  if (cacheIndex) *cacheIndex = ds.CachePosition(name);
}

// Returns 1 only when the dialog ended with a chosen table. On 0 the caller must look at the
// failed flag to tell an error from a cancel.
int TableChooser::RunTableDialog(Window* parent, TablePurpose purpose, int* cacheOut) {
  if (dsName.empty()) {
    DataSourceConnection* a = ds.DBIactiveConnection();
    dsName = a ? a->name : "";
  }
  cacheIndex = cacheOut;
  ReportCachePosition(dsName);
  intptr_t rc = ds.ProfileJoinAcrossDir() ? RunListDsTables(*this, parent, purpose)
                                          : RunListTables(*this, parent, purpose);
  return rc == 1 ? 1 : 0;
}

// The data source comes from the caller's buffer first, then the current one, then a connection
// already active, and the user is prompted only when none exists. The table buffer is both input,
// as the requested name, and output, rewritten only on success.
Result<void> ChooseTableWork(KvDataSourceState& ds, CKvDoc* doc, char* tableBuf, int32_t tableSize,
                             char* dsBuf, int32_t dsSize) {
  if (!tableBuf) return Failure{ErrorLetter::kArgument, "Missing table argument"};
  if (tableSize <= 0) return Failure{ErrorLetter::kArgument, "Invalid result-buffer size"};
  if (dsBuf && dsSize > 0 && dsBuf[0]) {
    // The length is bounded by the buffer size, so a caller's buffer without a terminating NUL is
    // not read past its end.
    std::string name(dsBuf, strnlen(dsBuf, static_cast<size_t>(dsSize)));
    if (ds.DBIuseDataSource(name.c_str()) != 1) return Failure::AlreadyFiled();
  } else if (!ds.currentDataSource().empty()) {
    if (ds.UseCurrentDataSource() != 1) return Failure::AlreadyFiled();
    if (dsBuf && dsSize > 0)
      ktw::platform::CopyToBuffer(ds.currentDataSource(), dsBuf, ktw::platform::BufferRoom(dsSize));
  } else if (!ds.DBIactiveConnection()) {
    if (!dsBuf) return Failure{ErrorLetter::kArgument, "Missing data-source argument"};
    // The chooser's data-source field is a buffer of that width, its NUL included, however
    // large the caller's buffer.
    constexpr auto kFieldSize = static_cast<int32_t>(kDataSourceNameWidth);
    if (Result<void> prompted =
            PromptDataSource(ds, doc, dsBuf, std::min<int32_t>(dsSize, kFieldSize));
        !prompted)
      return prompted;
  }
  TableChooser s(ds, doc);
  if (dsBuf && dsSize > 0) s.dsName.assign(dsBuf, strnlen(dsBuf, static_cast<size_t>(dsSize)));
  s.requested.assign(tableBuf, strnlen(tableBuf, static_cast<size_t>(tableSize)));
  if (s.RunTableDialog(ActiveDialog(), TablePurpose::kMaster) == 1) {
    ktw::platform::CopyToBuffer(s.requested, tableBuf, ktw::platform::BufferRoom(tableSize));
    return Success();
  }
  if (s.failed)
    return Failure{ErrorLetter::kFailed,
                   ds.lastMessage().empty() ? "Cannot fetch table names" : ds.lastMessage()};
  return Failure{ErrorLetter::kCancelled, "User canceled"};
}

}  // namespace ktw::rt
