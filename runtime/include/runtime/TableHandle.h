// CTableHandle: one chosen table of a data source behind a table handle number. The frame
// holds its error record and document set; the table code adds the field list.
#pragma once
#include <cstdint>
#include <memory>

#include "runtime/DocumentSet.h"
#include "runtime/ErrorInfo.h"

namespace ktw::rt {
class TableSelection;
}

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
  std::unique_ptr<ktw::rt::TableSelection> selection;

  CKvDoc* document() const { return document_.get(); }

 private:
  ktw::rt::DocumentSetPtr document_;
};
