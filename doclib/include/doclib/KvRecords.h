// Report records: the framing (u16 type, u16 length, data), the record-type vocabulary, and
// the two containers that hold a report's records: a record chain of a report library and the
// "Contents" stream of a report compound file. The containers differ in how texts are kept
// (the two dialects) and in whether bit 0x4000 of a type survives reading.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CKvDoc;
struct KvLibrary;
namespace ktw::platform {
class CompoundStream;
}

// ---- record types ----
enum : uint16_t {
  REC_HEADER = 1,
  REC_END = 2,
  REC_INDEXREG = 3,     // index registration
  REC_MASTERALIAS = 4,  // the master table's alias
  REC_CALCEXPR = 6,     // calculated-field expressions: 6, 109, 124
  REC_FIELD = 7,        // field definitions: 7, 61, 110, 62, 9, 113, 122, 125
  REC_RELATION = 8,     // relations: 8 and 46 (with tag), 111 and 112 (32-bit forms)
  REC_FIELD9 = 9,
  REC_SORTFIELDS = 11,
  REC_GROUPFIELDS = 12,
  REC_PAGERANGE = 13,
  REC_PRINTER = 17,
  REC_FILTER = 18,
  REC_RECNOSCOPE = 26,  // record-number scopes: 26, 27
  REC_RECNOSCOPE2 = 27,
  REC_MASTERTABLE = 30,  // master table or file name: 30, 52
  REC_RELATION_TAG = 46,
  REC_MASTERTABLE2 = 52,
  REC_MEMOFILE = 59,
  REC_FIELD61 = 61,
  REC_FIELDATTR = 62,  // adds an attribute to the field just before it
  REC_PAGERANGE4 = 63,
  REC_FIFPATH = 64,
  REC_PRINTERPORT = 75,  // printer name and port
  REC_REPLACE = 86,
  REC_EXPORTFILE = 89,  // 3 bytes, then the export output-file name
  REC_DATASOURCE = 91,
  REC_PAPERNAME = 93,
  REC_DESCRIPTION = 98,
  REC_DATABASE = 104,
  REC_TABLEMARKER = 105,
  REC_OEMTEXT = 106,
  REC_DATASOURCE2 = 107,
  REC_CALCEXPR4 = 109,
  REC_FIELD110 = 110,
  REC_RELATION4 = 111,
  REC_RELATION4_TAG = 112,
  REC_FIELD113 = 113,
  REC_FIELD122 = 122,
  REC_CALCEXPR124 = 124,
  REC_FIELD125 = 125,
  REC_GROUPFIELDS4 = 132,
  REC_SORTFIELDS4 = 133,
  REC_FILTER4 = 136,
  REC_CONNECTSTRING = 138,
  REC_DRIVER = 139,
  REC_DBCPATH = 143,
  REC_DBCTABLE = 144,
};

// Bit 0x4000: a record the conversion wizard added. Readers of the "Contents" stream clear it,
// readers of library chains keep it (so such a record does not match its plain type there).
inline constexpr uint16_t REC_WIZARD_BIT = 0x4000;
// Bit 0x8000 is ignored when a reader compares types.
inline constexpr uint16_t REC_IGNORED_BIT = 0x8000;
inline constexpr size_t kRecordHeaderSize = 4;
// The longest record data ReadListRecord accepts.
inline constexpr uint16_t kListRecordMax = 700;
// ReadListRecord's (and ReadRecordFrom's) failure value.
inline constexpr uint16_t kRecordError = 0xFFFF;

// True when a record's type is `wanted`, bit 0x8000 left out of the comparison.
constexpr bool RecordTypeIs(uint16_t type, uint16_t wanted) {
  return (type & ~REC_IGNORED_BIT) == (wanted & ~REC_IGNORED_BIT);
}

// The 32-bit form of a record type that has a 16-bit form (13, 18, 11, 12, 8, 46), the type
// itself otherwise; and back.
uint16_t WideRecordType(uint16_t type);
uint16_t NarrowRecordType(uint16_t type);

// ---- containers and dialects ----

// Where a report's records lie: a library chain (texts length-prefixed or running to the
// record's end, 16-bit field ids) or the "Contents" stream of a report compound file (texts
// NUL-terminated with the terminator counted, 32-bit field ids).
enum class KvDialect { Library, Contents };

