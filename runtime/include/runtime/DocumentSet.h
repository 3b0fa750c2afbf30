// The report document set that each report and table handle owns: the document, its
// composite, its record reader and the work buffer, created with the handle and deleted with it.
#pragma once
#include <memory>

namespace ktw::rt {

class DocumentSet;

struct DocumentSetDeleter {
  void operator()(DocumentSet* set) const;
};
using DocumentSetPtr = std::unique_ptr<DocumentSet, DocumentSetDeleter>;

// Creates a handle's document set; throws std::bad_alloc when memory runs out.
DocumentSetPtr CreateDocumentSet();

}  // namespace ktw::rt
