// "LISTTABLES", "NOTABLES" and ChooseTableWork.
#include "runtime/dialogs/table_dialogs.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "runtime/dialogs/directory.h"
#include "runtime/dialogs/message.h"
#include "runtime/dialogs/tables_path.h"
#include "runtime/dialogs/data_source_list.h"
#include "runtime/core/runtime_app.h"
#include "runtime/core/strings.h"
#include "ui/host.h"
#include "ui/modal.h"

namespace ktw::rt {

using namespace ktw::ui;

namespace {

// Registered under the name that RunTableDialog opens when tables are not joined across
// directories. The database label and combo box start hidden, and OnInit shows them on SQL Server.
const TemplateRegistrar kListTablesTemplate{DialogTemplate{
    "LISTTABLES",
    "SQL Select",
    {0, 0, 240, 160},
    {
        {kTableList, WindowClass::ListBox, "", {8, 8, 160, 120}},
        {203, WindowClass::Edit, "", {8, 132, 160, 12}, Not(WS_VISIBLE)},
        {210, WindowClass::CheckBox, "&Create Report without Master Table", {8, 146, 160, 10},
         Not(WS_VISIBLE)},
        {IDOK, WindowClass::DefaultButton, "OK", {184, 8, 48, 14}},
        {IDCANCEL, WindowClass::PushButton, "Cancel", {184, 26, 48, 14}},
        {208, WindowClass::PushButton, "&Copy", {184, 50, 48, 14}, Not(WS_VISIBLE)},
        {209, WindowClass::PushButton, "&Paste", {184, 68, 48, 14}, Not(WS_VISIBLE)},
        {207, WindowClass::Static, "&Owners:", {184, 90, 48, 8}},
        {kOwnerCombo, WindowClass::ComboBox, "", {184, 100, 48, 60}},
        {206, WindowClass::Static, "&Databases:", {184, 116, 48, 8}, Not(WS_VISIBLE)},
        {204, WindowClass::ComboBox, "", {184, 126, 48, 60}, Not(WS_VISIBLE)},
        {202, WindowClass::PushButton, "SQL Statement", {184, 142, 48, 14}, Not(WS_VISIBLE)},
    }}};

// The variant used when tables are joined across directories. It has no owner or database choice.
// The two source texts start empty and are filled by ShowSourceLabel, which switches between a
// directory and a data source.
const TemplateRegistrar kListDsTablesTemplate{DialogTemplate{
    "LISTDSTABLES",
    "",
    {0, 0, 240, 150},
    {
        {100, WindowClass::Static, "&Tables:", {8, 8, 160, 8}},
        {kTableList, WindowClass::ListBox, "", {8, 18, 160, 100}},
        {IDOK, WindowClass::DefaultButton, "OK", {184, 18, 48, 14}},
        {IDCANCEL, WindowClass::PushButton, "Cancel", {184, 36, 48, 14}},
        {kDsButton, WindowClass::PushButton, "Data &Source...", {184, 60, 48, 14}},
        {kDirectoryButton, WindowClass::PushButton, "&Directory...", {184, 78, 48, 14}},
        {kSourceLabel, WindowClass::Static, "", {8, 124, 50, 8}},
        {kSourceText, WindowClass::Static, "", {60, 124, 170, 8}},
        {210, WindowClass::CheckBox, "&Create Report without Master Table", {8, 136, 160, 10},
         Not(WS_VISIBLE)},
    }}};

// Builds the layout shared by both "no tables" dialogs. The empty statics and the icon are filled
// by NoTablesDlgProc::OnInit, so their ids must match the ones used there.
const DialogTemplate NoTablesTemplate(const char* name, bool withConnect) {
  DialogTemplate t{name,
                   "",
                   {0, 0, 220, 100},
                   {
                       {100, WindowClass::Static, "No table names were found for this Data Source",
                        {36, 8, 176, 8}},
                       {101, WindowClass::Static, "Data Source:", {36, 24, 70, 8}},
                       {202, WindowClass::Static, "", {110, 24, 100, 8}},
                       {102, WindowClass::Static, "Database Driver:", {36, 36, 70, 8}},
                       {204, WindowClass::Static, "", {110, 36, 100, 8}},
                       {103, WindowClass::Static, "Database/Directory:", {36, 48, 70, 8}},
                       {203, WindowClass::Static, "", {110, 48, 100, 8}},
                       {205, WindowClass::Icon, "", {8, 8, 20, 20}},
                       {IDCANCEL, WindowClass::DefaultButton, "Cancel", {20, 78, 56, 14}},
                       {kNoTablesConfigure, WindowClass::PushButton, "&Configure...", {82, 78, 56, 14}},
                   }};
  if (withConnect)
    t.controls.push_back({kNoTablesConnect, WindowClass::PushButton, "Co&nnect...", {144, 78, 56, 14}});
  return t;
}
const TemplateRegistrar kNoTablesTemplate{NoTablesTemplate("NOTABLES", true)};
// Has no Connect button, because NoDsTablesFlow acts on Configure alone and treats any other
// result as giving up.
const TemplateRegistrar kNoDsTablesTemplate{NoTablesTemplate("NODSTABLES", false)};

// Strips spaces and tabs only. Text made up entirely of them becomes empty, which the list code
// then treats as a missing owner or type.
std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
  return s;
}

// Shows which data source came up without tables and ends with the id of the button pressed. It
// changes no connection itself: NoTablesFlow and NoDsTablesFlow act on the returned id.
class NoTablesDlgProc : public DialogHandler {
 public:
  // dsName: the data source to show ("NODSTABLES"); empty shows the active one ("NOTABLES").
  explicit NoTablesDlgProc(KvDataSourceState& ds, std::string dsName = {})
      : ds_(ds), dsName_(std::move(dsName)) {}
  bool OnInit(Dialog& d) override {
    d.SetText("Report Runtime");
    DataSourceConnection* a = ds_.DBIactiveConnection();
    // A named data source that happens to be the active one is asked through the active
    // connection, so no temporary connection is needed for it.
    bool showsActive = dsName_.empty() || (a && EqualsNoCase(a->name, dsName_));
    d.Child(202)->SetText(!dsName_.empty() ? dsName_ : a ? a->name : "");
    char db[261] = {};
    // Only shown: a connection made to ask for it is not kept.
    int got = showsActive ? ds_.DBIactiveDatabaseName(db, sizeof db)
                          : ds_.DBIgetDatabaseName(dsName_.c_str(), db, sizeof db, false);
    if (got == 1) {
      std::string text = db;
      // Text of up to 25 characters is shown unchanged, and only longer text goes through
      // ShortenPath.
      if (text.size() >= 26) text = dialogs::ShortenPath(text, 41);
      d.Child(203)->SetText(text);
    }
    char driver[256] = {};
    // The driver description can be had from the active connection alone, so for another data
    // source this field stays blank.
    if (showsActive && ds_.DBIgetDriverDescription(driver, sizeof driver) == 1)
      d.Child(204)->SetText(driver);
    d.Child(205)->image = 0x7F03;  // the exclamation icon
    return false;
  }
  // The button id itself becomes the dialog's result. Other commands are reported as handled and
  // leave the dialog open.
  bool OnCommand(Dialog& d, int id, int) override {
    if (id == IDCANCEL || id == kNoTablesConfigure || id == kNoTablesConnect) d.EndDialog(id);
    return true;
  }

