// The data-source dialogs of a report document: "DSLIST" lists the configured data sources and
// connects the chosen one, "CURCONNECT" lists the document's connections and makes one active.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "runtime/core/failure.h"
#include "runtime/datasource/datasource.h"
#include "ui/window.h"

class CKvDoc;

namespace ktw::rt {

// "DSLIST" results. kDsListNoList is ours: the data-source list could not be read (the
// error is recorded), which must not read as connected.
inline constexpr int kDsListConnected = 0;
inline constexpr int kDsListFailed = 1;
inline constexpr int kDsListCancelled = 2;
inline constexpr int kDsListNoList = 3;
inline constexpr int kCurConnectClosed = 0;
inline constexpr int kCurConnectCancelled = 2;

// Control ids of the "DSLIST" template.
namespace ds_list {
inline constexpr int kPrompt = 103;  // "&Select a Data Source:"
inline constexpr int kList = 200;
inline constexpr int kConfigure = 201;
}  // namespace ds_list
// Control ids of the "CURCONNECT" template.
namespace cur_connect {
inline constexpr int kList = 200;
inline constexpr int kAdd = 201;
inline constexpr int kDisconnect = 202;
}  // namespace cur_connect

// What the dialogs work on: the document's data-source layer and the few composite members
// they share (the chosen name and the compatible-only flag).
struct DataSourceDialogs {
  DataSourceDialogs(KvDataSourceState& state, CKvDoc* document) : ds(state), doc(document) {}
  KvDataSourceState& ds;
  CKvDoc* doc = nullptr;
  std::string chosen;   // at most 32 characters
  int sourceCount = 0;  // configured data sources, counted while a list is built
  bool compatibleOnly = false;

  // "DSLIST": connectMode makes the connected data source active.
  int RunDsList(ui::Window* parent, bool connectMode, int* count = nullptr);
  // "CURCONNECT": selectMode makes the chosen connection active.
  int RunCurConnect(ui::Window* parent, bool selectMode);
  // "DSLIST" over the data sources compatible with the active connection; 0 with the name
  // (at most 32 characters) and its database name, else the dialog's result, or 1 when the
  // database name cannot be had.
  int PickCompatibleDataSource(ui::Window* parent, bool connectMode, std::string& nameOut,
                               std::string& databaseOut, int databaseSize);
};

// The work of chooseDataSource: the connected data source's name in dsBuf (bounded by dsSize).
// A failed connection is one the data-source layer filed itself.
Result<void> PromptDataSource(KvDataSourceState& ds, CKvDoc* doc, char* dsBuf, int32_t dsSize);

// Gives the layer its dataSourceDialog: "DSLIST" in connect mode while the document has no
// connection, else "CURCONNECT" in select mode. Both report 0 when a connection is active.
void InstallDataSourceDialog(KvDataSourceState& ds, CKvDoc* doc);

// The ODBC administrator: 1 when it can be shown; with run set it is shown. It is the
// installer library of unixODBC (OdbcInstallerPath), and only on a host that can show another
// program's windows (never headless or scripted).
int RunOdbcAdministrator(bool run, ui::Window* parent);
// Tests stand in for the administrator (unset: the real one).
void SetOdbcAdministrator(std::function<int(bool run, ui::Window* parent)> admin);

// unixODBC's installer library, libodbcinst.so.2, by its full path in the first of the
// system's library directories that holds it; never found through the current folder, PATH
// or LD_LIBRARY_PATH. Empty when none holds it.
std::string OdbcInstallerPath();
// Tests stand in for loading the installer and calling its SQLManageDataSources: call gets
// the library's path and the window argument it would be handed (unset: the real call).
void SetOdbcInstallerCall(std::function<void(const std::string& path, void* window)> call);

}  // namespace ktw::rt
