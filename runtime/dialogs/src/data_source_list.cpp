// "DSLIST" and "CURCONNECT", their runs, PromptDataSource and the ODBC administrator.
// Divisions: the administrator and installer seams; "DSLIST" (DsListDlgProc); "CURCONNECT"
// (CurConnectDlgProc); their runs and PromptDataSource; installing the dialogs on a document's
// data-source layer; the ODBC administrator, loaded from the system library folders only.
#include "runtime/dialogs/data_source_list.h"

#include <dlfcn.h>
#include <odbcinst.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/text.h"
#include "runtime/core/failure.h"
#include "runtime/core/text_widths.h"
#include "runtime/dialogs/message.h"
#include "ui/host.h"
#include "ui/modal.h"

namespace ktw::rt {

using namespace ktw::ui;

namespace {

// Lets the user choose, connect, add and drop data sources through two modal dialogs, and starts
// unixODBC's administrator from the first of them. A run builds a handler over a DataSourceDialogs
// object, RunModalDialog shows the template of the matching name, and the handler leaves its
// result in that object (chosen, sourceCount) and in the code given to EndDialog. The
// connected-sources dialog opens the source list again for its Add button, with a
// DataSourceDialogs of its own. Connections are made, dropped and activated in the
// KvDataSourceState while a dialog is still open, so closing it takes none of that back.
const TemplateRegistrar kDsListTemplate{DialogTemplate{
    "DSLIST",
    "Data Source Connections",
    {0, 0, 200, 120},
    {
        {ds_list::kPrompt, WindowClass::Static, "&Select a Data Source:", {8, 6, 120, 8}},
        {ds_list::kList, WindowClass::ListBox, "", {8, 18, 130, 94}},
        {IDOK, WindowClass::DefaultButton, "OK", {146, 18, 48, 14}},
        {IDCANCEL, WindowClass::PushButton, "Cancel", {146, 36, 48, 14}},
        {ds_list::kConfigure, WindowClass::PushButton, "&Configure...", {146, 60, 48, 14}},
    }}};

// The "&Select" caption is provisional: OnInit replaces it with "&Close" when the dialog is run
// just to manage connections.
const TemplateRegistrar kCurConnectTemplate{DialogTemplate{
    "CURCONNECT",
    "Connected Data Sources",
    {0, 0, 200, 120},
    {
        {cur_connect::kList, WindowClass::ListBox, "", {8, 8, 130, 104}},
        {IDOK, WindowClass::DefaultButton, "&Select", {146, 8, 48, 14}},
        {IDCANCEL, WindowClass::PushButton, "Cancel", {146, 26, 48, 14}},
        {cur_connect::kAdd, WindowClass::PushButton, "&Add...", {146, 50, 48, 14}},
        {cur_connect::kDisconnect, WindowClass::PushButton, "&Disconnect", {146, 68, 48, 14}},
    }}};

// A function-local static, so the slot exists from its first use whatever the order in which
// static objects are initialised. An empty function means that no override is set.
std::function<int(bool, Window*)>& AdministratorOverride() {
  static std::function<int(bool, Window*)> admin;
  return admin;
}

// Replaces just the loading and calling of the installer library. The check for an interactive
// user and the search for the library still come first in RunOdbcAdministrator.
std::function<void(const std::string&, void*)>& InstallerCallOverride() {
  static std::function<void(const std::string&, void*)> call;
  return call;
}

// The file name is joined to a fixed directory in OdbcInstallerPath. dlopen thus gets a name with
// a slash, which it opens as a path instead of searching for it.
constexpr char kOdbcInstallerLibrary[] = "libodbcinst.so.2";

// The directories the dynamic loader trusts by default, multiarch first.
std::vector<std::string> SystemLibraryDirs() {
#if defined(__x86_64__)
  const char* triplet = "x86_64-linux-gnu";
#elif defined(__aarch64__)
  const char* triplet = "aarch64-linux-gnu";
#elif defined(__i386__)
  const char* triplet = "i386-linux-gnu";
#elif defined(__arm__)
  const char* triplet = "arm-linux-gnueabihf";
#elif defined(__riscv) && __riscv_xlen == 64
  const char* triplet = "riscv64-linux-gnu";
#else
  // With no known triplet the multiarch folders are left out, and the four plain directories
  // remain. With one, six are returned, and their order matters because OdbcInstallerPath takes
  // the first match.
  const char* triplet = nullptr;
#endif
  std::vector<std::string> dirs;
  if (triplet) {
    dirs.push_back(std::string("/usr/lib/") + triplet);
    dirs.push_back(std::string("/lib/") + triplet);
  }
  for (const char* d : {"/usr/lib64", "/lib64", "/usr/lib", "/lib"}) dirs.push_back(d);
  return dirs;
}

std::string CutDataSourceName(const std::string& s) { return s.substr(0, kDataSourceNameWidth); }

// The data sources the list would show, in the database library's order; false when the
// list cannot be started.
bool ListedSources(DataSourceDialogs& s, std::vector<std::string>& out) {
  out.clear();
  s.sourceCount = 0;
  if (s.ds.DBIbeginSources() != 1) return false;
  while (const char* name = s.ds.DBInextSource()) {
    // Copied before the next calls into the data-source layer, so the test and the list do not
    // depend on how long the returned pointer stays valid.
    std::string n = name;
    ++s.sourceCount;
    bool listed = s.compatibleOnly ? s.ds.DBIisCompatible(n.c_str()) == 1
                                   : s.ds.DBIisConnected(n.c_str()) != 1;
    if (listed) out.push_back(n);
  }
  return true;
}

// Handler of "DSLIST". In connect mode the picked source also becomes the active connection, and a
// sole candidate is connected without asking. Otherwise the source is just connected and the
// choice of the active one is left to the caller.
class DsListDlgProc : public DialogHandler {
 public:
  DsListDlgProc(DataSourceDialogs& s, bool connectMode) : s_(s), connect_(connectMode) {}