 private:
  KvDataSourceState& ds_;
  // Empty means the active data source, and the name is then looked up when the dialog opens.
  std::string dsName_;
};

// Runs "LISTTABLES" on a TableChooser that outlives it. The answer is left in the chooser's
// requested field with dialog result 1. Result 0 means cancelled, or an error when the failed flag
// is also set.
class ListTablesDlgProc : public DialogHandler {
 public:
  ListTablesDlgProc(TableChooser& s, int purpose) : s_(s), purpose_(purpose) {}

  // The order matters: the request is split first because SyncDatabase reads its database part,
  // the tables are listed before the owners because the owners are gathered from the list, and the
  // request is selected last because filling the owners may refill the list.
  bool OnInit(Dialog& d) override {
    d.SetText(purpose_ == 1 || purpose_ == 2 ? "Master  Table" : "Related Table");
    d.Child(IDOK)->Enable(false);
    s_.SplitTableName(s_.requested);
    // The requested owner and table, kept before a database switch forgets the owner.
    const bool ownerGiven = s_.requested.find('.') != std::string::npos;
    // Splitting a name without a dot does not touch the owner field, so the owner counts as
    // requested only if the name had a dot. Otherwise a leftover owner could be taken for part of
    // the request.
    const std::string wantOwner = ownerGiven ? s_.owner : "", wantTable = s_.table;
    // Entries must read "owner.table" at this point, since FillOwnerCombo takes the owners from
    // the text before the dot.
    s_.allOwners = true;
    const bool sqlServer = s_.ds.IsSqlServerPlatform();
    if (sqlServer) {
      d.Child(206)->Show(true);
      d.Child(kDatabaseCombo)->Show(true);
      if (s_.SyncDatabase(d.Child(kDatabaseCombo)) != 1) {
        s_.failed = true;
        d.EndDialog(0);
        return true;
      }
    }
    for (;;) {
      int rc = s_.FillTableList(d);
      // An empty SQL Server database keeps the dialog open with an empty list, as the user can
      // still pick another database. Elsewhere an empty result leads to the "NOTABLES" dialog,
      // after which the loop lists again or the dialog is over.
      if (rc == 1 || (rc == 2 && sqlServer)) break;
      if (rc == 0) {
        s_.failed = true;
        d.EndDialog(0);
        return true;
      }
      if (NoTablesFlow(d)) return true;
    }
    FillOwners(d);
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
        // Both position and text are checked. With a single owner the combo box has no "all
        // owners" entry, and position 0 is then a real owner.
        if (combo->cursel() == 0 && chosen == kAllOwnersEntry) {
          s_.allOwners = true;
        } else {
          s_.allOwners = false;
          s_.owner = chosen.substr(0, 127);
        }
        // FillTableList enables the button again once it has rows to offer, so it stays disabled
        // when the listing fails or comes back empty.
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
        if (s_.ds.IsSqlServerPlatform() && !s_.openingDatabase.empty() &&
            !EqualsNoCase(s_.openingDatabase, s_.currentDatabase))
          s_.SelectDatabase(d.Child(kDatabaseCombo), s_.openingDatabase);
        d.EndDialog(0);
        return true;
      default:
        return true;  // the help command 300 among them
    }
  }

