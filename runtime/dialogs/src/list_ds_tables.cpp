// "LISTDSTABLES": the tables of a file-based data source, another directory or a compatible
// data source, each listed through an auxiliary connection that is active only meanwhile.
#include "runtime/dialogs/list_ds_tables.h"

#include <optional>
#include <utility>

#include "platform/codepage.h"
#include "runtime/core/runtime_app.h"
#include "runtime/core/strings.h"
#include "runtime/core/text_widths.h"
#include "runtime/datasource/active_connection.h"
#include "runtime/dialogs/context.h"
#include "runtime/dialogs/data_source_list.h"
#include "runtime/dialogs/directory.h"
#include "runtime/dialogs/message.h"
#include "runtime/dialogs/tables_path.h"
#include "ui/modal.h"

namespace ktw::rt {

using namespace ktw::ui;
using namespace list_ds_tables;

namespace {

// Paths from this length on are shortened to fit the label.
constexpr size_t kLongPathLabel = 26;
constexpr size_t kShortenedPathSize = 41;

const TemplateRegistrar kListDsTablesRegistrar{DialogTemplate{
    kListDsTablesTemplate,
    "",
    {0, 0, 240, 150},
    {
        {kTablesLabel, WindowClass::Static, "&Tables:", {8, 8, 160, 8}},
        {kTableList, WindowClass::ListBox, "", {8, 18, 160, 100}},
        {IDOK, WindowClass::DefaultButton, "OK", {184, 18, 48, 14}},
        {IDCANCEL, WindowClass::PushButton, "Cancel", {184, 36, 48, 14}},
        {kDataSourceButton, WindowClass::PushButton, "Data &Source...", {184, 60, 48, 14}},
        {kDirectoryButton, WindowClass::PushButton, "&Directory...", {184, 78, 48, 14}},
        {kSourceLabel, WindowClass::Static, "", {8, 124, 50, 8}},
        {kSourceText, WindowClass::Static, "", {60, 124, 170, 8}},
        {kNoMasterCheck,
         WindowClass::CheckBox,
         "&Create Report without Master Table",
         {8, 136, 160, 10},
         Not(WS_VISIBLE)},
    }}};

// Where the listed tables come from, as the source label says.
enum class Source { kDirectory, kDataSource };

void ShowSourceLabel(Dialog& d, Source source, const std::string& text) {
  std::string shown = text;
  if (source == Source::kDirectory) {
    if (shown.size() == 2 && shown[1] == ':') shown += "\\";
    if (shown.size() >= kLongPathLabel) shown = dialogs::ShortenPath(shown, kShortenedPathSize);
  }
  d.Child(kSourceLabel)->SetText(source == Source::kDirectory ? "Directory:" : "Data Source:");
  d.Child(kSourceText)->SetText(shown);
  d.Child(kSourceLabel)->Show(true);
  d.Child(kSourceText)->Show(true);
}

// The directory chooser's answer: the chosen-directory text of the dialog's document.
class ChosenDirectory : public dialogs::DialogContext {
 public:
  explicit ChosenDirectory(CKvDoc* doc) : doc_(doc) {}
  CKvDoc* document() override { return doc_; }
  void LoadDefaultPrinter() override {}
  dialogs::PrinterNames printer() const override { return {}; }
  void set_printer(const dialogs::PrinterNames&) override {}
  void set_chosen_directory(std::string_view p) override { path = p; }
  std::string path;

 private:
  CKvDoc* doc_;
};

// An auxiliary connection, active while it lasts: at its end the connection before it is active
// again and the auxiliary one is dropped, whichever way the dialog or command is left. The
// cached lists belong to the connection they were read from, so they go with every change.
class AuxiliaryConnection {
 public:
  AuxiliaryConnection(TableChooser& s, const char* name)
      : s_(s), name_(name), active_(s.ds, name, [&s] { s.DropLists(); }) {}
  ~AuxiliaryConnection() {
    // Also run while an exception unwinds, so nothing may escape.
    try {
      active_.Restore();
      s_.ds.DBIdisconnect(name_);
    } catch (...) {
    }
  }
  AuxiliaryConnection(const AuxiliaryConnection&) = delete;
  AuxiliaryConnection& operator=(const AuxiliaryConnection&) = delete;