  bool OnInit(Dialog& d) override {
    std::vector<std::string> names;
    if (!ListedSources(s_, names)) {
      s_.ds.Record("db access: error getting data source list");
      d.EndDialog(kDsListNoList);
      return true;
    }
    dialogs::CentreWindow(d);
    if (s_.compatibleOnly) d.SetText("Available Data Source Connections");
    Window* list = d.Child(ds_list::kList);
    for (const std::string& n : names) list->AddString(n);
    list->SetCurSel(0);
    // Nothing to choose from, so the dialog ends during its own initialisation. The check sits
    // here and not in Configure, so a list that shrinks to one entry later still waits for the
    // user.
    if (list->count() == 1 && connect_) {
      Connect(d, names[0]);
      return true;
    }
    // Called with false, the administrator is merely probed and not started. The button stays
    // disabled when there is nothing to start or nobody to answer it.
    d.Child(ds_list::kConfigure)->Enable(RunOdbcAdministrator(false, &d) == 1);
    return false;
  }

  bool OnCommand(Dialog& d, int id, int code) override {
    switch (id) {
      case ds_list::kList:
        if (code == LBN_DBLCLK) Ok(d);
        return true;
      case IDOK:
        Ok(d);
        return true;
      case IDCANCEL:
        s_.chosen.clear();
        d.EndDialog(kDsListCancelled);
        return true;
      case ds_list::kConfigure:
        Configure(d);
        return true;
      default:
        return true;
    }
  }

 private:
  void Ok(Dialog& d) {
    Window* list = d.Child(ds_list::kList);
    // No name comes back when nothing is selected, as in an empty list. The dialog then beeps and
    // stays open.
    std::optional<std::string> name = list->ItemText(list->cursel());
    if (!name) {
      CurrentHost().Beep(0);
      return;
    }
    Connect(d, *name);
  }
  void Connect(Dialog& d, const std::string& name) {
    // The name is cut before connecting, so the connection, the activation and the caller all use
    // the same text.
    s_.chosen = CutDataSourceName(name);
    bool ok;
    {
      dialogs::ScopedWaitCursor wait;
      ok = s_.ds.DBIconnect(s_.chosen.c_str(), true, true) == 1;
    }
    if (ok) {
      if (connect_) s_.ds.DBIsetActive(s_.chosen.c_str());
      d.EndDialog(kDsListConnected);
      return;
    }
    // A failed connection closes the dialog as well. chosen is cleared first, so it holds a name
    // after a run only when that source was connected.
    s_.chosen.clear();
    d.EndDialog(kDsListFailed);
  }
  void Configure(Dialog& d) {
    // Default button and focus move to OK first, so that Enter confirms a source after the
    // administrator returns instead of opening it again.
    d.SetDefaultId(IDOK);
    d.SetFocus(IDOK);
    RunOdbcAdministrator(true, &d);
    Window* list = d.Child(ds_list::kList);
    // Must be read before ResetContent below, which discards the selection along with the entries.
    std::string remembered = list->ItemText(list->cursel()).value_or("");
    std::vector<std::string> names;
    if (!ListedSources(s_, names)) names.clear();
    // A data source added in the administrator is the one not yet in the list.
    std::string preferred;
    // Compares the fresh names with the entries still on display, so it has to run before the list
    // is emptied. If the list shows A and C and the sources are now A, B and C, B is preferred and
    // gets selected.
    for (const std::string& n : names) {
      if (list->FindStringExact(-1, n) == LB_ERR) {
        preferred = n;
        break;
      }
    }
    list->ResetContent();
    for (const std::string& n : names) list->AddString(n);
    const std::string& want = preferred.empty() ? remembered : preferred;
    // Without a new source the earlier selection is restored. If that source is gone too, the
    // first entry is taken.
    int at = want.empty() ? LB_ERR : list->FindStringExact(-1, want);
    list->SetCurSel(at == LB_ERR ? 0 : at);
  }

