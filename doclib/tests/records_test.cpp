/*
 * Checks the record format on byte strings in memory, without files. The framing tests join framed
 * records into a stream and let ReadAllRecords take it apart, including streams that are cut short
 * or go over a limit. The text and layout tests call the encoders and decoders directly, either as
 * a round trip or on hand-written bytes that pin down the exact layout. Expected results vary with
 * the dialect, the record type and, for library printer records, the report version.
 */
#include <gtest/gtest.h>

#include <string>

#include "doclib/KvRecords.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// Adds no terminator. A text with a NUL inside must come as a string_view with an explicit length,
// since a plain literal would end at the first NUL.
Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }

TEST(RecordFraming, ReadsUpToTheEndRecordInBothDialects) {
  // The third record carries the 0x8000 bit, and the text after the end record must stay unread.
  const Bytes stream = Cat({FrameRecord(REC_HEADER, Bytes(9, 0)),
                            FrameRecord(0x4000 + REC_DATASOURCE, B(std::string_view("DSN\0", 4))),
                            FrameRecord(0x8000 + REC_OEMTEXT, Bytes{1}),
                            FrameRecord(REC_END, Bytes{}), B("junk after the end record")});
  {
    KvBytesSource src(stream, KvDialect::Contents);
    KvRecordList list = ReadAllRecords(src);
    ASSERT_TRUE(list.complete);
    ASSERT_EQ(list.records.size(), 4u);
    EXPECT_EQ(list.records[1].type, REC_DATASOURCE);  // the wizard's bit is cleared
    EXPECT_EQ(list.records[1].data, B(std::string_view("DSN\0", 4)));
    EXPECT_EQ(list.records[2].type, 0x8000 + REC_OEMTEXT);  // kept, but ignored in comparisons
    EXPECT_TRUE(RecordTypeIs(list.records[2].type, REC_OEMTEXT));
    // The trailing text is 25 bytes long, so the source has stopped right behind the end record.
    EXPECT_EQ(src.Position(), stream.size() - 25);  // nothing after the end record was read
  }
  {
    KvBytesSource src(stream, KvDialect::Library);
    KvRecordList list = ReadAllRecords(src);
    ASSERT_TRUE(list.complete);
    EXPECT_EQ(list.records[1].type, 0x405B);  // a library keeps it: no match for 91
    EXPECT_FALSE(RecordTypeIs(list.records[1].type, REC_DATASOURCE));
  }
}

// Records read before the damage are kept, and the status tells why reading stopped.
TEST(RecordFraming, DamagedStreams) {
  const Bytes header = FrameRecord(REC_HEADER, Bytes(9, 0));
  struct Case {
    const char* what;
    Bytes bytes;
    uint16_t limit;
    size_t records;
    KvReadStatus status;
  };
  // A record starts with a type and a length of two bytes each, low byte first. Three bytes are
  // therefore a cut header, and {5, 0, 10, 0, 1, 2} announces 10 data bytes but has only 2.
  // Running out exactly between two records is EndOfData, not Short. The limit itself is allowed:
  // 700 passes, 701 is TooLong.
  const Case cases[] = {
      {"empty", {}, 0xFFFF, 0, KvReadStatus::EndOfData},
      {"no end record", header, 0xFFFF, 1, KvReadStatus::EndOfData},
      {"cut header", Cat({header, {2, 0, 0}}), 0xFFFF, 1, KvReadStatus::Short},
      {"cut data", Cat({header, {5, 0, 10, 0, 1, 2}}), 0xFFFF, 1, KvReadStatus::Short},
      {"length over the limit", Cat({header, FrameRecord(86, Bytes(701, 'x'))}), 700, 1,
       KvReadStatus::TooLong},
      {"length at the limit",
       Cat({header, FrameRecord(86, Bytes(700, 'x')), FrameRecord(2, Bytes{})}), 700, 3,
       KvReadStatus::Ok},
  };
  for (const Case& c : cases) {
    KvBytesSource src(c.bytes);
    KvRecordList list = ReadAllRecords(src, c.limit);
    EXPECT_EQ(list.records.size(), c.records) << c.what;
    EXPECT_EQ(list.status, c.status) << c.what;
    EXPECT_EQ(list.complete, c.status == KvReadStatus::Ok) << c.what;
  }
}

