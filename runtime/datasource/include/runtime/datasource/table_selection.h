// The work of a table handle: choose one table of a data source and keep the list of its
// fields (name, type letter, width, decimals) for the field walk.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/core/table_handle.h"
#include "runtime/datasource/datasource.h"

namespace ktw::rt {

struct TableField {
  std::string name;  // at most 129 characters
  uint32_t width = 0;
  uint32_t decimals = 0;
  char type = 'C';  // "C", "N", "D", "T", "d" or "L"
};

class TableSelection : public TableHandleWork {
 public:
  // ds is the data-source layer of the handle's own document, which files its database errors
  // itself; record is then not used.
  TableSelection(KvDataSourceState& ds, ErrorRecorder record);
  // Without a document's layer (null): a layer of the selection's own, whose database errors
  // are filed through record as "D".
  TableSelection(KvDataSourceState* ds, ErrorRecorder record);
  ~TableSelection();

  // The data-source and table dialogs; unset, they end as cancelled ("C" "User canceled").
  std::function<Result<void>(char* dsBuf, int32_t dsSize)> chooseDataSource;
  std::function<Result<void>(char* tableBuf, int32_t tableSize, char* dsBuf, int32_t dsSize)>
      chooseTable;

  Result<void> SelectTable(char* tableBuf, int32_t tableSize, char* fullNameBuf,
                           int32_t fullNameSize, const char* userName, const char* password,
                           char* dsBuf, int32_t dsSize);
  // The next field of the list (first: from the start); "I" "No more fields" at the end.
  Result<void> GetFieldInfo(bool first, char* nameBuf, int32_t nameSize, char* typeOut,
                            uint32_t* widthOut, uint32_t* decimalsOut);
  int FreeTableLists() override;
  // The field list for tableName on the active connection.
  Result<void> BuildFieldList(const std::string& tableName);

  const std::vector<TableField>& fields() const { return fields_; }

 private:
  std::unique_ptr<KvDataSourceState> own_;
  KvDataSourceState& ds_;
  ErrorRecorder record_;
  std::vector<TableField> fields_;
  size_t walk_ = SIZE_MAX;  // no walk until the first GetFieldInfo(first)
  std::string user_, password_;
};

}  // namespace ktw::rt
