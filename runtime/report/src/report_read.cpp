// The record reader of an open report: a library chain or a "Contents" stream, read record by
// record, and FindReportRecord, which every extraction member reads through.
#include <algorithm>

#include "doclib/KvDoc.h"
#include "platform/storage.h"
#include "runtime/core/strings.h"
#include "runtime/report/report_read.h"

namespace ktw::rt {

// Takes charge of the open library, which Close() gives back. The document must point at this
// library and not at a storage or stream, so both m_repIO pointers are cleared before the first
// seek.
ReportReader::ReportReader(CReportHandle& handle, KvLibrary* library, uint32_t firstRecord)
    : handle_(handle), library_(library), firstRecord_(firstRecord) {
  if (CKvDoc* doc = handle_.document()) {
    doc->m_curLibrary = library;
    if (doc->m_repIO) {
      doc->m_repIO->m_storage = nullptr;
      doc->m_repIO->m_stream = nullptr;
    }
  }
  // A report cannot be longer than the file it lies in.
  readLimit_ = library ? uint64_t{library->blockCount} * KV_LIB_BLOCK_SIZE + 4 : UINT64_MAX;
  Restart();
}

// The reader owns storage and stream; m_repIO only borrows the raw pointers, and Close() must
// clear them before the objects go.
ReportReader::ReportReader(CReportHandle& handle,
                           std::unique_ptr<ktw::platform::CompoundFile> storage,
                           std::unique_ptr<ktw::platform::CompoundStream> stream)
    : handle_(handle), storage_(std::move(storage)), stream_(std::move(stream)) {
  if (CKvDoc* doc = handle_.document(); doc && doc->m_repIO) {
    doc->m_repIO->m_storage = storage_.get();
    doc->m_repIO->m_stream = stream_.get();
  }
  readLimit_ = UINT64_MAX;
  Restart();
}

ReportReader::~ReportReader() { Close(); }

// Each pointer is reset once released, so the destructor may follow an explicit Close().
void ReportReader::Close() {
  CKvDoc* doc = handle_.document();
  if (stream_ || storage_) {
    if (doc && doc->m_repIO) {
      doc->m_repIO->m_stream = nullptr;
      doc->m_repIO->m_storage = nullptr;
    }
    // The stream goes before the storage that holds it.
    stream_.reset();
    storage_.reset();
  }
  // The document closes its own libraries; the direct delete is for a handle that has no document.
  if (library_) {
    if (doc) {
      doc->CloseLibrary(library_);
    } else {
      delete library_;
    }
    library_ = nullptr;
  }
}

Failure ReportReader::ReadFailure() {
  return Fail(ErrorLetter::kLibrary, IDS_ERROR_READING_RECORD);
}

// The byte count starts again with each pass, since readLimit_ bounds one pass and not the
// reader's whole life.
bool ReportReader::Restart() {
  readSinceRestart_ = 0;
  if (library_) {
    CKvDoc* doc = handle_.document();
    if (!doc) return false;
    doc->m_curLibrary = library_;
    doc->SeekRecordChain(library_, firstRecord_);
    return true;
  }
  if (stream_) return stream_->Seek(0, ktw::platform::CompoundStream::Origin::Begin) == 0;
  return false;
}

// Short is the starting status, so a reader with neither library nor stream fails here.
bool ReportReader::ReadReportRecord(KvRecord& out) {
  KvReadStatus status = KvReadStatus::Short;
  if (library_) {
    CKvDoc* doc = handle_.document();
    // A damaged chain can lead back to an earlier record. Every record read adds to the count, so
    // such a loop ends at the limit.
    if (!doc || readSinceRestart_ >= readLimit_) return false;
    KvChainSource source(*doc, *library_);
    status = ReadRecordFrom(source, 0xFFFF, out);
  } else if (stream_) {
    KvStreamSource source(*stream_);
    status = ReadRecordFrom(source, 0xFFFF, out);
  }
  if (status != KvReadStatus::Ok) return false;
  readSinceRestart_ += kRecordHeaderSize + out.data.size();
  return true;
}

uint16_t ReportReader::FindReportRecord(std::initializer_list<uint16_t> wanted, bool restart,
                                        std::vector<uint8_t>& out) {
  out.clear();
  if (!library_ && !stream_) return kRecordFailed;
  KvRecord rec;
  // The header must come first. It is handed out only when REC_HEADER leads the wanted list;
  // otherwise it is checked and passed over.
  if (restart) {
    if (!Restart()) return kRecordFailed;
    if (!ReadReportRecord(rec)) return kRecordFailed;
    if (!RecordTypeIs(rec.type, REC_HEADER)) return kRecordFailed;
    if (wanted.size() && *wanted.begin() == REC_HEADER) {
      out = std::move(rec.data);
      return REC_HEADER;
    }
  }
  for (;;) {
    if (!ReadReportRecord(rec)) return kRecordFailed;
    // A record marked with the ignored bit is still matched by its plain type.
    const uint16_t type = rec.type & static_cast<uint16_t>(~REC_IGNORED_BIT);
    if (type == 0 || type == REC_END) return kRecordEnd;
    if (std::find(wanted.begin(), wanted.end(), type) != wanted.end()) {
      out = std::move(rec.data);
      return type;
    }
  }
}

// Pass first as true to search from the header; later calls go on behind the last record found.
Result<ReadResult> ReportReader::NextOf(std::initializer_list<uint16_t> wanted, bool first,
                                        std::vector<uint8_t>& data, uint16_t& type) {
  type = FindReportRecord(wanted, first, data);
  if (type == kRecordFailed) return ReadFailure();
  if (type == kRecordEnd) return ReadResult::End;
  return ReadResult::Found;
}

}  // namespace ktw::rt