 private:
  // Switches the connection to the chosen database and lists it. Picking the current database
  // again skips the switch but still relists, which also leaves system mode.
  void ChangeDatabase(Dialog& d) {
    Window* combo = d.Child(kDatabaseCombo);
    std::string chosen = combo->ItemText(combo->cursel()).value_or("");
    std::string previous = s_.currentDatabase;
    if (chosen.empty()) return;
    // On failure the combo box is put back on the previous entry, because SelectDatabase moves the
    // selection before it tries the switch.
    if (!EqualsNoCase(chosen, previous) && s_.SelectDatabase(combo, chosen) != 1) {
      int at = combo->FindStringExact(-1, previous);
      if (at != LB_ERR) combo->SetCurSel(at);
      return;
    }
    d.Child(IDOK)->Enable(false);
    s_.systemMode = false;
    // Only a failed listing reverts. A database without tables gives 2 and is kept, with an empty
    // list and OK disabled.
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
    // A one-owner view shows bare names, so a request for another owner is skipped here. Otherwise
    // its table name could select a table of the same name that belongs to the owner on view.
    if (table.empty() || (!s_.allOwners && !owner.empty() && !EqualsNoCase(owner, s_.owner)))
      return;
    Window* list = d.Child(kTableList);
    // For owner "dbo" and table "orders" this looks for "dbo.orders" in the all-owners view and
    // for "orders" in the view of dbo.
    int at = list->FindStringExact(-1, s_.allOwners && !owner.empty() ? owner + "." + table : table);
    if (at == LB_ERR) return;
    list->SetCurSel(at);
    d.Child(IDOK)->Enable(true);
  }
  // Brings the combo box, the owner filter and the list into step. FillOwnerCombo answers 0 for no
  // owners, 1 for one and 2 for several, and only with several is there a choice to enable.
  void FillOwners(Dialog& d) {
    Window* combo = d.Child(kOwnerCombo);
    int owners = s_.FillOwnerCombo(d);
    combo->Enable(owners == 2);
    if (owners == 1) {
      // With a single owner the prefix tells the user nothing, so the filter is set to that owner
      // and the list is filled again with bare table names.
      s_.owner = s_.ownerCache.front();
      s_.allOwners = false;
      s_.FillTableList(d);
    } else if (owners == 2) {
      // A remembered owner that is still present keeps its filtered view. Otherwise position 0,
      // the "all owners" entry, is selected and the list already shown stands.
      int at = !s_.allOwners && !s_.owner.empty() ? combo->FindStringExact(-1, s_.owner) : LB_ERR;
      combo->SetCurSel(at == LB_ERR ? 0 : at);
      if (at != LB_ERR) s_.FillTableList(d);
    }
  }
  // Accepts the selected entry, by button or double click. Without a selection nothing happens and
  // the dialog stays open.
  void Ok(Dialog& d) {
    Window* list = d.Child(kTableList);
    int sel = list->cursel();
    std::optional<std::string> entry = list->ItemText(sel);
    if (!entry) return;
    // The system entry is a command, not a table: it refills the list with system tables and keeps
    // the dialog open. In system mode it is not inserted, so a table with that text would be taken
    // as a table.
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
    // An entry without an owner part keeps the remembered owner (the one-owner view).
    std::string rememberedOwner = s_.owner;
    // SplitTableName clears the database, and list entries do not carry one, so the selected
    // database is saved and put back. With "sales" saved, entry "dbo.orders" ends up as
    // "sales.dbo.orders" on SQL Server.
    std::string chosenDatabase = s_.database;
    s_.SplitTableName(*entry);
    if (s_.database.empty()) s_.database = chosenDatabase;
    // In the all-owners view an entry without a dot has no owner, so a leftover one must be
    // cleared. In a one-owner view the missing part is the owner being shown.
    if (entry->find('.') == std::string::npos) s_.owner = s_.allOwners ? "" : rememberedOwner;
    s_.requested = s_.ComposeResult();
    d.EndDialog(1);
  }
  // 0: list again; 1: the table dialog has been ended.
  bool NoTablesFlow(Dialog& d) {
    NoTablesDlgProc proc(s_.ds);
    intptr_t rc = RunModalDialog(s_.doc, &d, &proc, "NOTABLES", 0);
    DataSourceConnection* a = s_.ds.DBIactiveConnection();
    // The name is copied because the connection it comes from is about to be disconnected, and the
    // name is still needed afterwards to reopen it.
    std::string name = a ? a->name : "";
    if (rc == kNoTablesConfigure) {
      if (s_.ds.DBIconfigureDataSource(name.c_str()) != 1) {
        dialogs::ShowStopMessageArg(s_.doc, &d, "Unable to find or load the setup DLL for %s",
                                    std::string_view(name));
        s_.ds.DBIsetActive(nullptr);
        s_.ds.DBIdisconnect(name.c_str());
        // The user has already seen the message, so the dialog ends as a cancel, without setting
        // the failed flag.
        d.EndDialog(0);
        return true;
      }
      // The data source is closed and opened again so that the next listing goes through a new
      // connection. It stops being the active one before it is disconnected.
      s_.ds.DBIsetActive(nullptr);
      s_.ds.DBIdisconnect(name.c_str());
      if (s_.ds.OpenDataSource(name.c_str()) != 1) {
        s_.failed = true;
        d.EndDialog(0);
        return true;
      }
      // No caches need dropping here: an empty listing is not cached, so the next FillTableList
      // queries the reopened connection.
      return false;
    }
    if (rc == kNoTablesConnect) {
      // Both a nonzero answer and a missing active connection count as no new data source. The
      // table dialog then ends with no connection active.
      if (s_.ds.PickDataSource(false) != 0 || !s_.ds.DBIactiveConnection()) {
        s_.ds.DBIsetActive(nullptr);
        d.EndDialog(0);
        return true;
      }
      s_.DropLists();
      return false;
    }
    // Giving up also closes the data source that had no tables, so no connection is active after
    // the dialog.
    s_.ds.DBIsetActive(nullptr);
    if (!name.empty()) s_.ds.DBIdisconnect(name.c_str());
    d.EndDialog(0);
    return true;
  }

  TableChooser& s_;
  // Values 1 and 2 both select the master-table caption, and any other value selects the
  // related-table one.
  int purpose_;
};

