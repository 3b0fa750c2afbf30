// Record reading through a document set: library chains, and the report list's header
// information and descriptions.
#include <cstring>

#include "doclib/KvDoc.h"
#include "doclib/KvRecords.h"
#include "platform/bytes.h"
#include "platform/storage.h"

bool KvChainSource::ReadExact(void* out, size_t n) {
  // ReadRecordChain takes a 32-bit count; a larger n would be cut by the cast and a partial read
  // reported as success.
  if (n > 0xFFFFFFFFu) return false;
  return doc_.ReadRecordChain(&library_, static_cast<uint32_t>(n), out) == 0;
}

// An open compound file takes precedence over the library. The source object is new for each call
// while the position stays in the stream or chain, so a call goes on where the last one stopped.
// Every failure, an orderly end included, is returned as kRecordError. The buffer needs room for
// the header and kListRecordMax bytes.
uint16_t CKvRepIO::ReadListRecord(uint8_t* buffer, uint16_t* length) {
  if (!buffer) return kRecordError;
  KvRecord rec;
  KvReadStatus status;
  if (m_storage) {
    if (!m_stream) return kRecordError;
    KvStreamSource source(*m_stream);
    status = ReadRecordFrom(source, kListRecordMax, rec);
  } else {
    if (!m_doc || !m_doc->m_curLibrary) return kRecordError;
    KvChainSource source(*m_doc, *m_doc->m_curLibrary);
    status = ReadRecordFrom(source, kListRecordMax, rec);
  }
  if (status != KvReadStatus::Ok) return kRecordError;
  const auto n = static_cast<uint16_t>(rec.data.size());
  // The framing header always holds both fields.
  std::span<uint8_t> head(buffer, kRecordHeaderSize);
  (void)ktw::platform::WriteU16LE(head, 0, rec.type);
  (void)ktw::platform::WriteU16LE(head, 2, n);
  if (n) std::memcpy(buffer + kRecordHeaderSize, rec.data.data(), n);
  if (length) *length = n;
  return rec.type;
}

int CKvRepIO::FillReportListInfo(KvReportListEntry* list) {
  if (!m_doc || !m_doc->m_curLibrary) return 1;
  KvLibrary* lib = m_doc->m_curLibrary;
  uint8_t buffer[kRecordHeaderSize + kListRecordMax + 1];
  const uint8_t* data = buffer + kRecordHeaderSize;
  // The report list is a list the library built; its length bounds the walk.
  for (KvReportListEntry* e = list; e; e = e->next) {
    m_doc->SeekRecordChain(lib, e->firstRecord);
    uint16_t length = 0;
    uint16_t type = ReadListRecord(buffer, &length);
    // Allocated before the type is looked at, so an entry with an unreadable header still gets an
    // initialised info. The old info is freed only once the new one exists.
    auto* info = static_cast<KvReportHeaderInfo*>(CKvDoc::MemAlloc(0, sizeof(KvReportHeaderInfo)));
    if (!info) {
      m_doc->m_libError = LIBERR_NO_MEMORY;
      return 1;
    }
    *info = KvReportHeaderInfo{};
    // These are the nine fixed bytes that DecodeHeader reads; the length test also keeps length -
    // 9u below from wrapping.
    if (type != kRecordError && RecordTypeIs(type, REC_HEADER) && length >= 9) {
      info->headerWord = *ktw::platform::ReadU16LE({data, length}, 2);
      std::memcpy(info->bytes4to5, data + 4, 2);
      std::memcpy(info->bytes6to8, data + 6, 3);
      size_t textLen = strnlen(reinterpret_cast<const char*>(data + 9), length - 9u);
      std::memcpy(info->text, data + 9, textLen);
      info->text[textLen] = 0;
    }
    CKvDoc::MemFree(e->headerInfo);
    e->headerInfo = info;
    if (type == kRecordError) continue;

    // The description is expected right behind the header, so no second seek is made. If it is
    // missing or empty, the entry keeps the description it had.
    type = ReadListRecord(buffer, &length);
    if (type == kRecordError || !RecordTypeIs(type, REC_DESCRIPTION) || length == 0) continue;
    size_t textLen = strnlen(reinterpret_cast<const char*>(data), length);
    if (textLen == 0) continue;
    auto* text = static_cast<char*>(CKvDoc::MemAlloc(0, textLen + 1));
    if (!text) {
      m_doc->m_libError = LIBERR_NO_MEMORY;
      return 1;
    }
    std::memcpy(text, data, textLen);
    CKvDoc::MemFree(e->description);
    e->description = text;
  }
  return 0;
}
