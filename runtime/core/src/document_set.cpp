// Handles get their document sets here: the document with its composite, record reader and
// work buffer, the owning handle noted in the document.
#include "runtime/core/document_set.h"

#include <new>

#include "doclib/KvDocSet.h"

namespace ktw::rt {

namespace {
CKvDoc* NewSet() {
  CKvDoc* doc = ktw::doclib::CreateDocSet(true);
  if (!doc) throw std::bad_alloc();
  return doc;
}
}  // namespace

void DocumentSetDeleter::operator()(CKvDoc* doc) const { ktw::doclib::DestroyDocSet(doc); }

DocumentSetPtr CreateDocumentSet(CReportHandle* owner) {
  DocumentSetPtr set(NewSet());
  set->m_ownerReport = owner;
  return set;
}

DocumentSetPtr CreateDocumentSet(CTableHandle* owner) {
  DocumentSetPtr set(NewSet());
  set->m_ownerTable = owner;
  return set;
}

}  // namespace ktw::rt
