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

void DocumentSetDeleter::operator()(CKvDoc* doc) const {
  if (!doc) return;
  delete doc->m_owner;
  doc->m_owner = nullptr;
  ktw::doclib::DestroyDocSet(doc);
}

DocumentSetPtr CreateDocumentSet(CReportHandle* owner) {
  DocumentSetPtr set(NewSet());
  set->m_owner = new KvDocOwner{owner, nullptr};
  return set;
}

DocumentSetPtr CreateDocumentSet(CTableHandle* owner) {
  DocumentSetPtr set(NewSet());
  set->m_owner = new KvDocOwner{nullptr, owner};
  return set;
}

CReportHandle* ReportOwnerOf(const CKvDoc* doc) {
  return doc && doc->m_owner ? doc->m_owner->report : nullptr;
}
CTableHandle* TableOwnerOf(const CKvDoc* doc) {
  return doc && doc->m_owner ? doc->m_owner->table : nullptr;
}

}  // namespace ktw::rt