// Shows where the tables come from: mode 1 a directory, mode 2 a data source.
void ShowSourceLabel(Dialog& d, int mode, const std::string& text) {
  std::string shown = text;
  if (mode == 1) {
    // A bare drive such as "C:" is shown as "C:\".
    if (shown.size() == 2 && shown[1] == ':') shown += "\\";
    if (shown.size() >= 26) shown = dialogs::ShortenPath(shown, 41);
  }
  d.Child(kSourceLabel)->SetText(mode == 1 ? "Directory:" : "Data Source:");
  d.Child(kSourceText)->SetText(shown);
  d.Child(kSourceLabel)->Show(true);
  d.Child(kSourceText)->Show(true);
}

// The directory chooser's answer: the chosen-directory text of the dialog's document.
class ChosenDirectory : public dialogs::DialogContext {
 public:
  // ChooseDirectory reports through a DialogContext, and here only the document and the chosen
  // directory matter. The error and printer members therefore do nothing or return empty values.
  explicit ChosenDirectory(CKvDoc* doc) : doc_(doc) {}
  CKvDoc* document() override { return doc_; }
  void SetError(char, std::string_view) override {}
  void LoadDefaultPrinter() override {}
  dialogs::PrinterNames printer() const override { return {}; }
  void set_printer(const dialogs::PrinterNames&) override {}
  void set_chosen_directory(std::string_view p) override { path = p; }
  std::string path;

 private:
  CKvDoc* doc_;
};

// Lists tables through auxiliary connections made active for the purpose. The kEditJoin connection
// may stay active while the dialog is open, whereas kSetJoin lasts for one listing and is then
// dropped. Every exit goes through End, which makes the original connection active again.
class ListDsTablesDlgProc : public DialogHandler {
 public:
  ListDsTablesDlgProc(TableChooser& s, int purpose) : s_(s), purpose_(purpose) {}

