// The table-handle exports: choose a table of a data source, walk its fields.
#include <memory>
#include <string>

#include "runtime/api/c_convention.h"
#include "runtime/api/exports.h"
#include "runtime/core/handle_tables.h"
#include "runtime/datasource/document_link.h"
#include "runtime/datasource/table_selection.h"
#include "runtime/dialogs/data_source_list.h"
#include "runtime/dialogs/table_chooser.h"

namespace ktw::rt {

namespace {

// The selection is made on the first call for a handle and kept in it, so choosing a table and
// later walking its fields work on the same object.
ktw::rt::TableSelection& SelectionOf(CTableHandle& h) {
  // The handle's work is always the selection made here.
  if (!h.selection) {
    // The error callback holds the handle by reference and is stored inside that handle's
    // selection, so the handle must stay at its address as long as the selection lives.
    auto made = std::make_unique<TableSelection>(
        DataSourceStateOf(h.document()), [&h](ErrorLetter letter, const std::string& message) {
          h.errorInfo.SetError(letter, message);
        });
    // Taken before the move, which leaves `made` null; the object itself stays where it is, so the
    // reference remains good.
    TableSelection& selection = *made;
    h.selection = std::move(made);
    // With the document's own layer, the choices that are not given are asked in the dialogs.
    if (KvDataSourceState* ds = DataSourceStateOf(h.document())) {
      // A dialog already installed on the state is kept.
      if (!ds->dataSourceDialog) InstallDataSourceDialog(*ds, h.document());
      CKvDoc* doc = h.document();
      // Both callbacks hold plain pointers to the data-source state and the document, which must
      // therefore outlive any call made through the selection.
      selection.chooseDataSource = [ds, doc](char* dsBuf, int32_t dsSize) {
        return PromptDataSource(*ds, doc, dsBuf, dsSize);
      };
      selection.chooseTable = [ds, doc](char* tableBuf, int32_t tableSize, char* dsBuf,
                                        int32_t dsSize) {
        return ChooseTableWork(*ds, doc, tableBuf, tableSize, dsBuf, dsSize);
      };
    }
  }
  return static_cast<TableSelection&>(*h.selection);
}

// Shared by the first and next exports, which differ only in `first`. An unknown handle returns 0
// before the name buffer is touched.
int32_t FieldInfo(int32_t handle, bool first, char* nameBuf, int32_t nameSize, char* type,
                  uint32_t* width, uint32_t* decimals) {
  CTableHandle* h = LookupTableHandle(handle);
  if (!h) return 0;
  ClearBlankBuffer(nameBuf, nameSize);
  return Answer(h->errorInfo,
                SelectionOf(*h).GetFieldInfo(first, nameBuf, nameSize, type, width, decimals));
}

}  // namespace

int32_t Export_tabChooseTable(char* tableBuf, int32_t tableSize, char* fullNameBuf,
                              int32_t fullNameSize, const char* userName, const char* password,
                              char* dsBuf, int32_t dsSize) {
  // The buffers are prepared before a handle exists, so this happens even when creating one fails.
  ClearBlankBuffer(tableBuf, tableSize);
  ClearBlankBuffer(fullNameBuf, fullNameSize);
  ClearBlankBuffer(dsBuf, dsSize);
  // The selection runs inside the creation callback, with the new handle's own error record
  // receiving its result.
  return CreateTableHandle([&](CTableHandle& h) {
    return Answer(h.errorInfo,
                  SelectionOf(h).SelectTable(tableBuf, tableSize, fullNameBuf, fullNameSize,
                                             userName, password, dsBuf, dsSize));
  });
}

int32_t Export_tabGetFirstFieldInfo(int32_t handle, char* nameBuf, int32_t nameSize, char* type,
                                    uint32_t* width, uint32_t* decimals) {
  return FieldInfo(handle, true, nameBuf, nameSize, type, width, decimals);
}

int32_t Export_tabGetNextFieldInfo(int32_t handle, char* nameBuf, int32_t nameSize, char* type,
                                   uint32_t* width, uint32_t* decimals) {
  return FieldInfo(handle, false, nameBuf, nameSize, type, width, decimals);
}

}  // namespace ktw::rt
