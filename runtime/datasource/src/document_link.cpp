// The data-source layer behind the runtime record's DataSourceLink and the documents' composites.
#include "runtime/datasource/document_link.h"

#include <new>
#include <string>

#include "doclib/KvDoc.h"
#include "runtime/core/report_handle.h"
#include "runtime/core/report_source.h"
#include "runtime/core/table_handle.h"
#include "runtime/datasource/datasource.h"

namespace ktw::rt {

namespace {
DocumentMessageHook g_messageHook = nullptr;
DatabaseErrorHook g_errorHook = nullptr;
}  // namespace

void SetDocumentMessageHook(DocumentMessageHook hook) { g_messageHook = hook; }
void SetDatabaseErrorHook(DatabaseErrorHook hook) { g_errorHook = hook; }

KvDataSourceState* DataSourceStateOf(CKvDoc* doc) {
  if (!doc || !doc->m_composite) return nullptr;
  CKvComposite* composite = doc->m_composite;
  if (!composite->m_dataSource) {
    auto* ds = new KvDataSourceState;
    ds->routeError = [doc](const std::string& m) {
      if (g_errorHook) g_errorHook(doc, m);
    };
    // A report handle's login copies are used for connecting (nothing can prompt for them).
    ds->refreshLogin = [doc](KvDataSourceState& state) {
      if (CReportHandle* h = ReportOwnerOf(doc)) {
        state.SetLoginUser(h->userName ? h->userName->c_str() : nullptr);
        state.SetLoginPassword(h->password ? h->password->c_str() : nullptr);
      }
    };
    // The profile's questions (a text-file data source without its data-dictionary
    // attribute) are asked through the hook (the runtime message dialog, installed with the
    // library); without one they are not asked.
    if (g_messageHook)
      ds->showMessage = [doc](const std::string& text, int type) {
        return g_messageHook(doc, text, type);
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

}  // namespace ktw::rt
