// Record framing, text forms and the layouts that differ between the two containers.
#include "doclib/KvRecords.h"

#include <algorithm>
#include <cstring>

#include "platform/bytes.h"
#include "platform/storage.h"

namespace plat = ktw::platform;

namespace {

// One table serves both directions, so each type may stand in one pair only.
constexpr std::pair<uint16_t, uint16_t> kWidePairs[] = {
    {REC_PAGERANGE, REC_PAGERANGE4},   {REC_FILTER, REC_FILTER4},
    {REC_SORTFIELDS, REC_SORTFIELDS4}, {REC_GROUPFIELDS, REC_GROUPFIELDS4},
    {REC_RELATION, REC_RELATION4},     {REC_RELATION_TAG, REC_RELATION4_TAG},
};

// Writer versions from 7.1 on keep the printer's output file length-prefixed in a library.
bool PrefixedOutputFile(uint32_t major, uint32_t minor) {
  return major > 7 || (major == 7 && minor >= 1);
}

}  // namespace

// The whole value is compared, so a type that carries REC_IGNORED_BIT comes back unchanged, as
// does a type that has no wide form.
uint16_t WideRecordType(uint16_t type) {
  for (auto [narrow, wide] : kWidePairs)
    if (type == narrow) return wide;
  return type;
}

uint16_t NarrowRecordType(uint16_t type) {
  for (auto [narrow, wide] : kWidePairs)
    if (type == wide) return narrow;
  return type;
}

// ---- sources ----

bool KvBytesSource::ReadExact(void* out, size_t n) {
  // Reads keep pos_ within the size, so the subtraction cannot wrap, while pos_ + n could. A
  // refused read leaves the position where it was.
  if (n > bytes_.size() - pos_) return false;
  if (n) std::memcpy(out, bytes_.data() + pos_, n);
  pos_ += n;
  return true;
}

// The stream may deliver fewer bytes than asked, so the read is repeated until n bytes are there.
// A failure part way leaves the stream behind the bytes already taken, unlike KvBytesSource.
bool KvStreamSource::ReadExact(void* out, size_t n) {
  size_t done = 0;
  auto* p = static_cast<uint8_t*>(out);
  while (done < n) {
    size_t got = 0;
    if (stream_.Read(std::span<uint8_t>(p + done, n - done), &got) != ktw::platform::STG_OK ||
        got == 0)
      return false;
    done += got;
  }
  return true;
}

// ---- framing ----

KvReadStatus ReadRecordFrom(KvRecordSource& source, uint16_t maxLength, KvRecord& out) {
  uint8_t head[kRecordHeaderSize];
  // The first byte tells an orderly end (no record starts here) from a cut header.
  if (!source.ReadExact(head, 1)) return KvReadStatus::EndOfData;
  if (!source.ReadExact(head + 1, kRecordHeaderSize - 1)) return KvReadStatus::Short;
  // The type comes first, then the data length, both little-endian: 05 00 02 00 is type 5 with two
  // data bytes.
  uint16_t type = *plat::ReadU16LE(head, 0);
  uint16_t length = *plat::ReadU16LE(head, 2);
  // Tested before the data is allocated or read. The source then stands right behind the header,
  // so reading on from there would take data bytes for a header.
  if (length > maxLength) return KvReadStatus::TooLong;
  out.data.resize(length);
  if (length && !source.ReadExact(out.data.data(), length)) return KvReadStatus::Short;
  // A library record keeps the wizard bit as part of its type. The type is stored last, so
  // out.type is set only when the result is Ok.
  if (source.Dialect() == KvDialect::Contents) type &= static_cast<uint16_t>(~REC_WIZARD_BIT);
  out.type = type;
  return KvReadStatus::Ok;
}

// The end record is kept in the list, and complete is set only when it was reached. When
// maxRecords stops the loop, the status is still the Ok of the last record, so the status alone
// does not prove a whole list.
KvRecordList ReadAllRecords(KvRecordSource& source, uint16_t maxLength, size_t maxRecords) {
  KvRecordList list;
  while (list.records.size() < maxRecords) {
    KvRecord rec;
    list.status = ReadRecordFrom(source, maxLength, rec);
    if (list.status != KvReadStatus::Ok) return list;
    bool end = RecordTypeIs(rec.type, REC_END);
    list.records.push_back(std::move(rec));
    if (end) {
      list.complete = true;
      return list;
    }
  }
  return list;
}