TEST(RecordFraming, RecordCountIsBounded) {
  Bytes many;
  for (int i = 0; i < 50; ++i) {
    Bytes r = FrameRecord(REC_REPLACE, Bytes{});
    many.insert(many.end(), r.begin(), r.end());
  }
  KvBytesSource src(many);
  // The third argument caps the number of records: reading stops after 10 of the 50.
  KvRecordList list = ReadAllRecords(src, 0xFFFF, 10);
  EXPECT_EQ(list.records.size(), 10u);
  EXPECT_FALSE(list.complete);
}

TEST(RecordTypes, WideAndNarrowPairs) {
  const std::pair<uint16_t, uint16_t> pairs[] = {{13, 63},  {18, 136}, {11, 133},
                                                 {12, 132}, {8, 111},  {46, 112}};
  for (auto [narrow, wide] : pairs) {
    EXPECT_EQ(WideRecordType(narrow), wide);
    EXPECT_EQ(NarrowRecordType(wide), narrow);
  }
  // A type without a partner comes back unchanged, so callers can convert any type without asking
  // first.
  EXPECT_EQ(WideRecordType(REC_DATASOURCE), REC_DATASOURCE);
  EXPECT_EQ(NarrowRecordType(REC_DATASOURCE), REC_DATASOURCE);
}

// Each case gives the position before and after the call. Success moves it past the text and its
// terminator or length byte; failure leaves it where it was.
TEST(RecordTexts, Forms) {
  struct Case {
    const char* what;
    Bytes data;
    size_t start;
    KvTextForm form;
    std::optional<std::string> text;
    size_t next;
  };
  // Starting exactly at the end yields an empty text in the Nul form, but fails in the prefixed
  // form, where the length byte is missing. ToEnd uses up all the data even if the text stops
  // earlier at a NUL: "LPT1:" has 5 characters, yet the next position is 6.
  const Case cases[] = {
      {"nul", B(std::string_view("ab\0cd", 5)), 0, KvTextForm::Nul, "ab", 3},
      {"nul missing", B("abc"), 1, KvTextForm::Nul, "bc", 3},
      {"nul at end", B("abc"), 3, KvTextForm::Nul, "", 3},
      {"prefixed", Cat({{2}, B("xyz")}), 0, KvTextForm::LengthPrefixed, "xy", 3},
      {"prefixed empty", {0}, 0, KvTextForm::LengthPrefixed, "", 1},
      {"prefixed past the data", Cat({{5}, B("xy")}), 0, KvTextForm::LengthPrefixed, std::nullopt,
       0},
      {"prefixed, nothing left", B("a"), 1, KvTextForm::LengthPrefixed, std::nullopt, 1},
      {"to end", B("port"), 0, KvTextForm::ToEnd, "port", 4},
      {"to end stops at a nul", B(std::string_view("LPT1:\0", 6)), 0, KvTextForm::ToEnd,
       "LPT1:", 6},
      {"beyond the data", B("a"), 5, KvTextForm::Nul, std::nullopt, 5},
  };
  for (const Case& c : cases) {
    size_t pos = c.start;
    EXPECT_EQ(TakeText(c.data, pos, c.form), c.text) << c.what;
    EXPECT_EQ(pos, c.next) << c.what;
  }
  Bytes out;
  // The length has to fit in one byte, so 300 characters are cut to 255, which makes 256 bytes
  // with the prefix.
  PutText(out, std::string(300, 'q'), KvTextForm::LengthPrefixed);
  EXPECT_EQ(out.size(), 256u);
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(SingleTextForm(REC_MEMOFILE, KvDialect::Library), KvTextForm::LengthPrefixed);
  EXPECT_EQ(SingleTextForm(REC_DATASOURCE2, KvDialect::Library), KvTextForm::LengthPrefixed);
  EXPECT_EQ(SingleTextForm(REC_DATASOURCE, KvDialect::Library), KvTextForm::ToEnd);
  EXPECT_EQ(SingleTextForm(REC_MEMOFILE, KvDialect::Contents), KvTextForm::Nul);
}

