// "LISTTABLES", with the owners and SQL Server databases of the table chooser.
#include "runtime/dialogs/list_tables.h"

#include <algorithm>
#include <utility>

#include "platform/codepage.h"
#include "platform/text.h"
#include "runtime/core/text_widths.h"
#include "runtime/dialogs/message.h"
#include "runtime/dialogs/no_tables.h"
#include "ui/host.h"
#include "ui/modal.h"

namespace ktw::rt {

using namespace ktw::ui;
using namespace list_tables;
using ktw::platform::Utf8Head;

namespace {

// Shows the tables of the active connection with its owners and, where there is a choice, its
// databases, and composes the chosen entry into a table name. The handler and the TableChooser
// methods below share their state through the chooser: current database, owner, view and cached
// lists. A command changes that state first and then calls FillTableList to show it. Owners are
// gathered from the listed entries, so the table list has to be filled before the owner combo. OK
// ends the dialog with 1, other ways out with 0, and failures to list also set the chooser's
// failed flag.
const TemplateRegistrar kListTablesRegistrar{DialogTemplate{
    kListTablesTemplate,
    "SQL Select",
    {0, 0, 240, 160},
    {
        {kTableList, WindowClass::ListBox, "", {8, 8, 160, 120}},
        {kStatementEdit, WindowClass::Edit, "", {8, 132, 160, 12}, Not(WS_VISIBLE)},
        {kNoMasterCheck,
         WindowClass::CheckBox,
         "&Create Report without Master Table",
         {8, 146, 160, 10},
         Not(WS_VISIBLE)},
        {IDOK, WindowClass::DefaultButton, "OK", {184, 8, 48, 14}},
        {IDCANCEL, WindowClass::PushButton, "Cancel", {184, 26, 48, 14}},
        {kCopyButton, WindowClass::PushButton, "&Copy", {184, 50, 48, 14}, Not(WS_VISIBLE)},
        {kPasteButton, WindowClass::PushButton, "&Paste", {184, 68, 48, 14}, Not(WS_VISIBLE)},
        {kOwnerLabel, WindowClass::Static, "&Owners:", {184, 90, 48, 8}},
        {kOwnerCombo, WindowClass::ComboBox, "", {184, 100, 48, 60}},
        {kDatabaseLabel, WindowClass::Static, "&Databases:", {184, 116, 48, 8}, Not(WS_VISIBLE)},
        {kDatabaseCombo, WindowClass::ComboBox, "", {184, 126, 48, 60}, Not(WS_VISIBLE)},
        {kStatementButton,
         WindowClass::PushButton,
         "SQL Statement",
         {184, 142, 48, 14},
         Not(WS_VISIBLE)},
    }}};

class ListTablesDlgProc : public DialogHandler {
 public:
  ListTablesDlgProc(TableChooser& s, TablePurpose purpose) : s_(s), purpose_(purpose) {}

  bool OnInit(Dialog& d) override {
    d.SetText(IsMasterPurpose(purpose_) ? "Master  Table" : "Related Table");
    d.Child(IDOK)->Enable(false);
    s_.SplitTableName(s_.requested);
    // The requested owner and table, kept before a database switch forgets the owner.
    const bool ownerGiven = s_.requested.find('.') != std::string::npos;
    // A request without a dot gets an empty wantOwner, whatever owner the chooser holds, so that
    // only the bare table name is looked for.
    const std::string wantOwner = ownerGiven ? s_.owner : "", wantTable = s_.table;
    s_.allOwners = true;
    const bool databases = s_.HasDatabaseChoice();
    if (databases) {
      d.Child(kDatabaseLabel)->Show(true);
      d.Child(kDatabaseCombo)->Show(true);
      // Runs before the first listing, because it settles which database the tables come from and
      // a switch drops the cached lists.
      if (s_.SyncDatabase(d.Child(kDatabaseCombo)) != 1) {
        s_.failed = true;
        d.EndDialog(0);
        return true;
      }
    }
    for (;;) {
      int rc = s_.FillTableList(d);
      // With a database combo an empty list (2) is accepted, since the user can move to another
      // database; otherwise NoTablesFlow decides.
      if (rc == 1 || (rc == 2 && databases)) break;
      if (rc == 0) {
        s_.failed = true;
        d.EndDialog(0);
        return true;
      }
      // True means the flow has ended the dialog; false means the connection was renewed and is
      // listed again.
      if (NoTablesFlow(d)) return true;
    }
    FillOwners(d);
    // Comes after FillOwners, which may list again in one owner's view, where entries read
    // differently and a selection made earlier would be lost.
    SelectRequested(d, wantOwner, wantTable);
    d.SetFocus(kTableList);
    return true;
  }