  bool OnInit(Dialog& d) override {
    d.SetText(purpose_ == 1 || purpose_ == 2 ? "Master  Table" : "Related Table");
    d.Child(IDOK)->Enable(false);
    s_.SplitTableName(s_.requested);
    s_.allOwners = true;
    DataSourceConnection* a = s_.ds.DBIactiveConnection();
    // Decides how the tables are reached. The active data source can be listed directly, while any
    // other one needs an auxiliary connection to its database.
    bool isActive = a && EqualsNoCase(a->name, s_.dsName);
    char db[261] = {};
    // Another data source is reached through "KV EDIT JOIN" on its database; a connection
    // made to ask for that database is not kept.
    int got = isActive ? s_.ds.DBIactiveDatabaseName(db, sizeof db)
                       : s_.ds.DBIgetDatabaseName(s_.dsName.c_str(), db, sizeof db, false);
    if (got != 1) return Fail(d);
    database_ = db;
    std::string joinTo;
    if (isActive) {
      // With the active data source on "C:\work" and a request for "C:\data\orders.dbf" split into
      // its directory, joinTo becomes "C:\data". If both directories are the same, it stays empty
      // and no extra connection is made.
      if (!s_.directory.empty() && !EqualsNoCase(s_.directory, database_)) joinTo = s_.directory;
    } else {
      joinTo = database_;
    }
    if (!joinTo.empty()) {
      if (s_.ds.DBIconnectDirectory(joinTo.c_str(), kEditJoin, nullptr) != 1) return Fail(d);
      // SwitchActive comes after the connection succeeds. It saves the active name for
      // RestoreActive and drops the lists that belong to the connection being left.
      s_.SwitchActive(kEditJoin);
    }
    if (isActive && !joinTo.empty())
      ShowSourceLabel(d, 1, joinTo);
    else
      ShowSourceLabel(d, 2, s_.dsName);
    for (;;) {
      int rc = s_.FillTableList(d);
      if (rc == 1) break;
      if (rc == 0) return Fail(d);
      // A requested directory without tables falls back to the data source's own tables. Clearing
      // joinTo makes this happen at most once, and a second empty listing goes on to the
      // "NODSTABLES" dialog.
      if (isActive && !joinTo.empty()) {
        dialogs::ShowStopMessageArg(s_.doc, &d,
                                    "No table names found in the specified directory, %s",
                                    std::string_view(joinTo));
        DropEditJoin();
        ShowSourceLabel(d, 2, s_.dsName);
        s_.directory.clear();
        joinTo.clear();
        continue;
      }
      if (s_.NoDsTablesFlow(&d, s_.dsName) != 0) {
        End(d, 0);
        return true;
      }
      // Configured: connect it again and list once more.
      if (isActive) {
        s_.ds.DBIsetActive(nullptr);
        s_.ds.DBIdisconnect(s_.dsName.c_str());
        if (s_.ds.OpenDataSource(s_.dsName.c_str()) != 1) return Fail(d);
      } else {
        // The old auxiliary connection must go first, which also takes its entry off the saved
        // stack. SwitchActive then pushes exactly one entry for the new connection.
        DropEditJoin();
        if (s_.ds.DBIconnectDirectory(database_.c_str(), kEditJoin, nullptr) != 1) return Fail(d);
        s_.SwitchActive(kEditJoin);
      }
      s_.DropLists();
    }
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
      case kDsButton:
        OtherDataSource(d);
        return true;
      case kDirectoryButton:
        OtherDirectory(d);
        return true;
      case IDOK:
        Ok(d);
        return true;
      case IDCANCEL:
        End(d, 0);
        return true;
      default:
        return true;  // the help command 300 among them
    }
  }

 private:
  // "Data &Source...": the tables of a compatible data source, reached through "KV SET JOIN";
  // once listed, its database becomes the directory in front of the chosen table.
  void OtherDataSource(Dialog& d) {
    DataSourceDialogs pick(s_.ds, s_.doc);
    std::string name, database;
    // The picker fills in the name and database of the chosen data source, and its return code
    // separates a failure, which ends this dialog, from a cancel, which leaves it as it was.
    int rc = pick.PickCompatibleDataSource(&d, false, name, database, 260);
    // A connection that failed, or a data-source list that could not be read, is a failure.
    if (rc == kDsListFailed || rc == kDsListNoList) {
      Fail(d);
      return;
    }
    if (rc != kDsListConnected) return;  // cancelled: nothing changes
    // Each pass connects, lists and disconnects again. Only a successful Configure in the
    // "NODSTABLES" dialog leads to another pass.
    for (;;) {
      if (s_.ds.DBIconnectDirectory(database.c_str(), kSetJoin, nullptr) != 1) {
        Fail(d);
        return;
      }
      s_.SwitchActive(kSetJoin);
      // With the filter on and the owner empty, FillTableList adds only rows that have no owner.
      // The all-owners view is restored right after the listing.
      s_.allOwners = false;
      s_.owner.clear();
      d.Child(IDOK)->Enable(false);
      int listed = s_.FillTableList(d);
      s_.allOwners = true;
      if (listed == 1) {
        ShowSourceLabel(d, 2, name);
        s_.ReportCachePosition(name);
        // From here on SplitTableName puts this directory in front of the chosen entry, which is
        // how the result points at the other data source although its connection is dropped on the
        // next line.
        s_.directory = database.substr(0, 127);
        DropSetJoin();
        return;
      }
      // Dropped before the outcome is handled, so the "NODSTABLES" dialog and any new pass start
      // from the connection that was active before.
      DropSetJoin();
      if (listed == 0) {
        Fail(d);
        return;
      }
      if (s_.NoDsTablesFlow(&d, name) != 0) {
        // Given up: back to the tables of the data source shown before.
        if (s_.FillTableList(d) == 0) Fail(d);
        return;
      }
    }
  }
  // "&Directory...": the tables of a directory the user picks, reached through "KV SET JOIN";
  // once listed, the directory goes in front of the chosen table.
  void OtherDirectory(Dialog& d) {
    std::string extension = s_.ds.PlatformFileExtension();
    // A driver without a file extension of its own lets the chooser match any file.
    if (extension.empty()) extension = "*";
    const char* caption = purpose_ == 1 || purpose_ == 2 ? "Master Table Directory"
                                                         : "Related Table Directory";
    std::string filter = LoadRuntimeString(s_.ds.PlatformFileFilter());
    // Starts at the directory chosen last, or at the data source's own database when there is none
    // yet.
    std::string start = !s_.directory.empty() ? s_.directory : database_;
    ChosenDirectory chosen(s_.doc);
    if (dialogs::ChooseDirectory(chosen, &d, "", start, filter, extension, caption,
                                 App().newShell != 0) != 1)
      return;
    std::string path = chosen.path;
    // Trailing separators are removed, so "C:\data\" becomes "C:\data". A root keeps its
    // separator, and a lone separator is left by the size test.
    while (path.size() > 1 && (path.back() == '\\' || path.back() == '/') &&
           !dialogs::IsRootText(path))
      path.pop_back();
    // A path naming a file: its directory is listed and the file selected.
    std::string file;
    if (dialogs::HostFiles().Exists(path) && !dialogs::HostFiles().IsDirectory(path)) {
      size_t sep = path.find_last_of("\\/");
      if (sep != std::string::npos) {
        file = path.substr(sep + 1);
        // For "C:\data\orders.dbf" the file is "orders.dbf" and the path is cut to "C:\data". When
        // the part up to and including the separator is a root, the separator is kept as well.
        path.erase(dialogs::IsRootText(path.substr(0, sep + 1)) ? sep + 1 : sep);
      }
    }
    if (s_.ds.DBIconnectDirectory(path.c_str(), kSetJoin, nullptr) != 1) {
      Fail(d);
      return;
    }
    s_.SwitchActive(kSetJoin);
    ShowSourceLabel(d, 1, path);
    d.Child(IDOK)->Enable(false);
    int listed = s_.FillTableList(d);
    if (listed == 1) {
      Window* list = d.Child(kTableList);
      // FillTableList has already selected a row. This overrides it only if the user pointed at a
      // file that is in the list.
      int at = file.empty() ? LB_ERR : list->FindStringExact(-1, file);
      if (at != LB_ERR) list->SetCurSel(at);
      d.Child(IDOK)->Enable(list->cursel() >= 0);
      s_.ReportCachePosition(s_.dsName);
      s_.directory = path.substr(0, 127);
      // Only the connection and the caches go away. The entries stay in the list box, and Ok works
      // from their text and the directory just stored.
      DropSetJoin();
      return;
    }
    // The previous connection is restored before the message appears, while the list box stays
    // empty from the failed listing.
    DropSetJoin();
    if (listed == 0) {
      Fail(d);
      return;
    }
    dialogs::ShowStopMessageArg(s_.doc, &d, "No table names found in the specified directory, %s",
                                std::string_view(path));
    d.Child(IDOK)->Enable(false);
    // Remembered even without tables, so the next directory chooser opens at this place.
    s_.directory = path.substr(0, 127);
  }
  // Marks the result as an error, not a cancel, and closes through End. It returns true so that
  // OnInit can return its result directly.
  bool Fail(Dialog& d) {
    s_.failed = true;
    End(d, 0);
    return true;
  }
  // Back to the connection before "KV SET JOIN", which is dropped.
  void DropSetJoin() {
    // The previous connection becomes active before the auxiliary one is closed, so the connection
    // being dropped is no longer the active one.
    s_.RestoreActive();
    s_.ds.DBIdisconnect(kSetJoin);
  }
  void DropEditJoin() {
    // OnInit may not have switched at all, in which case nothing is saved and there is only the
    // disconnect to do. The lists are dropped either way.
    if (!s_.savedActive.empty()) s_.RestoreActive();
    s_.ds.DBIdisconnect(kEditJoin);
    s_.DropLists();
  }
  // Every way out: the saved connections back, the auxiliary one gone.
  void End(Dialog& d, int result) {
    while (!s_.savedActive.empty()) s_.RestoreActive();
    s_.ds.DBIdisconnect(kEditJoin);
    d.EndDialog(result);
  }
  void Ok(Dialog& d) {
    Window* list = d.Child(kTableList);
    int sel = list->cursel();
    std::optional<std::string> entry = list->ItemText(sel);
    if (!entry) return;
    if (sel == 0 && !s_.systemMode && *entry == kSystemTablesEntry) {
      s_.EnterSystemMode();
      d.Child(IDOK)->Enable(false);
      if (s_.FillTableList(d) == 0) Fail(d);
      return;
    }
    // The directory set by the buttons or by the request is joined in here: "C:\data" and
    // "orders.dbf" give "C:\data\orders.dbf" for a driver without owners. The table part alone is
    // the answer.
    s_.SplitTableName(*entry);
    s_.requested = s_.table;
    End(d, 1);
  }

  TableChooser& s_;
  int purpose_;
  // The database of the data source as the dialog opened. It is used to reconnect after Configure
  // and as the directory chooser's fallback start.
  std::string database_;
};