std::vector<uint8_t> FrameRecord(uint16_t type, std::span<const uint8_t> data) {
  std::vector<uint8_t> out;
  // The length field has 16 bits, so longer data is cut: of 70000 bytes 65535 are written, and the
  // length still matches what follows it.
  const size_t n = std::min<size_t>(data.size(), 0xFFFF);
  out.reserve(kRecordHeaderSize + n);
  plat::AppendU16LE(out, type);
  plat::AppendU16LE(out, static_cast<uint16_t>(n));
  out.insert(out.end(), data.begin(), data.begin() + static_cast<ptrdiff_t>(n));
  return out;
}

// ---- texts ----

std::optional<std::string> TakeText(std::span<const uint8_t> data, size_t& pos, KvTextForm form) {
  // Each call reads one text and moves pos behind it, so a layout is decoded by calls in record
  // order. A failure leaves pos unchanged. Nul and ToEnd are read alike, and with nothing left
  // they give an empty text, not a failure.
  if (pos > data.size()) return std::nullopt;
  const uint8_t* start = data.data() + pos;
  const size_t left = data.size() - pos;
  if (form == KvTextForm::LengthPrefixed) {
    // The prefix is itself one of the bytes left: 03 61 62 63 passes because 3 is not more than 4
    // - 1, while 03 61 62 is refused.
    if (left < 1 || data[pos] > left - 1) return std::nullopt;
    size_t n = data[pos];
    std::string text(reinterpret_cast<const char*>(start + 1), n);
    pos += 1 + n;
    return text;
  }
  std::string text = plat::ReadNulText(data, pos);
  pos += text.size() < left ? text.size() + 1 : text.size();  // past the NUL when there is one
  return text;
}

void PutText(std::vector<uint8_t>& data, std::string_view text, KvTextForm form) {
  if (form == KvTextForm::LengthPrefixed) {
    // The length has to fit in one byte, so characters past the 255th are dropped.
    text = text.substr(0, 255);
    data.push_back(static_cast<uint8_t>(text.size()));
  }
  data.insert(data.end(), text.begin(), text.end());
  // ToEnd writes neither prefix nor NUL, so such a text must be the last one in its record.
  if (form == KvTextForm::Nul) data.push_back(0);
}

KvTextForm SingleTextForm(uint16_t type, KvDialect dialect) {
  if (dialect == KvDialect::Contents) return KvTextForm::Nul;
  // Without the ignored bit, a marked record gets the same form as an unmarked one of its type.
  type &= static_cast<uint16_t>(~REC_IGNORED_BIT);
  return type == REC_MEMOFILE || type == REC_DATASOURCE2 ? KvTextForm::LengthPrefixed
                                                         : KvTextForm::ToEnd;
}

// ---- layouts ----

std::optional<KvHeaderRecord> DecodeHeader(std::span<const uint8_t> data) {
  // The fixed part is two version bytes, a word at 2 and five bytes from 4; the platform text
  // starts at 9. With exactly nine bytes pos is at the end but not past it, so TakeText still
  // returns a value, an empty one.
  if (data.size() < 9) return std::nullopt;
  KvHeaderRecord h;
  h.major = data[0];
  h.minor = data[1];
  h.word = *plat::ReadU16LE(data, 2);
  std::copy(data.begin() + 4, data.begin() + 9, h.bytes);
  size_t pos = 9;
  h.platform = *TakeText(data, pos, KvTextForm::Nul);
  return h;
}

std::vector<uint8_t> EncodeHeader(const KvHeaderRecord& h) {
  std::vector<uint8_t> d;
  d.reserve(10 + h.platform.size());
  d.push_back(h.major);
  d.push_back(h.minor);
  plat::AppendU16LE(d, h.word);
  for (uint8_t b : h.bytes) d.push_back(b);
  // An empty platform writes no NUL, which gives the nine-byte form that DecodeHeader reads back
  // as empty.
  if (!h.platform.empty()) PutText(d, h.platform, KvTextForm::Nul);
  return d;
}

