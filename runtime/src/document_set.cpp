// Until the document library's classes are linked here, a document set is an empty object:
// the handles own it and hand it to the record reader of the report-opening code.
#include "runtime/DocumentSet.h"

namespace ktw::rt {

class DocumentSet {};

void DocumentSetDeleter::operator()(DocumentSet* set) const { delete set; }

DocumentSetPtr CreateDocumentSet() { return DocumentSetPtr(new DocumentSet); }

}  // namespace ktw::rt