// Copies at most size - 1 bytes and adds the NUL: "orders" into a buffer of 4 leaves "ord". The
// size must be at least 1, which callers check first, because size - 1 is converted to an unsigned
// count.
void CopyBounded(const std::string& text, char* buf, int32_t size) {
  size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buf, text.data(), n);
  buf[n] = '\0';
}

}  // namespace

// Database parts are cut to 31 characters and the other parts to 127. A name without a dot leaves
// the owner field as it was, which ListTablesDlgProc::Ok has to correct afterwards.
void TableChooser::SplitTableName(const std::string& name) {
  database.clear();
  if (ds.DriverSupportsOwners() || ds.IsSqlServerPlatform()) {
    size_t first = name.find('.');
    size_t second = first == std::string::npos ? first : name.find('.', first + 1);
    // For "pubs.dbo.titles" the dots are at 4 and 8: the database takes the 4 characters before
    // the first, the owner the 3 between them, and the table everything after the second.
    if (second != std::string::npos) {
      database = name.substr(0, std::min<size_t>(first, 31));
      owner = name.substr(first + 1, std::min<size_t>(second - first - 1, 127));
      table = name.substr(second + 1, 127);
    } else if (first != std::string::npos) {
      owner = name.substr(0, std::min<size_t>(first, 127));
      table = name.substr(first + 1, 127);
    } else if (ds.ProfileJoinAcrossDir() && !directory.empty()) {
      table = (directory + "\\" + name).substr(0, 127);
    } else {
      table = name.substr(0, 127);
    }
    return;
  }
  if (ds.ProfileJoinAcrossDir() && directory.size() >= 2) {
    table = (directory + (directory.back() == '\\' ? "" : "\\") + name).substr(0, 127);
    return;
  }
  size_t sep = name.find_last_of("\\/");
  if (sep != std::string::npos) {
    std::string dir = name.substr(0, sep);
    // The directory may be quoted inside the name, so one quote string is removed from each end if
    // present. The comparison covers the driver's whole quote string, which may be longer than one
    // character.
    std::string quote = ds.DBIquoteChar();
    if (!quote.empty() && dir.compare(0, quote.size(), quote) == 0) dir.erase(0, quote.size());
    if (!quote.empty() && dir.size() >= quote.size() &&
        dir.compare(dir.size() - quote.size(), quote.size(), quote) == 0)
      dir.erase(dir.size() - quote.size());
    directory = dir.substr(0, 127);
  }
  table = name.substr(0, 127);
}

// Returns 0 for failure, 1 for a filled list and 2 for a connection without tables. Callers must
// tell 2 from 0, since an empty source can be configured or replaced while a failure ends the
// dialog.
int TableChooser::FillTableList(Dialog& d) {
  Window* list = d.Child(kTableList);
  list->ResetContent();
  if (tableCache.empty()) {
    CurrentHost().SetCursor(Cursor::Wait);
    if (ds.DBItables(nullptr) != 0) {
      CurrentHost().SetCursor(Cursor::Arrow);
      return 0;
    }
    char dbName[261] = {};
    ds.DBIactiveDatabaseName(dbName, sizeof dbName);
    int rc;
    std::vector<std::string> rows;
    while ((rc = ds.DBIfetchNextRecord()) == 0) {
      // A Jet driver lists linked databases' tables too; the catalog column names each one's
      // database.
      if (ds.ProfileJetDBFilter()) {
        const char* catalog = ds.DBIgetRecordText(1, 1, '\x01');
        if (!catalog || !EqualsNoCase(catalog, dbName)) continue;
      }
      const char* text = ds.DBIgetRecordText(2, 4, '\x01');
      if (!text) continue;
      rows.push_back(text);
    }
    ds.DBIendSQL();
    CurrentHost().SetCursor(Cursor::Arrow);
    // Code 1 is the normal end of the rows. The statement has been ended and the cursor reset by
    // now, so the message box appears with no query left open.
    if (rc != 1) {
      ds.Record("Cannot fetch table names");
      dialogs::ShowStopMessage(doc, &d, "Cannot fetch table names");
      return 0;
    }
    // The cache stays empty, which makes the next call query again, for instance after the data
    // source has been configured.
    if (rows.empty()) return 2;
    tableCache = std::move(rows);
  }
  systemTablesExist = false;
  for (const std::string& row : tableCache) {
    size_t a = row.find('\x01');
    size_t b = a == std::string::npos ? a : row.find('\x01', a + 1);
    std::string rowOwner = TrimRight(row.substr(0, a));
    // If the second separator is missing, b is npos and the computed length is huge, so substr
    // takes the rest of the row as the table name.
    std::string rowTable = TrimRight(a == std::string::npos ? "" : row.substr(a + 1, b - a - 1));
    std::string type = TrimRight(b == std::string::npos ? "" : row.substr(b + 1));
    bool system = type == "8" || type == "SYSTEM TABLE";
    if (system) systemTablesExist = true;
    if (system != systemMode) continue;
    if (allOwners) {
      list->AddString(rowOwner.empty() ? rowTable : rowOwner + "." + rowTable);
    } else if (rowOwner.empty()) {
      // A row without an owner passes every owner filter, since it could not be reached through
      // any entry in the owner combo box.
      list->AddString(rowTable);
    } else if (rowOwner == owner) {
      list->AddString(rowTable);
    }
  }
  size_t sep = requested.find_last_of("\\/");
  std::string fileName = sep == std::string::npos ? requested : requested.substr(sep + 1);
  int at = fileName.empty() ? LB_ERR : list->FindStringExact(-1, fileName);
  list->SetCurSel(at == LB_ERR ? 0 : at);
  d.Child(IDOK)->Enable(list->count() > 0);
  // Inserted after the lookup and the count, so it is neither matched against the request nor
  // enough on its own to enable OK.
  if (!systemMode && systemTablesExist) list->InsertString(0, kSystemTablesEntry);
  return 1;
}

