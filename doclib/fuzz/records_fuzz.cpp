// Reads every record of arbitrary bytes as a "Contents" stream (and as a library chain) and
// decodes each one with the layout its type has.
#include <cstdint>

#include "doclib/KvRecords.h"

namespace {
void DecodeAll(const KvRecordList& list, KvDialect dialect) {
  uint32_t major = 0, minor = 0;
  for (const KvRecord& r : list.records) {
    // Only bit 0x8000 is dropped. A library record of type 0x4011 keeps bit 0x4000 and takes the
    // default case, while the Contents pass, whose reader clears that bit, decodes it as printer
    // record 17.
    const uint16_t type = r.type & 0x7FFF;
    switch (type) {
      case REC_HEADER:
        if (auto h = DecodeHeader(r.data)) {
          major = h->major;
          minor = h->minor;
        }
        break;
      case REC_PRINTER:
        // The output file's form in a library depends on the writer version, so the last header
        // decoded before this record counts, or 0.0 without one.
        DecodePrinter(r.data, dialect, major, minor);
        break;
      case REC_PRINTERPORT:
        DecodePrinterPort(r.data, dialect);
        break;
      case REC_RELATION:
      case REC_RELATION_TAG:
      case REC_RELATION4:
      case REC_RELATION4_TAG:
        DecodeRelation(type, r.data, dialect);
        break;
      case REC_SORTFIELDS:
      case REC_GROUPFIELDS:
        DecodeSortLevel(r.data, false);
        break;
      case REC_SORTFIELDS4:
      case REC_GROUPFIELDS4:
        DecodeSortLevel(r.data, true);
        break;
      case REC_EXPORTFILE:
        DecodeExportFile(r.data);
        break;
      case REC_PAGERANGE:
      case REC_PAGERANGE4:
        DecodePageRange(type, r.data);
        break;
      default: {
        size_t pos = 0;
        TakeText(r.data, pos, SingleTextForm(type, dialect));
      }
    }
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  for (KvDialect d : {KvDialect::Contents, KvDialect::Library}) {
    // Reading uses up a source, so each dialect starts again on a new one.
    KvBytesSource src(bytes, d);
    DecodeAll(ReadAllRecords(src), d);
  }
  KvBytesSource limited(bytes);
  // A length of 701 is refused here before its data is read, though the passes above accept it.
  ReadAllRecords(limited, kListRecordMax);
  return 0;
}