  DataSourceDialogs& s_;
  bool connect_;
};

// Handler of "CURCONNECT". In select mode, closing with OK makes the selected connection active;
// otherwise OK just closes. The Disconnect button is kept off for the active connection, which is
// why each change of selection or content sets it again.
class CurConnectDlgProc : public DialogHandler {
 public:
  CurConnectDlgProc(DataSourceDialogs& s, bool selectMode) : s_(s), select_(selectMode) {}

  bool OnInit(Dialog& d) override {
    s_.sourceCount = s_.ds.DBIcountSources();
    d.Child(IDOK)->SetText(select_ ? "&Select" : "&Close");
    dialogs::CentreWindow(d);
    // The list has to be filled before UpdateDisconnectButton, which selects the active
    // connection's entry in it.
    Refill(d);
    UpdateDisconnectButton(d);
    Window* list = d.Child(cur_connect::kList);
    int n = list->count();
    int focus;
    // Focus goes where the next step is likely. In select mode with three sources, one connection
    // leads to Add, since there is no real choice yet. Two connections lead to OK if one is
    // active, else to the list.
    if (!select_ || (n < 2 && n < s_.sourceCount))
      focus = cur_connect::kAdd;
    else if (s_.ds.DBIactiveConnection())
      focus = IDOK;
    else
      focus = cur_connect::kList;
    if (n >= s_.sourceCount) d.Child(cur_connect::kAdd)->Enable(false);
    // Add is disabled when as many connections are listed as there are sources, so the focus falls
    // back to OK. This is why the button's state is set before this test.
    if (focus == cur_connect::kAdd && !d.Child(cur_connect::kAdd)->enabled()) focus = IDOK;
    if (focus != cur_connect::kList) d.SetDefaultId(focus);
    if (!d.SetFocus(focus)) d.SetFocus(cur_connect::kList);
    return true;
  }

  bool OnCommand(Dialog& d, int id, int code) override {
    Window* list = d.Child(cur_connect::kList);
    switch (id) {
      case cur_connect::kList:
        if (code == LBN_SELCHANGE) {
          d.Child(cur_connect::kDisconnect)->Enable(!IsActive(list->ItemText(list->cursel())));
        } else if (code == LBN_DBLCLK && select_) {
          Close(d);
        }
        return true;
      case IDOK:
        Close(d);
        return true;
      case IDCANCEL:
        // Cancel leaves the active connection as it is, but connections added or dropped in this
        // run stay that way.
        d.EndDialog(kCurConnectCancelled);
        return true;
      case cur_connect::kAdd: {
        // A separate object keeps the inner run from overwriting this dialog's chosen and
        // sourceCount. Connect mode is off, so a single remaining source is shown and not
        // connected unasked, and adding does not activate it.
        DataSourceDialogs inner{s_.ds, s_.doc};
        if (inner.RunDsList(&d, false) != kDsListConnected) return true;
        Refill(d);
        int at = list->FindStringExact(-1, inner.chosen);
        list->SetCurSel(at == LB_ERR ? 0 : at);
        d.Child(cur_connect::kDisconnect)->Enable(true);
        if (select_) d.Child(IDOK)->Enable(true);
        d.SetFocus(IDOK);
        if (list->count() >= s_.sourceCount) d.Child(cur_connect::kAdd)->Enable(false);
        return true;
      }
      case cur_connect::kDisconnect: {
        int sel = list->cursel();
        std::optional<std::string> name = list->ItemText(sel);
        // The row goes only when the data-source layer reports the disconnect as done, which keeps
        // the list in step with the real connections.
        if (name && s_.ds.DBIdisconnect(name->c_str()) == 1) list->DeleteString(sel);
        list->SetCurSel(0);
        d.Child(cur_connect::kAdd)->Enable(true);
        if (list->count() == 0) {
          d.Child(cur_connect::kDisconnect)->Enable(false);
          if (select_) d.Child(IDOK)->Enable(false);
        } else {
          d.Child(cur_connect::kDisconnect)->Enable(!IsActive(list->ItemText(0)));
        }
        return true;
      }
      default:
        return true;  // the help command 300 among them
    }
  }