// Returns 0 on success and 1 on failure, the reverse of SelectDatabase and SyncDatabase. Names are
// cached after the first successful read, and later calls only refill the combo box.
int TableChooser::FillDatabaseCombo(Window* combo) {
  combo->ResetContent();
  if (databaseCache.empty()) {
    CurrentHost().SetCursor(Cursor::Wait);
    std::string err;
    std::vector<std::string> names;
    // Starts as neither 0 nor 1, so a statement that could not be executed ends in the same
    // "Cannot fetch" message as a broken fetch.
    int rc = 2;
    if (ds.DBIexecSQL(KvDataSourceState::DBIdatabaseListSQL(), &err) == 0) {
      while ((rc = ds.DBIfetchNextRecord()) == 0) {
        const char* text = ds.DBIgetRecordText(1, 1, '\x01');
        if (text) names.push_back(TrimRight(text));
      }
    }
    ds.DBIendSQL();
    CurrentHost().SetCursor(Cursor::Arrow);
    const char* why = rc != 1 ? "Cannot fetch database names"
                      : names.empty() ? "No database names found" : nullptr;
    if (why) {
      ds.Record(why);
      dialogs::ShowStopMessage(doc, combo->OwningDialog(), why);
      return 1;
    }
    databaseCache = std::move(names);
  }
  for (const std::string& n : databaseCache) combo->AddString(n);
  int at = database.empty() ? LB_ERR : combo->FindStringExact(-1, database);
  combo->SetCurSel(at == LB_ERR ? 0 : at);
  return 0;
}

// Returns 1 once the connection uses the database, otherwise 0 with the fields and lists
// unchanged. The combo box may be null, as when SyncDatabase switches before it has been filled.
int TableChooser::SelectDatabase(Window* combo, const std::string& name) {
  if (combo) {
    int at = combo->FindStringExact(-1, name);
    if (at != LB_ERR) combo->SetCurSel(at);
  }
  if (ds.DBIuseDatabase(name.c_str()) != 0) return 0;
  // Two copies with different limits: the longer one is compared with the connection's database,
  // and the 31-character one goes into the composed table name.
  currentDatabase = name.substr(0, 259);
  database = name.substr(0, 31);
  DropLists();
  allOwners = true;
  // The owner belonged to the previous database. This is why OnInit copies the requested owner
  // before it calls SyncDatabase.
  owner.clear();
  return 1;
}

// Aligns the connection with the database in the request, then fills the combo box. Returns 1 on
// success and 0 if the current database cannot be read or the names cannot be listed.
int TableChooser::SyncDatabase(Window* combo) {
  char buf[260] = {};
  if (ds.DBIcurrentDatabase(buf, sizeof buf) != 0) return 0;
  currentDatabase = buf;
  // Set on the first call only, so that Cancel can return to the database in use when the dialog
  // opened.
  if (openingDatabase.empty()) openingDatabase = currentDatabase;
  if (!database.empty() && !EqualsNoCase(database, currentDatabase)) {
    // A requested database the connection cannot reach gives way to the current one.
    if (SelectDatabase(nullptr, database) != 1) database = currentDatabase.substr(0, 31);
  } else if (database.empty()) {
    database = currentDatabase.substr(0, 31);
  }
  return FillDatabaseCombo(combo) == 0 ? 1 : 0;
}

// Returns 0 for no owners, 1 for one and 2 for several. With an empty cache it reads the owners
// off the list entries, so the list must then be in the all-owners view.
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
      std::string o = entry.substr(0, dot);
      // Keeps one copy of each owner, in order of first appearance: "a.x", "b.y" and "a.z" give a
      // and b.
      if (std::find(ownerCache.begin(), ownerCache.end(), o) == ownerCache.end())
        ownerCache.push_back(o);
    }
    if (ownerCache.empty()) return 0;
  }
  ownerCount = static_cast<int>(ownerCache.size());
  if (ownerCount > 1) combo->AddString(kAllOwnersEntry);
  for (const std::string& o : ownerCache) combo->AddString(o);
  int at = owner.empty() ? LB_ERR : combo->FindStringExact(-1, owner);
  // An owner that the new list does not contain is forgotten, so it cannot filter the tables or
  // end up in the result.
  if (at == LB_ERR) owner.clear();
  combo->SetCurSel(at == LB_ERR ? 0 : at);
  return ownerCount > 1 ? 2 : 1;
}

