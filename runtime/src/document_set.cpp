// Handles get their document sets here. The document library's classes are not linked into
// this build yet: a handle then has no document, which the frame does not need.
#include "runtime/DocumentSet.h"

namespace ktw::rt {

void DocumentSetDeleter::operator()(CKvDoc*) const {}

DocumentSetPtr CreateDocumentSet(CReportHandle*) { return DocumentSetPtr(); }
DocumentSetPtr CreateDocumentSet(CTableHandle*) { return DocumentSetPtr(); }

}  // namespace ktw::rt
