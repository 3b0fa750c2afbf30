// The report document set that each report and table handle owns (the document with its
// composite, record reader and work buffer), created with the handle and deleted with it.
#pragma once
#include <memory>

class CKvDoc;
class CReportHandle;
class CTableHandle;

namespace ktw::rt {

struct DocumentSetDeleter {
  void operator()(CKvDoc* doc) const;
};
using DocumentSetPtr = std::unique_ptr<CKvDoc, DocumentSetDeleter>;

// Creates a handle's document set, its owner noted in the document; throws std::bad_alloc
// when memory runs out. The set is not prepared here (regional settings, library extension):
// that is the report-opening code's.
DocumentSetPtr CreateDocumentSet(CReportHandle* owner);
DocumentSetPtr CreateDocumentSet(CTableHandle* owner);

}  // namespace ktw::rt