std::optional<KvPrinterRecord> DecodePrinter(std::span<const uint8_t> data, KvDialect dialect,
                                             uint32_t writerMajor, uint32_t writerMinor) {
  if (data.size() < 4) return std::nullopt;
  KvPrinterRecord r;
  r.copies = data[0];
  r.destination = *plat::ReadU16LE(data, 2);
  // Four bytes are a whole record without an output file. This must come before TakeText, which
  // would refuse a length-prefixed text with no byte left.
  if (data.size() == 4) return r;
  size_t pos = 4;
  // The version matters only for a library, and it must be that of the program that wrote the
  // record; otherwise the length byte is taken for the first character of the name, or the
  // reverse.
  KvTextForm form = dialect == KvDialect::Contents                 ? KvTextForm::Nul
                    : PrefixedOutputFile(writerMajor, writerMinor) ? KvTextForm::LengthPrefixed
                                                                   : KvTextForm::ToEnd;
  auto text = TakeText(data, pos, form);
  if (!text) return std::nullopt;
  r.outputFile = std::move(*text);
  return r;
}

std::vector<uint8_t> EncodePrinter(const KvPrinterRecord& r, KvDialect dialect,
                                   uint32_t writerMajor, uint32_t writerMinor) {
  std::vector<uint8_t> d = {r.copies, 0};
  plat::AppendU16LE(d, r.destination);
  // A library record ends after four bytes when there is no output file, while a Contents record
  // still gets the NUL and has five.
  if (r.outputFile.empty() && dialect == KvDialect::Library) return d;
  KvTextForm form = dialect == KvDialect::Contents                 ? KvTextForm::Nul
                    : PrefixedOutputFile(writerMajor, writerMinor) ? KvTextForm::LengthPrefixed
                                                                   : KvTextForm::ToEnd;
  PutText(d, r.outputFile, form);
  return d;
}

std::optional<KvPrinterPortRecord> DecodePrinterPort(std::span<const uint8_t> data,
                                                     KvDialect dialect) {
  KvPrinterPortRecord r;
  size_t pos = 0;
  // A library holds printer and second with length prefixes and the port as the rest of the
  // record. Contents holds only printer and port, each ended by a NUL, so second stays empty.
  KvTextForm first = dialect == KvDialect::Library ? KvTextForm::LengthPrefixed : KvTextForm::Nul;
  auto printer = TakeText(data, pos, first);
  if (!printer) return std::nullopt;
  r.printer = std::move(*printer);
  if (dialect == KvDialect::Library) {
    auto second = TakeText(data, pos, KvTextForm::LengthPrefixed);
    if (!second) return std::nullopt;
    r.second = std::move(*second);
  }
  auto port =
      TakeText(data, pos, dialect == KvDialect::Library ? KvTextForm::ToEnd : KvTextForm::Nul);
  if (!port) return std::nullopt;
  r.port = std::move(*port);
  return r;
}

std::vector<uint8_t> EncodePrinterPort(const KvPrinterPortRecord& r, KvDialect dialect) {
  std::vector<uint8_t> d;
  if (dialect == KvDialect::Library) {
    PutText(d, r.printer, KvTextForm::LengthPrefixed);
    PutText(d, r.second, KvTextForm::LengthPrefixed);
    PutText(d, r.port, KvTextForm::ToEnd);
  } else {
    PutText(d, r.printer, KvTextForm::Nul);
    PutText(d, r.port, KvTextForm::Nul);
  }
  return d;
}

size_t RelationFixedSize(uint16_t type) {
  type &= static_cast<uint16_t>(~REC_IGNORED_BIT);
  return type == REC_RELATION4 || type == REC_RELATION4_TAG ? 7 : 5;
}

bool RelationHasTag(uint16_t type) {
  type &= static_cast<uint16_t>(~REC_IGNORED_BIT);
  return type == REC_RELATION_TAG || type == REC_RELATION4_TAG;
}

std::optional<KvRelationRecord> DecodeRelation(uint16_t type, std::span<const uint8_t> data,
                                               KvDialect dialect) {
  const size_t fixed = RelationFixedSize(type);
  if (data.size() < fixed) return std::nullopt;
  KvRelationRecord r;
  r.fixed.assign(data.begin(), data.begin() + static_cast<ptrdiff_t>(fixed));
  size_t pos = fixed;
  const KvTextForm form =
      dialect == KvDialect::Library ? KvTextForm::LengthPrefixed : KvTextForm::Nul;
  // The array has the order of the texts in the record, with the tag last so that a type without
  // one can stop before it. EncodeRelation must write the same order.
  std::string* texts[] = {&r.linkField, &r.relatedFile, &r.indexFile, &r.tag};
  for (int i = 0; i < 4; ++i) {
    if (i == 3 && !RelationHasTag(type)) break;
    auto t = TakeText(data, pos, form);
    if (!t) return std::nullopt;
    *texts[i] = std::move(*t);
  }
  auto alias =
      TakeText(data, pos, dialect == KvDialect::Library ? KvTextForm::ToEnd : KvTextForm::Nul);
  if (!alias) return std::nullopt;
  r.alias = std::move(*alias);
  return r;
}