TEST(RecordLayouts, HeaderWithAndWithoutPlatformText) {
  KvHeaderRecord h;
  h.major = 7;
  h.minor = 1;
  h.word = 0x1234;
  for (int i = 0; i < 5; ++i) h.bytes[i] = static_cast<uint8_t>(i + 1);
  // One byte each for major and minor, two for the word and five more. An empty platform text adds
  // nothing, not even a terminator.
  EXPECT_EQ(EncodeHeader(h).size(), 9u);  // no platform text: exactly 9 bytes
  auto back = DecodeHeader(EncodeHeader(h));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->word, 0x1234);
  EXPECT_EQ(back->bytes[4], 5);
  EXPECT_EQ(back->platform, "");
  h.platform = "Win32";
  back = DecodeHeader(EncodeHeader(h));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->platform, "Win32");
  EXPECT_FALSE(DecodeHeader(Bytes(8, 0)));
}

TEST(RecordLayouts, PrinterOutputFileByDialectAndVersion) {
  // A library record before 7.1: the output file runs to the end of the record.
  Bytes old = Cat({{2, 0, 1, 0}, B("C:\\OUT.TXT")});
  auto r = DecodePrinter(old, KvDialect::Library, 7, 0);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->copies, 2);
  EXPECT_EQ(r->destination, 1);
  EXPECT_EQ(r->outputFile, "C:\\OUT.TXT");
  // From 7.1 on it is length-prefixed; the same bytes then do not fit.
  EXPECT_FALSE(DecodePrinter(old, KvDialect::Library, 7, 1));
  // The prefix of 3 takes "A.B"; the two bytes behind it are ignored.
  Bytes prefixed = Cat({{1, 0, 0, 0, 3}, B("A.Bxx")});
  EXPECT_EQ(DecodePrinter(prefixed, KvDialect::Library, 8, 0)->outputFile, "A.B");
  EXPECT_EQ(DecodePrinter(Bytes{1, 0, 2, 0}, KvDialect::Contents, 0, 0)->outputFile, "");
  EXPECT_FALSE(DecodePrinter(Bytes{1, 0, 2}, KvDialect::Contents, 0, 0));

  KvPrinterRecord p{3, 0, "OUT.PRN"};
  for (KvDialect d : {KvDialect::Library, KvDialect::Contents})
    for (auto [maj, min] : {std::pair{6u, 0u}, std::pair{7u, 1u}}) {
      auto back = DecodePrinter(EncodePrinter(p, d, maj, min), d, maj, min);
      ASSERT_TRUE(back);
      EXPECT_EQ(back->outputFile, "OUT.PRN");
      EXPECT_EQ(back->copies, 3);
    }
  // Without an output file the record ends after its four fixed bytes, with no zero length byte.
  EXPECT_EQ(EncodePrinter(KvPrinterRecord{1, 2, ""}, KvDialect::Library, 8, 0).size(), 4u);
}

TEST(RecordLayouts, PrinterPortByDialect) {
  // In a library the first two texts have a length byte and the port runs to the end. Contents has
  // two terminated texts and no second one.
  Bytes lib = Cat({{4}, B("HPLJ"), {6}, B("winspl"), B("LPT1:")});
  auto r = DecodePrinterPort(lib, KvDialect::Library);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->printer, "HPLJ");
  EXPECT_EQ(r->second, "winspl");
  EXPECT_EQ(r->port, "LPT1:");
  Bytes cf = B(std::string_view("HPLJ\0LPT1:\0", 11));
  r = DecodePrinterPort(cf, KvDialect::Contents);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->printer, "HPLJ");
  EXPECT_EQ(r->port, "LPT1:");
  EXPECT_EQ(EncodePrinterPort(*r, KvDialect::Contents), cf);
  EXPECT_FALSE(DecodePrinterPort(Cat({{9}, B("HP")}), KvDialect::Library));
}

