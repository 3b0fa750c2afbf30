// The data-source layer behind the runtime record's DataSourceLink and the documents' composites.
#include "datasource_link.h"

#include <new>
#include <string>

#include "datasource.h"
#include "dialogs/message.h"
#include "launcher.h"
#include "doclib/KvDoc.h"
#include "runtime/HandleTables.h"
#include "runtime/ReportHandle.h"
#include "runtime/ReportSource.h"
#include "runtime/TableHandle.h"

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

}  // namespace

KvDataSourceState* DataSourceStateOf(CKvDoc* doc) {
  if (!doc || !doc->m_composite) return nullptr;
  CKvComposite* composite = doc->m_composite;
  if (!composite->m_dataSource) {
    auto* ds = new KvDataSourceState;
    ds->routeError = [doc](const std::string& m) { RouteDatabaseError(doc, m); };
    // A report handle's login copies are used for connecting (nothing can prompt for them).
    ds->refreshLogin = [doc](KvDataSourceState& state) {
      if (CReportHandle* h = doc->m_ownerReport) {
        state.SetLoginUser(h->userName ? h->userName->c_str() : nullptr);
        state.SetLoginPassword(h->password ? h->password->c_str() : nullptr);
      }
    };
    // The profile's questions (a text-file data source without its data-dictionary
    // attribute) are asked in the runtime message dialog; the document has no owner window.
    ds->showMessage = [doc](const std::string& text, int type) {
      return ktw::dialogs::ShowMessageDialog(doc, nullptr, text,
                                            ktw::dialogs::LibraryMessageCaption(), type);
    };
    composite->m_dataSource = ds;
  }
  return composite->m_dataSource;
}

void ReleaseDataSourceState(CKvDoc* doc) {
  if (!doc || !doc->m_composite || !doc->m_composite->m_dataSource) return;
  KvDataSourceState* ds = doc->m_composite->m_dataSource;
  doc->m_composite->m_dataSource = nullptr;
  ds->DropDataSource();
  delete ds;  // closes the document's other connections too
}

void InstallDataSourceLayer() {
  // Never destroyed: handles still open when the library is unloaded are ended from a static
  // destructor, after function-local statics like this one would be gone.
  alignas(Link) static unsigned char storage[sizeof(Link)];
  static Link* link = new (storage) Link;
  InstallDataSourceLink(link);
  // Before the runtime program starts, the handle's active connection is dropped so that the
  // program opens its own.
  SetRunConnectionDropper([](CReportHandle& handle) {
    CKvDoc* doc = handle.document();
    if (doc && doc->m_composite && doc->m_composite->m_dataSource)
      doc->m_composite->m_dataSource->DropDataSource();
  });
}

namespace {
// The link is in place as soon as this library is loaded.
[[maybe_unused]] const bool g_installed = (InstallDataSourceLayer(), true);
}  // namespace

}  // namespace ktw::rt