  bool OnCommand(Dialog& d, int id, int code) override {
    Window* list = d.Child(kTableList);
    switch (id) {
      case kTableList:
        if (code == LBN_SELCHANGE) d.Child(IDOK)->Enable(list->cursel() >= 0);
        if (code == LBN_DBLCLK) Ok(d);
        return true;
      case kOwnerCombo: {
        if (code != CBN_SELCHANGE) return true;
        Window* combo = d.Child(kOwnerCombo);
        std::string chosen = combo->ItemText(combo->cursel()).value_or("");
        // Position and text are both tested, so only the first entry, and only when it is the one
        // for all owners, widens the view.
        if (combo->cursel() == 0 && chosen == kAllOwnersEntry) {
          s_.allOwners = true;
        } else {
          s_.allOwners = false;
          s_.owner = Utf8Head(chosen, kIdentifierWidth);
        }
        // The new list starts without a selection; OK comes back with the next LBN_SELCHANGE.
        d.Child(IDOK)->Enable(false);
        if (s_.FillTableList(d) == 0) {
          s_.failed = true;
          d.EndDialog(0);
          return true;
        }
        d.SetFocus(kTableList);
        return true;
      }
      case kDatabaseCombo:
        if (code == CBN_SELCHANGE) ChangeDatabase(d);
        return true;
      case IDOK:
        Ok(d);
        return true;
      case IDCANCEL:
        // Leave the connection on the database it had when the dialog opened.
        if (s_.HasDatabaseChoice() && !s_.openingDatabase.empty() &&
            !EqualsNoCase(s_.openingDatabase, s_.currentDatabase))
          s_.SelectDatabase(d.Child(kDatabaseCombo), s_.openingDatabase);
        d.EndDialog(0);
        return true;
      default:
        return true;  // kHelpCommand among them
    }
  }

