/*
 * Ties a table handle to its document set, which receives its errors and is released through the
 * data-source link.
 */
#include "runtime/core/table_handle.h"

#include "runtime/core/report_source.h"

using namespace ktw::rt;

CTableHandle::CTableHandle() : document_(CreateDocumentSet(this)) {
  errorInfo.document = document_.get();
}

CTableHandle::~CTableHandle() {
  if (document_) DataSources().ReleaseDocument(document_.get());
}

int CTableHandle::EndTableBody() { return selection ? selection->FreeTableLists() : 1; }
