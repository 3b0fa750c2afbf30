// The report document set that each report and table handle owns (the document with its
// composite, record reader and work buffer), created with the handle and deleted with it.
#pragma once
#include <memory>

class CKvDoc;
namespace ktw::rt {
class CReportHandle;
class CTableHandle;
}  // namespace ktw::rt

// The owner a handle's document names: exactly one of the two is set.
struct KvDocOwner {
  ktw::rt::CReportHandle* report = nullptr;
  ktw::rt::CTableHandle* table = nullptr;
};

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

// The handle that owns doc, or null (no document, or not a handle's).
CReportHandle* ReportOwnerOf(const CKvDoc* doc);
CTableHandle* TableOwnerOf(const CKvDoc* doc);

}  // namespace ktw::rt
