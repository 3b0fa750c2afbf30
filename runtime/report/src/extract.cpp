// What a handle takes from its open report: header, aliases, field definitions, the filled
// defaults of the key table, and the sort, group, relation, user-parameter and replace lists.
// Every offset and length comes from the report file and is checked against the bytes read.
// Divisions: decoders of one record each (field definitions, aliases, relations, user
// parameters); the ReportReader members that walk the report (header, data source, aliases
// and fields, key defaults, sort, group, relation and user-parameter lists, replace text).
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "doclib/KvDoc.h"
#include "platform/bytes.h"
#include "platform/text.h"
#include "runtime/core/strings.h"
#include "runtime/core/text_widths.h"
#include "runtime/report/report_read.h"

namespace ktw::rt {

namespace {

using Bytes = std::span<const uint8_t>;

// The record fields, widened as the decoding works with them.
std::optional<uint32_t> U8(Bytes d, size_t at) { return platform::ReadU8(d, at); }
// These return an empty optional when the bytes asked for don't lie inside d, so a decoder can
// read several fields first and test them together before using one.
std::optional<uint32_t> U16(Bytes d, size_t at) { return platform::ReadU16LE(d, at); }
std::optional<int32_t> I16(Bytes d, size_t at) { return platform::ReadI16LE(d, at); }
std::optional<uint32_t> U32(Bytes d, size_t at) { return platform::ReadU32LE(d, at); }

// A NUL-terminated text at pos (running to the end when it has no NUL).
std::optional<std::string> NulText(Bytes d, size_t pos) {
  // pos may equal d.size(), which is where the text before it can end; a position beyond that
  // means the record is too short for its layout.
  if (pos > d.size()) return std::nullopt;
  return TakeText(d, pos, KvTextForm::Nul);
}
// count bytes from pos, up to a NUL among them.
std::optional<std::string> CountedText(Bytes d, size_t pos, size_t count) {
  // Comparing the bytes left with count, after pos is known to be in range, avoids forming pos +
  // count, which could wrap around.
  if (pos > d.size() || d.size() - pos < count) return std::nullopt;
  std::string text(reinterpret_cast<const char*>(d.data() + pos), count);
  // Without a NUL, find gives npos and substr keeps the whole text.
  return text.substr(0, text.find('\0'));
}

// Shortens by bytes, not characters; text already within max comes back unchanged.
std::string Cut(std::string text, size_t max) {
  if (text.size() > max) text.resize(max);
  return text;
}

// Field ids and attribute words of the 16-bit layouts: the signed attribute word widens.
uint32_t Widen(int32_t v) { return static_cast<uint32_t>(v); }

}  // namespace

// Decodes one record into a field entry, or nothing when a part it needs lies outside the data.
// The three case groups differ in the width of id and attributes and in where the name starts. A
// negative aliasNumber in the result is not an alias yet: it is minus the id of another field and
// has to go through ResolveFieldAliases once the whole list is read.
std::optional<FieldEntry> DecodeFieldDefinition(uint16_t type, Bytes d, uint32_t relationCounter) {
  FieldEntry f;
  std::optional<std::string> name;
  // The ignored bit is cleared before the type is compared, so a record decodes the same with or
  // without it.
  type &= static_cast<uint16_t>(~REC_IGNORED_BIT);
  // Reads the id and kind shared by the first two groups. The kind follows the attributes, so it
  // is at 4 after a 16-bit attribute word and at 6 after a 32-bit one.
  auto narrow = [&](size_t kindAt) -> bool {
    auto id = U16(d, 0);
    auto kind = U8(d, kindAt);
    if (!id || !kind) return false;
    f.fieldId = *id;
    f.kind = static_cast<uint8_t>(*kind);
    return true;
  };
  switch (type) {
    case REC_FIELD9:
    case REC_FIELD:
    case REC_FIELD61:
    case REC_CALCEXPR: {
      auto attr = I16(d, 2);
      if (!attr || !narrow(4)) return std::nullopt;
      // The sign is carried into the upper half: a stored 0x8001 becomes 0xFFFF8001, not
      // 0x00008001.
      f.attributes = Widen(*attr);
      if (type == REC_FIELD9) {
        // This record holds no alias number of its own; the field belongs to the relation counted
        // last before it, or to 0 when none came first.
        f.aliasNumber = static_cast<int32_t>(relationCounter);
        name = NulText(d, 13);
      } else if (type == REC_CALCEXPR) {
        auto alias = U8(d, 13);
        auto len = U8(d, 14);
        if (!alias || !len) return std::nullopt;
        f.aliasNumber = static_cast<int32_t>(*alias);
        // The name is counted here, since the expression follows it directly; ExpressionOffset
        // uses the same length byte at 14 to step over it.
        name = CountedText(d, 15, *len);
      } else {
        auto ref = I16(d, 13);
        if (!ref) return std::nullopt;
        // A stored reference to field 12 becomes -12 and is resolved later. A stored negative
        // number turns positive and stands as the alias number at once. The value was widened to
        // 32 bits, so negating -32768 doesn't overflow.
        f.aliasNumber = -*ref;
        name = NulText(d, type == REC_FIELD ? 17 : 18);
      }
      break;
    }
    case REC_FIELD113:
    case REC_CALCEXPR4:
    case REC_FIELD110: {
      auto attr = U32(d, 2);
      if (!attr || !narrow(6)) return std::nullopt;
      f.attributes = *attr;
      if (type == REC_FIELD113) {
        f.aliasNumber = static_cast<int32_t>(relationCounter);
        name = NulText(d, 15);
      } else if (type == REC_CALCEXPR4) {
        auto alias = U8(d, 15);
        auto len = U8(d, 16);
        if (!alias || !len) return std::nullopt;
        f.aliasNumber = static_cast<int32_t>(*alias);
        name = CountedText(d, 17, *len);
      } else {
        auto ref = I16(d, 15);
        if (!ref) return std::nullopt;
        f.aliasNumber = -*ref;
        name = NulText(d, 20);
      }
      break;
    }
    case REC_FIELD122:
    case REC_CALCEXPR124:
    case REC_FIELD125: {
      // Offsets in this group are relative. The first word gives the start o of the fixed block,
      // and the word at o gives the distance q from there to the variable part. With o = 4 and q =
      // 40, the id is read at 6, the attributes at 10, the kind at 34, and the variable part
      // starts at 44.
      auto o = U16(d, 0);
      if (!o) return std::nullopt;
      auto q = U16(d, *o);
      auto id = U32(d, *o + 2);
      auto attr = U32(d, *o + 6);
      auto extra = U32(d, *o + 10);
      auto kind = U8(d, *o + 30);
      if (!q || !id || !attr || !extra || !kind) return std::nullopt;
      // Two 16-bit values are added as size_t, so the sum can't wrap. It may still lie past the
      // data, which the reads that follow check.
      const size_t at = size_t{*o} + *q;
      f.fieldId = *id;
      f.attributes = *attr;
      f.kind = static_cast<uint8_t>(*kind);
      if (type == REC_FIELD122) {
        f.aliasNumber = static_cast<int32_t>(relationCounter);
        f.extraAttributes = *extra;
        name = NulText(d, at);
      } else if (type == REC_CALCEXPR124) {
        auto alias = U8(d, at);
        if (!alias) return std::nullopt;
        f.aliasNumber = static_cast<int32_t>(*alias);
        f.extraAttributes = *extra;
        name = NulText(d, at + 1);
      } else {
        auto ref = I16(d, at);
        if (!ref) return std::nullopt;
        f.aliasNumber = -*ref;
        // Two NUL-terminated texts start 11 bytes into the variable part. The first is read just
        // to move pos past it; the second is the field name.
        size_t pos = at + 11;
        if (pos > d.size()) return std::nullopt;
        TakeText(d, pos, KvTextForm::Nul);
        name = NulText(d, pos);
      }
      break;
    }
    default:
      return std::nullopt;
  }
  if (!name) return std::nullopt;
  f.name = Cut(std::move(*name), kFieldNameMax);
  return f;
}

// Picks the place of the attribute word by record length. In an OEM report a record of up to 7
// bytes has it at 2 and a longer one at 7; otherwise the limit and the offset are both 9. An OEM
// record of 8 bytes is too long for the first form and one byte short for the second, so it gives
// nothing.
std::optional<uint32_t> DecodeFieldAttribute(Bytes d, bool oemReport) {
  const size_t shortLimit = oemReport ? 7 : 9;
  auto v = d.size() <= shortLimit ? I16(d, 2) : I16(d, shortLimit);
  if (!v) return std::nullopt;
  return Widen(*v);
}

// Replaces negative alias numbers by the alias of the field they refer to, following chains by
// repeated passes. Take field 12 with -11, field 11 with -10 and field 10 with alias 3, in that
// order: the first pass turns 12 into -10 and 11 into 3, the second turns 12 into 3. On return no
// alias number is negative.
void ResolveFieldAliases(std::vector<FieldEntry>& fields) {
  // Each pass settles at least one link of every chain, so a chain of n fields needs at most n
  // passes; anything negative after that belongs to a cycle.
  for (size_t pass = 0; pass < fields.size(); ++pass) {
    bool metNegative = false;
    for (FieldEntry& f : fields) {
      if (f.aliasNumber >= 0) continue;
      metNegative = true;
      // Negated in 64 bits, because the lowest 32-bit value has no positive counterpart in 32
      // bits.
      const uint32_t id = static_cast<uint32_t>(-static_cast<int64_t>(f.aliasNumber));
      // When several fields share an id, the first in the list is the one followed.
      auto it = std::find_if(fields.begin(), fields.end(),
                             [&](const FieldEntry& g) { return g.fieldId == id; });
      if (it == fields.end()) {
        // A reference to a field that isn't in the list falls back to alias 0.
        f.aliasNumber = 0;
      } else if (&*it != &f) {
        // The target's value may itself be negative, which moves this field one link along for the
        // next pass. A 255 is passed on as 254, so fields that refer to such a field stay distinct
        // from it. A field that refers to itself is left alone here and becomes 0 at the end.
        f.aliasNumber = it->aliasNumber == 255 ? 254 : it->aliasNumber;
      }
    }
    if (!metNegative) return;
  }
  // What is still negative refers to itself or lies on a cycle, so it has no alias to inherit.
  for (FieldEntry& f : fields)
    if (f.aliasNumber < 0) f.aliasNumber = 0;
}

// Builds "alias=file,index,tag" with each part cut to its own width. Both commas are written even
// when index and tag are empty: alias ORDERS on ORD.DBF with neither gives "ORDERS=ORD.DBF,,".
std::optional<std::string> RelationValue(uint16_t type, Bytes d, KvDialect dialect) {
  auto rel = DecodeRelation(type, d, dialect);
  if (!rel) return std::nullopt;
  // An index name made of the single byte 0xFF counts as no index and is left empty in the value.
  std::string index = rel->indexFile == "\xFF" ? std::string() : rel->indexFile;
  std::string tag = RelationHasTag(type) ? Cut(rel->tag, 30) : std::string();
  return Cut(rel->alias, 14) + "=" + Cut(rel->relatedFile, kSystemPathWidth) + "," +
         Cut(index, kSystemPathWidth) + "," + tag;
}

// Decodes either the master alias, which is a single text, or a relation, which supplies both
// number and name. The master alias record holds no number, so the entry keeps the one it was
// created with.
std::optional<AliasEntry> DecodeAlias(uint16_t type, Bytes d, KvDialect dialect) {
  type &= static_cast<uint16_t>(~REC_IGNORED_BIT);
  AliasEntry a;
  if (type == REC_MASTERALIAS) {
    size_t pos = 0;
    auto text = TakeText(d, pos, SingleTextForm(type, dialect));
    if (!text) return std::nullopt;
    a.name = Cut(std::move(*text), kAliasNameMax);
    return a;
  }
  auto rel = DecodeRelation(type, d, dialect);
  if (!rel) return std::nullopt;
  a.number = rel->id();
  a.name = Cut(rel->alias, kAliasNameMax);
  return a;
}

// Finds where the expression text of a calculated field starts, or nothing for other record types.
// It must step over the same name that DecodeFieldDefinition reads, so the offsets in the two
// functions have to change together.
std::optional<size_t> ExpressionOffset(uint16_t type, Bytes d) {
  type &= static_cast<uint16_t>(~REC_IGNORED_BIT);
  if (type == REC_CALCEXPR || type == REC_CALCEXPR4) {
    const size_t lenAt = type == REC_CALCEXPR ? 14 : 16;
    auto len = U8(d, lenAt);
    if (!len) return std::nullopt;
    // The expression follows the counted name: with a length byte of 5 at 14, the name fills 15 to
    // 19 and the expression starts at 20. An offset equal to the data size is accepted and means
    // an empty expression.
    size_t at = lenAt + 1 + *len;
    if (at > d.size()) return std::nullopt;
    return at;
  }
  if (type == REC_CALCEXPR124) {
    auto o = U16(d, 0);
    if (!o) return std::nullopt;
    auto q = U16(d, *o);
    if (!q) return std::nullopt;
    // The extra 1 skips the alias byte. Two NUL-terminated texts come next, the first being the
    // field name, and the expression starts after them.
    size_t pos = size_t{*o} + *q + 1;
    for (int i = 0; i < 2; ++i)
      if (pos > d.size() || !TakeText(d, pos, KvTextForm::Nul)) return std::nullopt;
    if (pos > d.size()) return std::nullopt;
    return pos;
  }
  return std::nullopt;
}

// Looks for the first call of a user-parameter function, ignoring case and allowing spaces before
// the parenthesis. For RIPARAM("Start") the parenthesis is at 7 and the quotes at 8 and 14, so the
// name is Start and resume is 14. An empty result with malformed false means there is no call;
// with malformed true, a call was found but its quoted name is incomplete.
std::optional<UserParameterHit> FindUserParameter(std::string_view text, bool& malformed) {
  malformed = false;
  static constexpr std::string_view kSpellings[] = {"riparam", "ripara", "ripar", "ripa"};
  for (size_t i = 0; i < text.size(); ++i) {
    for (std::string_view s : kSpellings) {
      if (!platform::StartsWithNoCaseAscii(text.substr(i), s)) continue;
      size_t p = i + s.size();
      while (p < text.size() && text[p] == ' ') ++p;
      // A spelling that matches just the beginning of a longer word is dropped here and the next
      // one is tried at the same place.
      if (p >= text.size() || text[p] != '(') continue;
      // An occurrence: the name lies between the first quote after "(" and its partner.
      size_t open = text.find_first_of("'\"[", p + 1);
      if (open == std::string_view::npos) {
        malformed = true;
        return std::nullopt;
      }
      // A bracket is closed by its counterpart, a quote by the same character, so a name in double
      // quotes may contain an apostrophe.
      const char closing = text[open] == '[' ? ']' : text[open];
      size_t close = text.find(closing, open + 1);
      if (close == std::string_view::npos) {
        malformed = true;
        return std::nullopt;
      }
      UserParameterHit hit;
      hit.name = Cut(std::string(text.substr(open + 1, close - open - 1)), kUserParamNameMax);
      hit.resume = close;
      return hit;
    }
  }
  return std::nullopt;
}

// ---- ReportReader extraction members ----

std::string ReportReader::Text(Bytes data, size_t pos, uint16_t type) const {
  // A text that can't be taken comes back as empty, so callers can't tell it from one that is
  // empty in the report.
  auto text = TakeText(data, pos, SingleTextForm(type, Dialect()));
  return text ? *text : std::string();
}

// Reads the writer version and the OEM marker into the document. NextFieldDefinition needs the
// marker to place attribute words and FillKey needs the version for printer records, so this has
// to run before them.
Result<void> ReportReader::ReadReportHeader() {
  std::vector<uint8_t> data;
  // Both a failed read and a report without a header record end here as a failure; the OEM marker
  // below is optional.
  if (FindReportRecord({REC_HEADER}, true, data) != REC_HEADER) return ReadFailure();
  // Only the writer version is read here; a header too short to hold it counts as 0.
  CKvDoc* doc = handle_.document();
  if (doc && doc->m_repIO) {
    doc->m_repIO->m_writerMajor = data.size() > 0 ? data[0] : 0;
    doc->m_repIO->m_writerMinor = data.size() > 1 ? data[1] : 0;
  }
  uint16_t t = FindReportRecord({REC_OEMTEXT}, false, data);
  if (t == kRecordFailed) return ReadFailure();
  // The flag is set but not cleared here, so a value given by the library type when the library
  // was opened survives a report without the marker.
  if (t == REC_OEMTEXT && doc && doc->m_repIO) doc->m_repIO->m_oemText = 1;
  return Success();
}

Result<std::string> ReportReader::ReadDataSourceName() {
  std::vector<uint8_t> data;
  uint16_t t = FindReportRecord({REC_DATASOURCE, REC_DATASOURCE2}, true, data);
  if (t == kRecordFailed) return ReadFailure();
  // A report without a data source record is not an error; it gives an empty name.
  return t == kRecordEnd ? std::string() : Cut(Text(data, 0, t), kDataSourceNameWidth);
}

// Decodes one alias record per call and stores it in the handle; the caller repeats with first
// false until End.
Result<ReadResult> ReportReader::NextAlias(bool first) {
  std::vector<uint8_t> data;
  uint16_t type = 0;
  Result<ReadResult> r =
      NextOf({REC_MASTERALIAS, REC_RELATION, REC_RELATION4, REC_RELATION_TAG, REC_RELATION4_TAG},
             first, data, type);
  if (!r || r.value() != ReadResult::Found) return r;
  auto alias = DecodeAlias(type, data, Dialect());
  if (!alias) return ReadFailure();
  // New aliases go to the front, so the list runs opposite to the report. A search by number, as
  // FilterFieldName does, therefore meets the last one read first when numbers repeat.
  handle_.aliases.insert(handle_.aliases.begin(), std::move(*alias));
  return ReadResult::Found;
}

// Takes one record per call. Found means a record was consumed, not that a field was added:
// relation records just move the counter, and attribute records change the field before them. With
// two relation records ahead of it, a REC_FIELD9 record gets alias 2.
Result<ReadResult> ReportReader::NextFieldDefinition(bool first) {
  if (first) relationCounter_ = 0;
  std::vector<uint8_t> data;
  uint16_t type = 0;
  Result<ReadResult> r =
      NextOf({REC_FIELD122, REC_CALCEXPR124, REC_FIELD125, REC_FIELD9, REC_RELATION,
              REC_RELATION_TAG, REC_CALCEXPR, REC_FIELD, REC_FIELD61, REC_FIELD113, REC_RELATION4,
              REC_RELATION4_TAG, REC_CALCEXPR4, REC_FIELD110, REC_FIELDATTR},
             first, data, type);
  if (!r || r.value() != ReadResult::Found) return r;
  // Bytes past the limit are dropped before decoding. A NUL-terminated name running over the cut
  // is shortened, while a counted one that no longer fits makes the record fail.
  if (data.size() > kFieldRecordLimit) data.resize(kFieldRecordLimit);
  switch (type) {
    case REC_RELATION:
    case REC_RELATION_TAG:
    case REC_RELATION4:
    case REC_RELATION4_TAG:
      ++relationCounter_;
      return ReadResult::Found;
    case REC_FIELDATTR: {
      // An attribute record with no field before it has nothing to add to.
      if (handle_.fields.empty()) return ReadResult::Found;
      CKvDoc* doc = handle_.document();
      const bool oem = doc && doc->m_repIO && doc->m_repIO->m_oemText;
      // An attribute word that can't be decoded leaves the field as it was, unlike a bad field
      // record below, which ends the walk with a failure.
      if (auto v = DecodeFieldAttribute(data, oem)) handle_.fields.back().extraAttributes = *v;
      return ReadResult::Found;
    }
    default:
      break;
  }
  auto field = DecodeFieldDefinition(type, data, relationCounter_);
  if (!field) return ReadFailure();
  handle_.fields.push_back(std::move(*field));
  return ReadResult::Found;
}

// Rebuilds both lists from the start. The two walks append to the reader's own handle_, while the
// clearing and the resolving work on the argument, so both must be the same handle.
Result<void> ReportReader::ReadAliasesAndFields(CReportHandle& handle) {
  handle.aliases.clear();
  handle.fields.clear();
  // The walks are bounded by the report's length: each step consumes one record.
  for (Result<ReadResult> r = NextAlias(true);; r = NextAlias(false)) {
    if (!r) return r.failure();
    if (r.value() == ReadResult::End) break;
  }
  for (Result<ReadResult> r = NextFieldDefinition(true);; r = NextFieldDefinition(false)) {
    if (!r) return r.failure();
    if (r.value() == ReadResult::End) break;
  }
  // Resolved after the walk because a field may refer to one that comes later in the report.
  ResolveFieldAliases(handle.fields);
  return Success();
}

// Returns the report's default for one key as text. A record that is absent gives an empty string,
// except for the master table, which a report must have; a record that can't be read or decoded
// gives a failure.
Result<std::string> ReportReader::FillKey(KeySource source) {
  std::string value;
  std::vector<uint8_t> data;
  CKvDoc* doc = handle_.document();
  const uint32_t major = doc && doc->m_repIO ? doc->m_repIO->m_writerMajor : 0;
  const uint32_t minor = doc && doc->m_repIO ? doc->m_repIO->m_writerMinor : 0;
  // Room for a sign, the ten digits of a 32-bit number and the NUL.
  char num[16];
  switch (source) {
    case KeySource::None:
      return value;
    case KeySource::Database: {
      uint16_t t = FindReportRecord({REC_DATABASE}, true, data);
      if (t == kRecordFailed) return ReadFailure();
      if (t != kRecordEnd) value = Text(data, 0, t);
      return value;
    }
    case KeySource::MasterTable: {
      uint16_t t = FindReportRecord({REC_MASTERTABLE, REC_MASTERTABLE2}, true, data);
      if (t == kRecordFailed) return ReadFailure();
      if (t == kRecordEnd) {
        return Failure{ErrorLetter::kLibrary, "No master table in report"};
      }
      value = Text(data, 0, t);
      return value;
    }
    case KeySource::MemoFile: {
      uint16_t t = FindReportRecord({REC_MEMOFILE}, true, data);
      if (t == kRecordFailed) return ReadFailure();
      if (t != kRecordEnd) value = Text(data, 0, t);
      return value;
    }
    case KeySource::OutputFile:
    case KeySource::Destination:
    case KeySource::Copies: {
      uint16_t t = FindReportRecord({REC_PRINTER}, true, data);
      if (t == kRecordFailed) return ReadFailure();
      if (t == kRecordEnd) return value;
      auto rec = DecodePrinter(data, Dialect(), major, minor);
      if (!rec) return ReadFailure();
      if (source == KeySource::OutputFile) {
        value = rec->outputFile;
      } else if (source == KeySource::Copies) {
        std::snprintf(num, sizeof num, "%d", rec->copies);
        value = num;
      } else if (rec->destination == 0) {
        value = "P";
      } else if (rec->destination == 1) {
        value = "D";
      } else if (rec->destination != 2) {
        return Failure{ErrorLetter::kLibrary, "Invalid print destination in report"};
      }
      return value;
    }
    case KeySource::PrinterName:
    case KeySource::PrinterPort: {
      uint16_t t = FindReportRecord({REC_PRINTERPORT}, true, data);
      if (t == kRecordFailed) return ReadFailure();
      if (t == kRecordEnd) return value;
      auto rec = DecodePrinterPort(data, Dialect());
      if (!rec) return ReadFailure();
      value = source == KeySource::PrinterName ? rec->printer : rec->port;
      return value;
    }
    case KeySource::BeginPage:
    case KeySource::EndPage: {
      uint16_t t = FindReportRecord({REC_PAGERANGE, REC_PAGERANGE4}, true, data);
      if (t == kRecordFailed) return ReadFailure();
      if (t == kRecordEnd) return value;
      auto range = DecodePageRange(t, data);
      if (!range) return ReadFailure();
      const uint32_t page = source == KeySource::BeginPage ? range->first : range->last;
      // Record 13's u16 pages are never negative; record 63's u32 pages are written as the
      // signed long of the 32-bit platform ("%ld").
      if (RecordTypeIs(t, REC_PAGERANGE4))
        std::snprintf(num, sizeof num, "%ld", static_cast<long>(static_cast<int32_t>(page)));
      else
        std::snprintf(num, sizeof num, "%u", page);
      value = num;
      return value;
    }
    case KeySource::Filter:
      // Field names in the filter text are looked up in the handle's field and alias lists, so
      // ReadAliasesAndFields has to come first.
      return FormatFilter();
    case KeySource::ExportOutFile: {
      uint16_t t = FindReportRecord({REC_EXPORTFILE}, true, data);
      if (t == kRecordFailed) return ReadFailure();
      if (t == kRecordEnd) return value;
      // The file name starts at byte 3, so a shorter record is a failure rather than an empty
      // name.
      if (data.size() < 3) return ReadFailure();
      value = *NulText(data, 3);
      return value;
    }
  }
  return value;
}

// Hands over the record's bytes undecoded, NULs included, so the caller has to split them. The
// entry is meaningful when the result is Found.
Result<ReadResult> ReportReader::NextSortEntry(bool first, std::string& entry) {
  std::vector<uint8_t> data;
  uint16_t type = 0;
  Result<ReadResult> r = NextOf({REC_SORTFIELDS, REC_SORTFIELDS4}, first, data, type);
  entry.assign(data.begin(), data.end());
  return r;
}

Result<ReadResult> ReportReader::NextGroupEntry(bool first, std::string& entry) {
  std::vector<uint8_t> data;
  uint16_t type = 0;
  Result<ReadResult> r = NextOf({REC_GROUPFIELDS, REC_GROUPFIELDS4}, first, data, type);
  entry.assign(data.begin(), data.end());
  return r;
}

Result<ReadResult> ReportReader::NextRelationValue(bool first, std::string& value) {
  std::vector<uint8_t> data;
  uint16_t type = 0;
  Result<ReadResult> r =
      NextOf({REC_RELATION_TAG, REC_RELATION, REC_RELATION4_TAG, REC_RELATION4}, first, data, type);
  // Cleared before the result is tested, so the caller doesn't keep the previous relation at the
  // end or on a failure.
  value.clear();
  if (!r || r.value() != ReadResult::Found) return r;
  auto text = RelationValue(type, data, Dialect());
  if (!text) return ReadFailure();
  value = std::move(*text);
  return r;
}

// Returns one parameter name per call, keeping the unscanned rest of an expression in
// handle_.scanBuffer between calls. For ripa('A') + ripa('B') the first call gives A and keeps the
// text from the quote after A; the second finds B in it; the third finds nothing more there and
// goes on to the next record.
Result<ReadResult> ReportReader::NextUserParameter(bool first, std::string& name) {
  name.clear();
  if (first) handle_.scanBuffer.clear();
  bool restart = first;
  // Each round either finds a name or consumes a record, so the report's length bounds it.
  for (;;) {
    // The rest of the last expression scanned, else the next record's whole expression.
    std::string text = std::move(handle_.scanBuffer);
    // A moved-from string has no guaranteed content, so it is emptied explicitly.
    handle_.scanBuffer.clear();
    if (text.empty()) {
      std::vector<uint8_t> data;
      uint16_t type = 0;
      Result<ReadResult> r =
          NextOf({REC_CALCEXPR, REC_CALCEXPR4, REC_CALCEXPR124}, restart, data, type);
      // The search restarts once at most; leaving the flag set would bring back the same first
      // record each round.
      restart = false;
      if (!r || r.value() != ReadResult::Found) return r;
      auto at = ExpressionOffset(type, data);
      // A record whose expression can't be located is passed over, as is an empty one below, and
      // the walk goes on.
      if (!at) continue;
      size_t pos = *at;
      auto expression = TakeText(data, pos, KvTextForm::Nul);
      if (!expression || expression->empty()) continue;
      text = std::move(*expression);
    }
    bool malformed = false;
    auto hit = FindUserParameter(text, malformed);
    // A call without a complete quoted name stops the listing as a normal end, not as a failure.
    if (malformed) return ReadResult::End;
    // The buffer is empty at this point, so the next round reads a new record.
    if (!hit) continue;
    // What follows the name waits for the next call, as much as the scan buffer holds.
    handle_.scanBuffer = Cut(text.substr(hit->resume), kScanBufferMax);
    name = std::move(hit->name);
    return ReadResult::Found;
  }
}

// Keeps three outcomes apart: a failure, no replace record (an empty optional), and a text, which
// may itself be empty.
Result<std::optional<std::string>> ReportReader::ReadReplaceText() {
  std::vector<uint8_t> data;
  uint16_t t = FindReportRecord({REC_REPLACE}, true, data);
  if (t == kRecordFailed) return ReadFailure();
  if (t != REC_REPLACE) return std::optional<std::string>();
  std::string text = Text(data, 0, t);
  // Line breaks are replaced one for one, so the length stays the same and a CR LF pair becomes
  // two spaces.
  std::replace(text.begin(), text.end(), '\r', ' ');
  std::replace(text.begin(), text.end(), '\n', ' ');
  return std::optional<std::string>(std::move(text));
}

}  // namespace ktw::rt
