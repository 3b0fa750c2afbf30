// Joins the layers that may not know each other: the runtime record's data-source calls reach
// the data-source layer, the layer's questions are asked in the runtime message dialog,
// chooseReport's missing names are asked in the runtime's report dialogs, and a run drops the
// handle's connection before the runtime program starts.
#include "runtime/api/wiring.h"

#include <new>
#include <string>

#include "doclib/KvDoc.h"
#include "runtime/api/c_convention.h"
#include "runtime/core/library_state.h"
#include "runtime/core/report_handle.h"
#include "runtime/core/report_source.h"
#include "runtime/datasource/datasource.h"
#include "runtime/datasource/document_link.h"
#include "runtime/dialogs/message.h"
#include "runtime/dialogs/report_file.h"
#include "runtime/launcher/launcher.h"
#include "runtime/report/open.h"

namespace ktw::rt {

namespace {

KvDataSourceState* StateFor(CReportHandle& handle) { return DataSourceStateOf(handle.document()); }

class Link : public DataSourceLink {
 public:
  void SetCurrentDataSource(CReportHandle& handle, const std::string& name) override {
    if (KvDataSourceState* ds = StateFor(handle)) ds->SetCurrentDataSource(name.c_str());
  }
  void SetReportDataSource(CReportHandle& handle, const std::string& name) override {
    if (KvDataSourceState* ds = StateFor(handle)) ds->SetCurrentDataSource(name.c_str());
  }
  void SetReportDatabase(CReportHandle& handle, const std::string& name) override {
    if (KvDataSourceState* ds = StateFor(handle)) ds->SetCurrentDatabase(name.c_str());
  }
  void ReleaseDocument(CKvDoc* document) override { ReleaseDataSourceState(document); }
};

// The document has no owner window.
int AskInMessageDialog(CKvDoc* doc, const std::string& text, int type) {
  return ktw::dialogs::ShowMessageDialog(doc, nullptr, text, ktw::dialogs::LibraryMessageCaption(),
                                         type);
}

}  // namespace

void InstallRuntimeWiring() {
  // Never destroyed: handles still open when the library is unloaded are ended after static
  // destructors may have run. Installed again after an unload has cleared the library state.
  alignas(Link) static unsigned char storage[sizeof(Link)];
  static Link* link = new (storage) Link;
  InstallDataSourceLink(link);
  SetDocumentMessageHook(&AskInMessageDialog);
  SetDatabaseErrorHook(
      [](const CKvDoc* doc, const std::string& message) { RouteDatabaseError(doc, message); });
  // Kept in the library's own storage and never destroyed (see TheRuntimeReportDialogs).
  SetDefaultReportDialogs(&TheRuntimeReportDialogs());
  SetRunConnectionDropper([](CReportHandle& handle) {
    CKvDoc* doc = handle.document();
    if (doc && doc->m_composite && doc->m_composite->m_dataSource)
      doc->m_composite->m_dataSource->DropDataSource();
  });
}

void UnloadRuntimeLibrary() {
  // Handles first (each closes its documents' connections), then what the database library
  // still holds and its environment, then the handle tables and everything else of the state.
  App().ExitInstance();
  EndDatabaseLibrary();
  DestroyLibraryState();
}

namespace {
// In place as soon as this library is loaded; the library's start-up calls it too, so a
// program that links the static library gets it however the linker picks objects.
[[maybe_unused]] const bool g_wired = (InstallRuntimeWiring(), true);
}  // namespace

}  // namespace ktw::rt
