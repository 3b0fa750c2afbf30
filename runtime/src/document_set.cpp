// Handles get their document sets here: the document library's CKvDoc with its composite,
// record reader and work buffer, the owner noted in the document.
#include "runtime/DocumentSet.h"

#include <new>

#include "doclib/KvDocSet.h"

namespace ktw::rt {

void DocumentSetDeleter::operator()(CKvDoc* doc) const { ktw::doclib::DestroyDocSet(doc); }

DocumentSetPtr CreateDocumentSet(CReportHandle* owner) {
  CKvDoc* doc = ktw::doclib::CreateDocSet(true);
  if (!doc) throw std::bad_alloc();
  doc->m_ownerReport = owner;
  return DocumentSetPtr(doc);
}

DocumentSetPtr CreateDocumentSet(CTableHandle* owner) {
  CKvDoc* doc = ktw::doclib::CreateDocSet(true);
  if (!doc) throw std::bad_alloc();
  doc->m_ownerTable = owner;
  return DocumentSetPtr(doc);
}

}  // namespace ktw::rt