// Without a database or owner the bare table name is enough. On SQL Server a known database forces
// the three-part form, where "pubs" with no owner and "titles" gives "pubs..titles".
std::string TableChooser::ComposeResult() const {
  if (ds.IsSqlServerPlatform() && !database.empty()) return database + "." + owner + "." + table;
  if (owner.empty()) return table;
  if (ds.IsOraclePlatform() && owner == "PUBLIC") return table;
  return owner + "." + table;
}

void TableChooser::SwitchActive(const char* name) {
  DataSourceConnection* a = ds.DBIactiveConnection();
  // An empty name is pushed even when nothing is active, so that switches and restores stay paired
  // one to one.
  savedActive.push_back(a ? a->name : std::string());
  ds.DBIsetActive(name);
  DropLists();
}

void TableChooser::DropLists() {
  tableCache.clear();
  ownerCache.clear();
}

void TableChooser::EnterSystemMode() {
  systemMode = true;
  owner.clear();
  allOwners = true;
  // The next FillOwnerCombo must collect owners from the system tables. The table cache stays,
  // because its rows cover both kinds.
  ownerCache.clear();
}

void TableChooser::RestoreActive() {
  if (savedActive.empty()) return;
  std::string name = std::move(savedActive.back());
  savedActive.pop_back();
  // The saved connection may have been closed in the meantime, so it is looked up first. If it is
  // gone, or none was active before, no connection is made active.
  ds.DBIsetActive(!name.empty() && ds.DBIfindConnection(name.c_str()) ? name.c_str() : nullptr);
  DropLists();
}

// Returns 0 when the data source was configured and should be listed again, and 1 when the caller
// should give up. Reconnecting is left to the caller, which knows how the source was reached.
int TableChooser::NoDsTablesFlow(Window* tableDialog, const std::string& dsName) {
  NoTablesDlgProc proc(ds, dsName);
  intptr_t rc = RunModalDialog(doc, tableDialog, &proc, "NODSTABLES", 0);
  if (rc != kNoTablesConfigure) return 1;
  if (ds.DBIconfigureDataSource(dsName.c_str()) == 1) {
    DropLists();
    return 0;
  }
  dialogs::ShowStopMessageArg(doc, tableDialog, "Unable to find or load the setup DLL for %s",
                              std::string_view(dsName));
  return 1;
}

void TableChooser::ReportCachePosition(const std::string& name) {
  if (cacheIndex) *cacheIndex = ds.CachePosition(name);
}

// Picks the dialog by whether tables can be joined across directories. Each handler lives on the
// stack, which is enough because the modal call returns before its block ends.
int TableChooser::RunTableDialog(Window* parent, int purpose, int* cacheOut) {
  if (dsName.empty()) {
    DataSourceConnection* a = ds.DBIactiveConnection();
    dsName = a ? a->name : "";
  }
  cacheIndex = cacheOut;
  ReportCachePosition(dsName);
  intptr_t rc;
  if (ds.ProfileJoinAcrossDir()) {
    ListDsTablesDlgProc proc(*this, purpose);
    rc = RunModalDialog(doc, parent, &proc, "LISTDSTABLES", 0);
  } else {
    ListTablesDlgProc proc(*this, purpose);
    rc = RunModalDialog(doc, parent, &proc, "LISTTABLES", 0);
  }
  return rc == 1 ? 1 : 0;
}

// Returns 1 with the chosen table in tableBuf, or 0 with that buffer unchanged. The sizes are
// checked before CopyBounded relies on them.
int ChooseTableWork(KvDataSourceState& ds, CKvDoc* doc,
                    const std::function<void(char, const std::string&)>& record, char* tableBuf,
                    int32_t tableSize, char* dsBuf, int32_t dsSize) {
  if (!tableBuf) {
    record('S', "Missing table argument");
    return 0;
  }
  if (tableSize <= 0) {
    record('S', "Invalid result-buffer size");
    return 0;
  }
  if (dsBuf && dsSize > 0 && dsBuf[0]) {
    std::string name(dsBuf, strnlen(dsBuf, static_cast<size_t>(dsSize)));
    if (ds.DBIuseDataSource(name.c_str()) != 1) return 0;
  } else if (!ds.currentDataSource().empty()) {
    // The name actually used is written back, so the caller learns which data source the table
    // belongs to.
    if (ds.UseCurrentDataSource() != 1) return 0;
    if (dsBuf && dsSize > 0) CopyBounded(ds.currentDataSource(), dsBuf, dsSize);
  } else if (!ds.DBIactiveConnection()) {
    if (!dsBuf) {
      record('S', "Missing data-source argument");
      return 0;
    }
    // A null buffer is refused above because the prompt has to store its answer somewhere. At most
    // 32 bytes of it are used, even if the caller's buffer is larger.
    if (!PromptDataSource(ds, doc, record, dsBuf, std::min<int32_t>(dsSize, 32))) return 0;
  }
  TableChooser s(ds, doc);
  if (dsBuf && dsSize > 0) s.dsName.assign(dsBuf, strnlen(dsBuf, static_cast<size_t>(dsSize)));
  s.requested.assign(tableBuf, strnlen(tableBuf, static_cast<size_t>(tableSize)));
  if (s.RunTableDialog(ActiveDialog(), 1) == 1) {
    CopyBounded(s.requested, tableBuf, tableSize);
    return 1;
  }
  // The dialog returns 0 for errors and cancels alike, and only this flag separates them. The data
  // source's last message is preferred to the general text.
  if (s.failed) {
    record('D', ds.lastMessage().empty() ? "Cannot fetch table names" : ds.lastMessage());
    return 0;
  }
  record('C', "User canceled");
  return 0;
}

}  // namespace ktw::rt