 private:
  // Compares without regard to case. With no active connection or no selected entry the answer is
  // false.
  bool IsActive(const std::optional<std::string>& name) const {
    DataSourceConnection* a = s_.ds.DBIactiveConnection();
    return a && name && EqualsNoCase(a->name, *name);
  }
  void Refill(Dialog& d) {
    Window* list = d.Child(cur_connect::kList);
    list->ResetContent();
    s_.ds.DBIrewindConnections();
    while (DataSourceConnection* c = s_.ds.DBInextConnection()) list->AddString(c->name);
  }
  // With an active connection its entry is selected and cannot be disconnected; with none
  // the first entry is selected.
  void UpdateDisconnectButton(Dialog& d) {
    Window* list = d.Child(cur_connect::kList);
    if (DataSourceConnection* a = s_.ds.DBIactiveConnection()) {
      list->SetCurSel(list->FindStringExact(-1, a->name));
      d.Child(cur_connect::kDisconnect)->Enable(false);
    } else {
      list->SetCurSel(0);
      d.Child(cur_connect::kDisconnect)->Enable(list->count() > 0);
    }
  }
  void Close(Dialog& d) {
    if (select_) {
      Window* list = d.Child(cur_connect::kList);
      std::optional<std::string> name = list->ItemText(list->cursel());
      // With nothing selected, the active connection is left alone.
      if (name) s_.ds.DBIsetActive(name->c_str());
    }
    d.EndDialog(kCurConnectClosed);
  }

