// chooseDataSource and chooseTable: the data-source and table dialogs for a report handle.
#include "doclib/KvDoc.h"
#include "runtime/api/c_convention.h"
#include "runtime/api/exports.h"
#include "runtime/core/handle_tables.h"
#include "runtime/core/report_handle.h"
#include "runtime/datasource/datasource.h"
#include "runtime/datasource/document_link.h"
#include "runtime/dialogs/data_source_list.h"
#include "runtime/dialogs/table_chooser.h"

namespace ktw::rt {

namespace {

// The handle's data-source layer with its dialogs installed; null with "S" recorded when the
// handle has no document.
KvDataSourceState* DialogDataSource(CReportHandle& h) {
  KvDataSourceState* ds = DataSourceStateOf(h.document());
  if (!ds) {
    h.errorInfo.SetError(ErrorLetter::kArgument, "No report document");
    return nullptr;
  }
  if (!ds->dataSourceDialog) InstallDataSourceDialog(*ds, h.document());
  return ds;
}

}  // namespace

int32_t Export_chooseDataSource(int32_t handle, char* dsBuf, int32_t dsSize) {
  CReportHandle* h = LookupReportHandle(handle);
  if (!h) return 0;
  ClearBlankBuffer(dsBuf, dsSize);
  KvDataSourceState* ds = DialogDataSource(*h);
  if (!ds) return 0;
  return Answer(h->errorInfo, PromptDataSource(*ds, h->document(), dsBuf, dsSize));
}

int32_t Export_chooseTable(int32_t handle, char* tableBuf, int32_t tableSize, char* dsBuf,
                           int32_t dsSize, const char* userName, const char* password) {
  (void)userName;  // not used: the connection's login comes from the handle
  (void)password;
  CReportHandle* h = LookupReportHandle(handle);
  if (!h) return 0;
  // Space-filled buffers are empty inputs: the table and data source are then asked for.
  ClearBlankBuffer(tableBuf, tableSize);
  ClearBlankBuffer(dsBuf, dsSize);
  KvDataSourceState* ds = DialogDataSource(*h);
  if (!ds) return 0;
  return Answer(h->errorInfo,
                ChooseTableWork(*ds, h->document(), tableBuf, tableSize, dsBuf, dsSize));
}

}  // namespace ktw::rt