 private:
  void ChangeDatabase(Dialog& d) {
    Window* combo = d.Child(kDatabaseCombo);
    std::string chosen = combo->ItemText(combo->cursel()).value_or("");
    // Copied now, because SelectDatabase overwrites currentDatabase and the old name is needed to
    // go back.
    std::string previous = s_.currentDatabase;
    if (chosen.empty()) return;
    // Choosing the current database again skips the switch but still lists anew. SelectDatabase
    // moves the combo before it tries the connection, so after a failure the old entry is selected
    // again.
    if (!EqualsNoCase(chosen, previous) && s_.SelectDatabase(combo, chosen) != 1) {
      int at = combo->FindStringExact(-1, previous);
      if (at != LB_ERR) combo->SetCurSel(at);
      return;
    }
    d.Child(IDOK)->Enable(false);
    s_.systemMode = false;
    if (s_.FillTableList(d) == 0) {
      // The new database cannot be listed: back to the one before.
      if (s_.SelectDatabase(combo, previous) == 1) s_.FillTableList(d);
    }
    FillOwners(d);
    d.SetFocus(kTableList);
  }
  // Selects the requested table's entry as the list shows it: owner and table, or the bare name
  // in one owner's view. (A name with a database in front matches no entry by itself.)
  void SelectRequested(Dialog& d, const std::string& owner, const std::string& table) {
    // In one owner's view the table of another owner cannot be present, and a bare name could
    // match the wrong table.
    if (table.empty() || (!s_.allOwners && !owner.empty() && !EqualsNoCase(owner, s_.owner)))
      return;
    Window* list = d.Child(kTableList);
    // For owner "dbo" and table "orders" the view of all owners is searched for "dbo.orders", one
    // owner's view for "orders".
    int at =
        list->FindStringExact(-1, s_.allOwners && !owner.empty() ? owner + "." + table : table);
    if (at == LB_ERR) return;
    list->SetCurSel(at);
    d.Child(IDOK)->Enable(true);
  }
  // Follows the result of FillOwnerCombo: 0 leaves the combo disabled, 1 narrows the view to the
  // only owner and lists again, 2 offers a choice.
  void FillOwners(Dialog& d) {
    Window* combo = d.Child(kOwnerCombo);
    int owners = s_.FillOwnerCombo(d);
    combo->Enable(owners == 2);
    if (owners == 1) {
      s_.owner = s_.ownerCache.front();
      s_.allOwners = false;
      s_.FillTableList(d);
    } else if (owners == 2) {
      int at = !s_.allOwners && !s_.owner.empty() ? combo->FindStringExact(-1, s_.owner) : LB_ERR;
      combo->SetCurSel(at == LB_ERR ? 0 : at);
      // Only a remembered single owner needs another listing; for all owners the list already
      // stands.
      if (at != LB_ERR) s_.FillTableList(d);
    }
  }
  void Ok(Dialog& d) {
    Window* list = d.Child(kTableList);
    int sel = list->cursel();
    std::optional<std::string> entry = list->ItemText(sel);
    if (!entry) return;
    // This entry is a command, not a table: it switches to the system tables and keeps the dialog
    // open. Once in system mode the same text would count as a table name.
    if (sel == 0 && !s_.systemMode && *entry == kSystemTablesEntry) {
      s_.EnterSystemMode();
      d.Child(IDOK)->Enable(false);
      if (s_.FillTableList(d) == 0) {
        s_.failed = true;
        d.EndDialog(0);
        return;
      }
      FillOwners(d);
      return;
    }
    if (s_.ds.CatalogsWithoutOwners()) {
      // Entries are bare table names of the database the combo shows, dots and all.
      s_.table = Utf8Head(*entry, kIdentifierWidth);
      s_.owner.clear();
      s_.database = Utf8Head(s_.currentDatabase, s_.DatabaseWidth());
      s_.requested = s_.ComposeResult();
      d.EndDialog(1);
      return;
    }
    // An entry without an owner part keeps the remembered owner (the one-owner view).
    std::string rememberedOwner = s_.owner;
    // Saved like the owner, because SplitTableName overwrites both; an entry that names no
    // database keeps the chosen one.
    std::string chosenDatabase = s_.database;
    s_.SplitTableName(*entry);
    if (s_.database.empty()) s_.database = chosenDatabase;
    // For the entry "orders" the owner becomes "dbo" in the view of dbo, but stays empty in the
    // view of all owners.
    if (entry->find('.') == std::string::npos) s_.owner = s_.allOwners ? "" : rememberedOwner;
    s_.requested = s_.ComposeResult();
    d.EndDialog(1);
  }
  // 0: list again; 1: the table dialog has been ended.
  bool NoTablesFlow(Dialog& d) {
    intptr_t rc = RunNoTables(s_.ds, s_.doc, &d);
    DataSourceConnection* a = s_.ds.DBIactiveConnection();
    // The name is copied, as it is still needed after the connection has been disconnected.
    std::string name = a ? a->name : "";
    if (rc == no_tables::kConfigure) {
      if (s_.ds.DBIconfigureDataSource(name.c_str()) != 1) {
        dialogs::ShowStopMessageArg(s_.doc, &d, "Unable to find or load the setup DLL for %s",
                                    std::string_view(name));
        s_.ds.DBIsetActive(nullptr);
        s_.ds.DBIdisconnect(name.c_str());
        d.EndDialog(0);
        return true;
      }
      // The data source is closed and opened again so that the next listing runs on a connection
      // made after the configuration.
      s_.ds.DBIsetActive(nullptr);
      s_.ds.DBIdisconnect(name.c_str());
      if (s_.ds.OpenDataSource(name.c_str()) != 1) {
        s_.failed = true;
        d.EndDialog(0);
        return true;
      }
      return false;
    }
    if (rc == no_tables::kConnect) {
      if (s_.ds.PickDataSource(false) != 0 || !s_.ds.DBIactiveConnection()) {
        s_.ds.DBIsetActive(nullptr);
        d.EndDialog(0);
        return true;
      }
      // The cached lists were read from the former connection.
      s_.DropLists();
      return false;
    }
    s_.ds.DBIsetActive(nullptr);
    if (!name.empty()) s_.ds.DBIdisconnect(name.c_str());
    d.EndDialog(0);
    return true;
  }

