// CTableHandle: one chosen table of a data source behind a table handle number. The frame
// holds its error record and document set; the table code adds the field list.
#pragma once
#include <cstdint>
#include <memory>

#include "runtime/core/document_set.h"
#include "runtime/core/error_info.h"

namespace ktw::rt {
// What tabChooseTable attaches to a table handle (the data-source layer's table selection):
// the frame only ends it.
class TableHandleWork {
 public:
  virtual ~TableHandleWork() = default;
  // Frees the field list and the walk. Returns 1.
  virtual int FreeTableLists() = 0;
};

class CTableHandle {
 public:
  // Creates the document set; throws std::bad_alloc when memory runs out.
  CTableHandle();
  ~CTableHandle();
  CTableHandle(const CTableHandle&) = delete;
  CTableHandle& operator=(const CTableHandle&) = delete;

  // The work of tabFreeHandle before the object is deleted. Returns 1.
  int EndTableBody();

  CErrorInfo errorInfo;
  uint32_t handleNumber = 0;
  // The chosen table's field list and walk (made by tabChooseTable).
  std::unique_ptr<ktw::rt::TableHandleWork> selection;

  CKvDoc* document() const { return document_.get(); }

 private:
  ktw::rt::DocumentSetPtr document_;
};

}  // namespace ktw::rt