TEST(RecordLayouts, RelationsByTypeAndDialect) {
  KvRelationRecord rel;
  rel.fixed = {3, 0x80, 0, 1, 0, 0, 0};
  rel.linkField = "CUSTNO";
  rel.relatedFile = "C:\\DATA\\ORDERS.DBF";
  rel.indexFile = "\xFF";
  rel.tag = "CUST";
  rel.alias = "ORD";
  for (uint16_t type : {REC_RELATION, REC_RELATION_TAG, REC_RELATION4, REC_RELATION4_TAG})
    for (KvDialect d : {KvDialect::Library, KvDialect::Contents}) {
      Bytes data = EncodeRelation(type, rel, d);
      auto back = DecodeRelation(type, data, d);
      ASSERT_TRUE(back) << type;
      // Encoding stores only as many fixed bytes as the type defines, so fewer than the seven
      // given may come back.
      EXPECT_EQ(back->fixed.size(), RelationFixedSize(type));
      EXPECT_EQ(back->id(), 3);
      EXPECT_EQ(back->linkField, "CUSTNO");
      EXPECT_EQ(back->relatedFile, rel.relatedFile);
      EXPECT_EQ(back->indexFile, "\xFF");
      EXPECT_EQ(back->tag, RelationHasTag(type) ? "CUST" : "");
      EXPECT_EQ(back->alias, "ORD");
    }
  // A library relation 8: five fixed bytes, texts length-prefixed, the alias to the end.
  Bytes lib = Cat({{1, 0, 0, 0, 0}, {2}, B("K1"), {5}, B("A.DBF"), {0}, B("AL")});
  auto r = DecodeRelation(REC_RELATION, lib, KvDialect::Library);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->relatedFile, "A.DBF");
  EXPECT_EQ(r->indexFile, "");
  EXPECT_EQ(r->alias, "AL");
  // Index 5 is the length byte of the link field, right behind the five fixed bytes. 40 is more
  // than the 11 bytes left.
  lib[5] = 40;  // a length running past the record
  EXPECT_FALSE(DecodeRelation(REC_RELATION, lib, KvDialect::Library));
  EXPECT_FALSE(DecodeRelation(REC_RELATION4, Bytes(6, 0), KvDialect::Contents));
}

TEST(RecordLayouts, ExportFile) {
  EXPECT_EQ(DecodeExportFile(EncodeExportFile("X.DBF", KvDialect::Library)), "X.DBF");
  // Three leading bytes, five characters and a terminator. The decoder takes no dialect and
  // accepts the library form as well.
  EXPECT_EQ(EncodeExportFile("X.DBF", KvDialect::Contents).size(), 9u);
  EXPECT_EQ(DecodeExportFile(Bytes{0, 0, 0}), "");
  EXPECT_FALSE(DecodeExportFile(Bytes{0, 0}));
}

TEST(RecordLayouts, SortLevelsAndPageRanges) {
  KvSortLevel s{2, 70000, false};
  auto wide = DecodeSortLevel(EncodeSortLevel(s, true), true);
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->fieldId, 70000u);
  EXPECT_FALSE(wide->ascending);
  EXPECT_EQ(EncodeSortLevel(s, false).size(), 4u);
  // The narrow form keeps the low 16 bits of the field id: 70000 comes back as 4464.
  EXPECT_EQ(DecodeSortLevel(EncodeSortLevel(s, false), false)->fieldId, 70000u - 65536u);
  // Any nonzero flag, here 9, counts as ascending.
  EXPECT_EQ(DecodeSortLevel(Bytes{1, 5, 0, 9}, false)->ascending, true);
  EXPECT_FALSE(DecodeSortLevel(Bytes{1, 5, 0, 0, 0}, true));

  // The narrow page numbers are unsigned, so 0xFFFF is page 65535 and not -1.
  EXPECT_EQ(DecodePageRange(13, Bytes{1, 0, 0xFF, 0xFF})->last, 0xFFFFu);
  auto big = DecodePageRange(63, EncodePageRange(63, {5, 100000}));
  ASSERT_TRUE(big);
  EXPECT_EQ(big->first, 5u);
  EXPECT_EQ(big->last, 100000u);
  // Two 32-bit page numbers need 8 bytes and two 16-bit ones need 4; one byte less is refused.
  EXPECT_FALSE(DecodePageRange(63, Bytes(7, 0)));
  EXPECT_FALSE(DecodePageRange(13, Bytes(3, 0)));
}

}  // namespace