  TableChooser& s_;
  TablePurpose purpose_;
};

}  // namespace

intptr_t RunListTables(TableChooser& s, Window* parent, TablePurpose purpose) {
  ListTablesDlgProc proc(s, purpose);
  return RunModalDialog(s.doc, parent, &proc, kListTablesTemplate, 0);
}

// Returns 0 on success and 1 on failure, the reverse of SelectDatabase and SyncDatabase. The names
// are asked for only while the cache is empty.
int TableChooser::FillDatabaseCombo(Window* combo) {
  combo->ResetContent();
  if (databaseCache.empty()) {
    std::vector<std::string> names;
    // Starts as an error, so a query that fails to run is reported like a broken fetch; only 1,
    // the end of the records, counts as success.
    int rc = 2;
    {
      dialogs::ScopedWaitCursor wait;
      std::string err;
      // A catalog driver lists its databases itself; SQL Server is asked with a statement.
      bool listed = ds.CatalogsWithoutOwners()
                        ? ds.DBIcatalogs() == 0
                        : ds.DBIexecSQL(KvDataSourceState::DBIdatabaseListSQL(), &err) == 0;
      if (listed) {
        while ((rc = ds.DBIfetchNextRecord()) == 0) {
          const char* text = ds.DBIgetRecordText(1, 1, '\x01');
          if (text)
            names.push_back(
                std::string(ktw::platform::TrimRight(text, ktw::platform::kSpacesAndTabs)));
        }
      }
      ds.DBIendSQL();
    }
    const char* why = rc != 1         ? "Cannot fetch database names"
                      : names.empty() ? "No database names found"
                                      : nullptr;
    if (why) {
      ds.Record(why);
      dialogs::ShowStopMessage(doc, combo->OwningDialog(), why);
      return 1;
    }
    // Stored only after success, so a failed attempt leaves the cache empty and the next call asks
    // again.
    databaseCache = std::move(names);
  }
  for (const std::string& n : databaseCache) combo->AddString(n);
  int at = database.empty() ? LB_ERR : combo->FindStringExact(-1, database);
  combo->SetCurSel(at == LB_ERR ? 0 : at);
  return 0;
}

// Returns 1 once the connection uses the database, otherwise 0 with the chooser's fields
// unchanged. The combo may be null, as when SyncDatabase switches before the combo is filled.
int TableChooser::SelectDatabase(Window* combo, const std::string& name) {
  if (combo) {
    int at = combo->FindStringExact(-1, name);
    if (at != LB_ERR) combo->SetCurSel(at);
  }
  if (ds.DBIuseDatabase(name.c_str()) != 0) return 0;
  currentDatabase = Utf8Head(name, kSystemPathWidth);
  // The same name is kept at two widths: currentDatabase for comparing and switching back,
  // database for the composed result.
  database = Utf8Head(name, DatabaseWidth());
  // Lists, view and owner belong to the database just left.
  DropLists();
  allOwners = true;
  owner.clear();
  return 1;
}

int TableChooser::SyncDatabase(Window* combo) {
  char buf[BufferSize(kSystemPathWidth)] = {};
  if (ds.DBIcurrentDatabase(buf, sizeof buf) != 0) return 0;
  currentDatabase = buf;
  // Set only while empty, so it keeps the database found at the start, to which Cancel returns.
  if (openingDatabase.empty()) openingDatabase = currentDatabase;
  if (!database.empty() && !EqualsNoCase(database, currentDatabase)) {
    // A requested database the connection cannot reach gives way to the current one.
    if (SelectDatabase(nullptr, database) != 1)
      database = Utf8Head(currentDatabase, DatabaseWidth());
  } else if (database.empty()) {
    database = Utf8Head(currentDatabase, DatabaseWidth());
  }
  // Filled after the database is settled, so that the combo can preselect it.
  if (FillDatabaseCombo(combo) != 0) return 0;
  // A catalog connection without a default database (or on one it cannot list) starts on the
  // first database it lists, so that the table list has a database to show.
  if (ds.CatalogsWithoutOwners() && std::find(databaseCache.begin(), databaseCache.end(),
                                              currentDatabase) == databaseCache.end()) {
    // A database the server does not list is none to go back to on Cancel.
    const bool openedUnlisted = openingDatabase == currentDatabase;
    // There is a first entry, because FillDatabaseCombo fails on an empty list. The flag is worked
    // out beforehand, since this call overwrites currentDatabase.
    if (SelectDatabase(combo, databaseCache.front()) != 1) return 0;
    if (openedUnlisted) openingDatabase.clear();
  }
  return 1;
}

// Returns 0 when there are no owners to show, 1 for a single owner and 2 for several.
int TableChooser::FillOwnerCombo(Dialog& d) {
  Window* combo = d.Child(kOwnerCombo);
  combo->ResetContent();
  if (ownerCache.empty()) {
    if (!ds.DriverSupportsOwners()) return 0;
    Window* list = d.Child(kTableList);
    for (int i = 0; i < list->count(); ++i) {
      std::string entry = *list->ItemText(i);
      if (entry == kSystemTablesEntry) continue;
      size_t dot = entry.find('.');
      if (dot == std::string::npos) continue;
      // The owner is the text before the first dot: "dbo.orders", "dbo.items" and "sys.log" give
      // dbo and sys. Entries without a dot add none, so a list in one owner's view cannot fill the
      // cache.
      std::string o = entry.substr(0, dot);
      if (std::find(ownerCache.begin(), ownerCache.end(), o) == ownerCache.end())
        ownerCache.push_back(o);
    }
    if (ownerCache.empty()) return 0;
  }
  ownerCount = static_cast<int>(ownerCache.size());
  if (ownerCount > 1) combo->AddString(kAllOwnersEntry);
  for (const std::string& o : ownerCache) combo->AddString(o);
  int at = owner.empty() ? LB_ERR : combo->FindStringExact(-1, owner);
  // An owner that is not in the combo is forgotten, and the first entry is selected instead.
  if (at == LB_ERR) owner.clear();
  combo->SetCurSel(at == LB_ERR ? 0 : at);
  return ownerCount > 1 ? 2 : 1;
}

}  // namespace ktw::rt