 private:
  TableChooser& s_;
  const char* name_;
  ActiveConnectionSwitch active_;
};

class ListDsTablesDlgProc : public DialogHandler {
 public:
  ListDsTablesDlgProc(TableChooser& s, TablePurpose purpose) : s_(s), purpose_(purpose) {}

  bool OnInit(Dialog& d) override {
    d.SetText(IsMasterPurpose(purpose_) ? "Master  Table" : "Related Table");
    d.Child(IDOK)->Enable(false);
    s_.SplitTableName(s_.requested);
    s_.allOwners = true;
    DataSourceConnection* a = s_.ds.DBIactiveConnection();
    bool isActive = a && EqualsNoCase(a->name, s_.dsName);
    char db[BufferSize(kPathWidth)] = {};
    // Another data source is reached through "KV EDIT JOIN" on its database; a connection
    // made to ask for that database is not kept.
    int got = isActive ? s_.ds.DBIactiveDatabaseName(db, sizeof db)
                       : s_.ds.DBIgetDatabaseName(s_.dsName.c_str(), db, sizeof db, false);
    if (got != 1) return Fail(d);
    database_ = db;
    std::string joinTo;
    if (isActive) {
      if (!s_.directory.empty() && !EqualsNoCase(s_.directory, database_)) joinTo = s_.directory;
    } else {
      joinTo = database_;
    }
    if (!joinTo.empty()) {
      if (s_.ds.DBIconnectDirectory(joinTo.c_str(), kEditJoin, nullptr) != 1) return Fail(d);
      editJoin_.emplace(s_, kEditJoin);
    }
    if (isActive && !joinTo.empty())
      ShowSourceLabel(d, Source::kDirectory, joinTo);
    else
      ShowSourceLabel(d, Source::kDataSource, s_.dsName);
    for (;;) {
      int rc = s_.FillTableList(d);
      if (rc == 1) break;
      if (rc == 0) return Fail(d);
      if (isActive && !joinTo.empty()) {
        dialogs::ShowStopMessageArg(s_.doc, &d,
                                    "No table names found in the specified directory, %s",
                                    std::string_view(joinTo));
        DropEditJoin();
        ShowSourceLabel(d, Source::kDataSource, s_.dsName);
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
        DropEditJoin();
        if (s_.ds.DBIconnectDirectory(database_.c_str(), kEditJoin, nullptr) != 1) return Fail(d);
        editJoin_.emplace(s_, kEditJoin);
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
      case kDataSourceButton:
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
        return true;  // kHelpCommand among them
    }
  }

 private:
  using Joined = std::optional<AuxiliaryConnection>;

  // "Data &Source...": the tables of a compatible data source, reached through "KV SET JOIN";
  // once listed, its database becomes the directory in front of the chosen table.
  void OtherDataSource(Dialog& d) {
    DataSourceDialogs pick(s_.ds, s_.doc);
    std::string name, database;
    int rc = pick.PickCompatibleDataSource(&d, false, name, database, BufferSize(kSystemPathWidth));
    // A connection that failed, or a data-source list that could not be read, is a failure.
    if (rc == kDsListFailed || rc == kDsListNoList) {
      Fail(d);
      return;
    }
    if (rc != kDsListConnected) return;  // cancelled: nothing changes
    for (;;) {
      if (s_.ds.DBIconnectDirectory(database.c_str(), kSetJoin, nullptr) != 1) {
        Fail(d);
        return;
      }
      Joined setJoin(std::in_place, s_, kSetJoin);
      s_.allOwners = false;
      s_.owner.clear();
      d.Child(IDOK)->Enable(false);
      int listed = s_.FillTableList(d);
      s_.allOwners = true;
      if (listed == 1) {
        ShowSourceLabel(d, Source::kDataSource, name);
        s_.ReportCachePosition(name);
        s_.directory = ktw::platform::Utf8Head(database, kIdentifierWidth);
        DropSetJoin(setJoin);
        return;
      }
      DropSetJoin(setJoin);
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
    if (extension.empty()) extension = "*";
    const char* caption =
        IsMasterPurpose(purpose_) ? "Master Table Directory" : "Related Table Directory";
    std::string filter = LoadRuntimeString(s_.ds.PlatformFileFilter());
    std::string start = !s_.directory.empty() ? s_.directory : database_;
    ChosenDirectory chosen(s_.doc);
    if (!dialogs::ChooseDirectory(chosen, &d, "", start, filter, extension, caption,
                                  App().newShell != 0))
      return;
    std::string path = chosen.path;
    while (path.size() > 1 && (path.back() == '\\' || path.back() == '/') &&
           !dialogs::IsRootText(path))
      path.pop_back();
    // A path naming a file: its directory is listed and the file selected.
    std::string file;
    if (dialogs::HostFiles().Exists(path) && !dialogs::HostFiles().IsDirectory(path)) {
      size_t sep = path.find_last_of("\\/");
      if (sep != std::string::npos) {
        file = path.substr(sep + 1);
        path.erase(dialogs::IsRootText(path.substr(0, sep + 1)) ? sep + 1 : sep);
      }
    }
    if (s_.ds.DBIconnectDirectory(path.c_str(), kSetJoin, nullptr) != 1) {
      Fail(d);
      return;
    }
    Joined setJoin(std::in_place, s_, kSetJoin);
    ShowSourceLabel(d, Source::kDirectory, path);
    d.Child(IDOK)->Enable(false);
    int listed = s_.FillTableList(d);
    if (listed == 1) {
      Window* list = d.Child(kTableList);
      int at = file.empty() ? LB_ERR : list->FindStringExact(-1, file);
      if (at != LB_ERR) list->SetCurSel(at);
      d.Child(IDOK)->Enable(list->cursel() >= 0);
      s_.ReportCachePosition(s_.dsName);
      s_.directory = ktw::platform::Utf8Head(path, kIdentifierWidth);
      DropSetJoin(setJoin);
      return;
    }
    DropSetJoin(setJoin);
    if (listed == 0) {
      Fail(d);
      return;
    }
    dialogs::ShowStopMessageArg(s_.doc, &d, "No table names found in the specified directory, %s",
                                std::string_view(path));
    d.Child(IDOK)->Enable(false);
    s_.directory = ktw::platform::Utf8Head(path, kIdentifierWidth);
  }
  bool Fail(Dialog& d) {
    s_.failed = true;
    End(d, 0);
    return true;
  }
  // Back to the connection before "KV SET JOIN", which is dropped.
  static void DropSetJoin(Joined& setJoin) { setJoin.reset(); }
  void DropEditJoin() {
    editJoin_.reset();
    s_.DropLists();
  }
  // Every way out: the connection before "KV EDIT JOIN" back, the auxiliary one gone. (A
  // "KV SET JOIN" never outlives the command that made it.)
  void End(Dialog& d, int result) {
    editJoin_.reset();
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
    s_.SplitTableName(*entry);
    s_.requested = s_.table;
    End(d, 1);
  }

  TableChooser& s_;
  TablePurpose purpose_;
  std::string database_;
  // Ended by End; should the dialog be left another way, the handler's end ends it.
  Joined editJoin_;
};

}  // namespace

intptr_t RunListDsTables(TableChooser& s, Window* parent, TablePurpose purpose) {
  ListDsTablesDlgProc proc(s, purpose);
  return RunModalDialog(s.doc, parent, &proc, kListDsTablesTemplate, 0);
}

}  // namespace ktw::rt
