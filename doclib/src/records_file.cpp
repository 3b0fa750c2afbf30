// Report compound files opened for the record reader.
#include "doclib/KvDoc.h"
#include "doclib/KvRecords.h"
#include "platform/paths.h"
#include "platform/storage.h"

int IsCompoundFile(const char* path) {
  if (!path || !*path) return 0;
  return ktw::platform::IsCompoundFile(ktw::platform::HostPath(path)) ? 1 : 0;
}

uint32_t OpenReportCompoundFile(CKvRepIO& reader, const char* path) {
  using namespace ktw::platform;
  CloseReportCompoundFile(reader);
  if (!path || !*path) return STG_E_INVALIDNAME;
  StgStatus status = STG_OK;
  auto file = CompoundFile::Open(HostPath(path), StgAccess::Read, StgShare::Exclusive, &status);
  if (!file) return status;
  auto stream = file->Root().OpenStream("Contents", StgAccess::Read, &status);
  if (!stream) return status;
  // The reader takes ownership only when both are open. An earlier return leaves it closed, and
  // the local pointers free whatever was opened.
  reader.m_stream = stream.release();
  reader.m_storage = file.release();
  return STG_OK;
}

void CloseReportCompoundFile(CKvRepIO& reader) {
  // The stream goes before the storage it was opened from. The null pointers make a second call
  // harmless and send ReadListRecord back to the library.
  delete reader.m_stream;
  reader.m_stream = nullptr;
  delete reader.m_storage;
  reader.m_storage = nullptr;
}