std::vector<uint8_t> EncodeRelation(uint16_t type, const KvRelationRecord& r, KvDialect dialect) {
  std::vector<uint8_t> d = r.fixed;
  // Only the length is adjusted: missing bytes become zero and surplus ones are cut. Nothing is
  // converted, so r.fixed must already have the layout of the given type.
  d.resize(RelationFixedSize(type), 0);
  const KvTextForm form =
      dialect == KvDialect::Library ? KvTextForm::LengthPrefixed : KvTextForm::Nul;
  PutText(d, r.linkField, form);
  PutText(d, r.relatedFile, form);
  PutText(d, r.indexFile, form);
  if (RelationHasTag(type)) PutText(d, r.tag, form);
  PutText(d, r.alias, dialect == KvDialect::Library ? KvTextForm::ToEnd : KvTextForm::Nul);
  return d;
}

std::optional<std::string> DecodeExportFile(std::span<const uint8_t> data) {
  if (data.size() < 3) return std::nullopt;
  // The text follows three bytes that are not looked at. The Nul form also reads the unterminated
  // name of a library record, because it stops at the end of the data.
  size_t pos = 3;
  return TakeText(data, pos, KvTextForm::Nul);
}

std::vector<uint8_t> EncodeExportFile(std::string_view name, KvDialect dialect) {
  std::vector<uint8_t> d(3, 0);
  PutText(d, name, dialect == KvDialect::Contents ? KvTextForm::Nul : KvTextForm::ToEnd);
  return d;
}

std::optional<KvSortLevel> DecodeSortLevel(std::span<const uint8_t> data, bool wideIds) {
  // A level byte, an id of four or two bytes and a direction byte make 6 or 4, so the direction is
  // at need - 1.
  const size_t need = wideIds ? 6 : 4;
  if (data.size() < need) return std::nullopt;
  KvSortLevel s;
  s.level = data[0];
  s.fieldId = wideIds ? *plat::ReadU32LE(data, 1) : *plat::ReadU16LE(data, 1);
  s.ascending = data[need - 1] != 0;
  return s;
}

std::vector<uint8_t> EncodeSortLevel(const KvSortLevel& s, bool wideIds) {
  std::vector<uint8_t> d = {s.level};
  // A narrow id keeps its low 16 bits, so 0x12345 would be written as 0x2345; ids above 0xFFFF
  // need wideIds.
  if (wideIds)
    plat::AppendU32LE(d, s.fieldId);
  else
    plat::AppendU16LE(d, static_cast<uint16_t>(s.fieldId));
  d.push_back(s.ascending ? 1 : 0);
  return d;
}

std::optional<KvPageRange> DecodePageRange(uint16_t type, std::span<const uint8_t> data) {
  const bool wide = RecordTypeIs(type, REC_PAGERANGE4);
  if (data.size() < (wide ? 8u : 4u)) return std::nullopt;
  if (wide) return KvPageRange{*plat::ReadU32LE(data, 0), *plat::ReadU32LE(data, 4)};
  return KvPageRange{*plat::ReadU16LE(data, 0), *plat::ReadU16LE(data, 2)};
}

std::vector<uint8_t> EncodePageRange(uint16_t type, const KvPageRange& r) {
  std::vector<uint8_t> d;
  if (RecordTypeIs(type, REC_PAGERANGE4)) {
    plat::AppendU32LE(d, r.first);
    plat::AppendU32LE(d, r.last);
  } else {
    // The narrow form holds 16 bits for each page: 70000 would be written as 4464.
    plat::AppendU16LE(d, static_cast<uint16_t>(r.first));
    plat::AppendU16LE(d, static_cast<uint16_t>(r.last));
  }
  return d;
}