struct KvRecord {
  uint16_t type = 0;
  std::vector<uint8_t> data;
};

// A source of record bytes: reads exactly n bytes or fails.
class KvRecordSource {
 public:
  virtual ~KvRecordSource() = default;
  virtual bool ReadExact(void* out, size_t n) = 0;
  virtual KvDialect Dialect() const = 0;
};

// Bytes in memory, read as a "Contents" stream.
class KvBytesSource : public KvRecordSource {
 public:
  explicit KvBytesSource(std::span<const uint8_t> bytes, KvDialect dialect = KvDialect::Contents)
      : bytes_(bytes), dialect_(dialect) {}
  bool ReadExact(void* out, size_t n) override;
  KvDialect Dialect() const override { return dialect_; }
  size_t Position() const { return pos_; }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
  KvDialect dialect_;
};

// An open "Contents" stream, read from its current position.
class KvStreamSource : public KvRecordSource {
 public:
  explicit KvStreamSource(ktw::platform::CompoundStream& stream) : stream_(stream) {}
  bool ReadExact(void* out, size_t n) override;
  KvDialect Dialect() const override { return KvDialect::Contents; }

 private:
  ktw::platform::CompoundStream& stream_;
};

// A library chain, read at the control block's chain position through the document.
class KvChainSource : public KvRecordSource {
 public:
  KvChainSource(CKvDoc& doc, KvLibrary& library) : doc_(doc), library_(library) {}
  bool ReadExact(void* out, size_t n) override;
  KvDialect Dialect() const override { return KvDialect::Library; }

 private:
  CKvDoc& doc_;
  KvLibrary& library_;
};

enum class KvReadStatus {
  Ok,
  EndOfData,  // no byte left where a record would start
  Short,      // the data ended inside a record
  TooLong,    // a length above the limit
};

// Reads one record. The type's bit 0x4000 is cleared for the "Contents" dialect and kept for
// a library. A length above maxLength is refused before any data is read.
KvReadStatus ReadRecordFrom(KvRecordSource& source, uint16_t maxLength, KvRecord& out);

// Every record up to and including the end record (type 2). Reading stops at the end record,
// whatever follows it; complete is false when the data ended or failed before it.
struct KvRecordList {
  std::vector<KvRecord> records;
  bool complete = false;
  KvReadStatus status = KvReadStatus::Ok;  // why reading stopped early
};
KvRecordList ReadAllRecords(KvRecordSource& source, uint16_t maxLength = 0xFFFF,
                            size_t maxRecords = 1u << 20);

// The framing of one record, in either dialect (the bytes do not differ).
std::vector<uint8_t> FrameRecord(uint16_t type, std::span<const uint8_t> data);

// ---- texts ----

// How one text is kept inside a record.
enum class KvTextForm {
  Nul,             // the bytes, then a NUL (a missing NUL: the text runs to the end)
  LengthPrefixed,  // a u8 length, then the bytes
  ToEnd,           // the bytes up to the record's end (or a NUL before it)
};

// Reads a text at pos, moving pos past it (past its NUL or its length). nullopt when a
// length-prefixed text runs past the data, or pos lies beyond it.
std::optional<std::string> TakeText(std::span<const uint8_t> data, size_t& pos, KvTextForm form);
// Appends a text in the given form; a length-prefixed text is cut to 255 bytes.
void PutText(std::vector<uint8_t>& data, std::string_view text, KvTextForm form);

// The form of the one text of a single-text record type in a dialect: NUL-terminated in the
// "Contents" stream; in a library length-prefixed for 59 and 107, else running to the end.
KvTextForm SingleTextForm(uint16_t type, KvDialect dialect);

// ---- layouts that differ between the dialects ----

// Header record (1): writer version, the u16 at [2] and bytes [4..8] kept by the report list,
// and the platform text from [9].
struct KvHeaderRecord {
  uint8_t major = 0, minor = 0;
  uint16_t word = 0;
  uint8_t bytes[5] = {};
  std::string platform;
};
std::optional<KvHeaderRecord> DecodeHeader(std::span<const uint8_t> data);
std::vector<uint8_t> EncodeHeader(const KvHeaderRecord& header);