  DataSourceDialogs& s_;
  bool select_;
};

using ManageDataSourcesFn = BOOL (*)(HWND);

}  // namespace

// count receives the number of all sources seen by ListedSources, not of those shown in the list.
int DataSourceDialogs::RunDsList(Window* parent, bool connectMode, int* count) {
  DsListDlgProc proc(*this, connectMode);
  intptr_t rc = RunModalDialog(doc, parent, &proc, "DSLIST", connectMode ? 1 : 0);
  if (count) *count = sourceCount;
  if (rc < 0) return kDsListCancelled;  // never shown: nothing was chosen
  return static_cast<int>(rc);
}

int DataSourceDialogs::RunCurConnect(Window* parent, bool selectMode) {
  CurConnectDlgProc proc(*this, selectMode);
  intptr_t rc = RunModalDialog(doc, parent, &proc, "CURCONNECT", selectMode ? 1 : 0);
  return rc < 0 ? kCurConnectCancelled : static_cast<int>(rc);
}

int DataSourceDialogs::PickCompatibleDataSource(Window* parent, bool connectMode,
                                                std::string& nameOut, std::string& databaseOut,
                                                int databaseSize) {
  ScopedCurrentDocument current(doc);
  // Set just around the run, because ListedSources reads it from the shared object and a later run
  // would otherwise filter by compatibility as well.
  compatibleOnly = true;
  int rc = RunDsList(parent, connectMode);
  compatibleOnly = false;
  if (rc != kDsListConnected) return rc;
  // nameOut is filled before the database is looked up. A result of 1 from the lines below thus
  // means a valid name with databaseOut untouched, and 0 means both were set.
  nameOut = CutDataSourceName(chosen);
  // Below 2 there is no room for a character and its NUL.
  if (databaseSize < 2) return 1;
  std::vector<char> buf(static_cast<size_t>(databaseSize), '\0');
  // The call is told one byte less than the zero-filled buffer has, so the last byte stays zero.
  // For a size of 32 it is offered 31.
  if (ds.DBIgetDatabaseName(nameOut.c_str(), buf.data(), databaseSize - 1, false) != 1) return 1;
  databaseOut.assign(buf.data(), strnlen(buf.data(), buf.size()));
  return 0;
}

Result<void> PromptDataSource(KvDataSourceState& ds, CKvDoc* doc, char* dsBuf, int32_t dsSize) {
  // The arguments are checked before the dialog opens, so the user is not asked for a choice that
  // could not be returned.
  if (!dsBuf) return Failure{ErrorLetter::kArgument, "Missing data-source argument"};
  if (dsSize <= 0) return Failure{ErrorLetter::kArgument, "Invalid result-buffer size"};
  DataSourceDialogs s{ds, doc};
  int rc = s.RunDsList(ActiveDialog(), true);
  // A dialog that could not be shown also ends up here, since RunDsList reports it as cancelled.
  if (rc == kDsListCancelled) return Failure{ErrorLetter::kCancelled, "User canceled"};
  DataSourceConnection* active = ds.DBIactiveConnection();
  // The reason is expected to be on record by now: OnInit, for one, records it when the source
  // list cannot be read. A second message here would compete with that one.
  if (rc != kDsListConnected || !active) return Failure::AlreadyFiled();
  // The name is taken from the active connection, which Connect set in connect mode, and not from
  // the text picked in the list.
  ktw::platform::CopyToBuffer(active->name, dsBuf, ktw::platform::BufferRoom(dsSize));
  return Success();
}

void InstallDataSourceDialog(KvDataSourceState& ds, CKvDoc* doc) {
  // The callback is stored in ds and holds plain pointers. The document must outlive its last
  // call, and a copy of ds would still act on the original state.
  KvDataSourceState* state = &ds;
  ds.dataSourceDialog = [state, doc]() {
    DataSourceDialogs s{*state, doc};
    // Without a connection yet, the configured data sources are offered to connect one.
    if (state->DBIconnectionCount() == 0) return s.RunDsList(ActiveDialog(), true);
    // Closing with Select is not enough: with an empty list no connection becomes active. So 0 is
    // returned only if one is active afterwards.
    return s.RunCurConnect(ActiveDialog(), true) == kCurConnectClosed &&
                   state->DBIactiveConnection()
               ? 0
               : kCurConnectCancelled;
  };
}

// The override answers both the probe (false) and the real run (true), and comes before the check
// for an interactive user. An empty function brings the built-in way back.
void SetOdbcAdministrator(std::function<int(bool, Window*)> admin) {
  AdministratorOverride() = std::move(admin);
}

void SetOdbcInstallerCall(std::function<void(const std::string&, void*)> call) {
  InstallerCallOverride() = std::move(call);
}

std::string OdbcInstallerPath() {
  for (const std::string& dir : SystemLibraryDirs()) {
    const std::string path = dir + "/" + kOdbcInstallerLibrary;
    std::error_code ec;
    // The error_code overload does not throw, so a missing or unreadable directory just counts as
    // no match. Symbolic links are followed, so a library name that links to a versioned file is
    // found.
    if (std::filesystem::is_regular_file(path, ec)) return path;
  }
  return {};
}

// With run false it tells whether the administrator could be started, without loading anything. A
// 1 means that the installer library was found, and says nothing about what the user did there, so
// Configure reads the sources again after a run.
int RunOdbcAdministrator(bool run, Window* parent) {
  if (AdministratorOverride()) return AdministratorOverride()(run, parent);
  // The administrator's windows are its own, not the model's: only a person can answer them.
  if (!CurrentHost().HasInteractiveUser()) return 0;
  const std::string path = OdbcInstallerPath();
  if (path.empty()) return 0;
  if (!run) return 1;
  // unixODBC reads its window argument as an ODBCINSTWND. An empty plugin name leaves the
  // choice of UI to unixODBC's own settings, and no window of this model is handed on: a
  // toolkit plugin could do nothing with it.
  (void)parent;
  ODBCINSTWND window{};
  window.szUI[0] = '\0';
  window.hWnd = nullptr;
  if (InstallerCallOverride()) {
    InstallerCallOverride()(path, &window);
    return 1;
  }
  // RTLD_NOW resolves the library's functions while loading, so an unresolved one shows up as a
  // failed load and not in the middle of the call. RTLD_LOCAL keeps its symbols from being used to
  // resolve libraries loaded later.
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) return 1;
  if (auto fn = reinterpret_cast<ManageDataSourcesFn>(dlsym(lib, "SQLManageDataSources")))
    fn(&window);
  // Released only after the call has returned, since fn points into the library.
  dlclose(lib);
  return 1;
}

}  // namespace ktw::rt