// Printer record (17): copies, destination word (0 "P", 1 "D", 2 none) and output file. In a
// library the output file is length-prefixed from writer version 7.1 on and runs to the end
// before it; a record of 4 bytes has none.
struct KvPrinterRecord {
  uint8_t copies = 0;
  uint16_t destination = 0;
  std::string outputFile;
};
std::optional<KvPrinterRecord> DecodePrinter(std::span<const uint8_t> data, KvDialect dialect,
                                             uint32_t writerMajor, uint32_t writerMinor);
std::vector<uint8_t> EncodePrinter(const KvPrinterRecord& rec, KvDialect dialect,
                                   uint32_t writerMajor, uint32_t writerMinor);

// Printer name and port (75). A library holds the name and a second text length-prefixed and
// the port running to the end; the "Contents" stream the name and the port NUL-terminated.
struct KvPrinterPortRecord {
  std::string printer;
  std::string second;  // library only
  std::string port;
};
std::optional<KvPrinterPortRecord> DecodePrinterPort(std::span<const uint8_t> data,
                                                     KvDialect dialect);
std::vector<uint8_t> EncodePrinterPort(const KvPrinterPortRecord& rec, KvDialect dialect);

// Relation (8, 46, 111, 112): fixed bytes (5 for 8 and 46, 7 for 111 and 112, the relation id
// first), then linking field, related file, index file ("\xFF": on record number), tag (46 and
// 112 only) and alias. In a library all texts but the alias are length-prefixed and the alias
// runs to the end; in the "Contents" stream all are NUL-terminated.
struct KvRelationRecord {
  std::vector<uint8_t> fixed;
  std::string linkField, relatedFile, indexFile, tag, alias;
  uint8_t id() const { return fixed.empty() ? 0 : fixed[0]; }
};
size_t RelationFixedSize(uint16_t type);
bool RelationHasTag(uint16_t type);
std::optional<KvRelationRecord> DecodeRelation(uint16_t type, std::span<const uint8_t> data,
                                               KvDialect dialect);
std::vector<uint8_t> EncodeRelation(uint16_t type, const KvRelationRecord& rec, KvDialect dialect);

// Export output file (89): 3 bytes, then the file name (NUL-terminated in the "Contents"
// stream, running to the end in a library). nullopt for a record shorter than 3 bytes.
std::optional<std::string> DecodeExportFile(std::span<const uint8_t> data);
std::vector<uint8_t> EncodeExportFile(std::string_view name, KvDialect dialect);

// Sort and group levels (11/133, 12/132): u8 level, the field id (2 bytes in a library, 4 in a
// report compound file), the direction byte (non-zero ascending).
struct KvSortLevel {
  uint8_t level = 0;
  uint32_t fieldId = 0;
  bool ascending = true;
};
std::optional<KvSortLevel> DecodeSortLevel(std::span<const uint8_t> data, bool wideIds);
std::vector<uint8_t> EncodeSortLevel(const KvSortLevel& level, bool wideIds);

// Page range: 13 two u16, 63 two u32.
struct KvPageRange {
  uint32_t first = 0, last = 0;
};
std::optional<KvPageRange> DecodePageRange(uint16_t type, std::span<const uint8_t> data);
std::vector<uint8_t> EncodePageRange(uint16_t type, const KvPageRange& range);

// ---- report compound files ----

class CKvRepIO;

// 1 when the file named by the system path is a structured-storage file, 0 otherwise (also
// for a null or empty path and a missing file).
int IsCompoundFile(const char* path);

// Opens a report compound file for reading into the record reader: the file read-only and
// share-exclusive, its "Contents" stream read-only (reading never needs more). On success the
// reader's storage and stream are set (and owned until CloseReportCompoundFile); otherwise
// they stay null and the storage status is returned (a missing "Contents" stream gives
// STG_E_FILENOTFOUND). A reader that holds a file already has it closed first.
uint32_t OpenReportCompoundFile(CKvRepIO& reader, const char* path);
// Closes what OpenReportCompoundFile opened; nothing when nothing is open.
void CloseReportCompoundFile(CKvRepIO& reader);
