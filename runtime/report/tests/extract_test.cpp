// Decoding a report's records: the ten field-definition layouts, record 62, alias chains,
// relations, user-parameter calls and the lists read through a real report.
#include <gtest/gtest.h>

#include "runtime/api/testing/open_fixture.h"
#include "runtime/report/report_read.h"

using ktw::rt::CReportHandle;
using ktw::rt::JobControlVariable;

namespace {

using ktw::rt::FieldEntry;
using ktw::testing::ReportBuilder;
using Bytes = std::vector<uint8_t>;

// The o / q frame of records 122, 124 and 125: o = 2, q = 32, so the texts begin at 34.
RecordBytes Framed(uint32_t id, uint32_t attr, uint32_t extra, uint8_t kind) {
  RecordBytes r;
  // Nothing is written from byte 34 on: the caller adds there the text (122), the alias byte (124)
  // or the reference word (125).
  r.U16(0, 2).U16(2, 32).U32(4, id).U32(8, attr).U32(12, extra).U8(32, kind);
  return r;
}

// Each row gives a record and the entry it must decode to: name, alias number, field id,
// attributes, extra attributes, kind.
TEST(FieldDefinition, EveryLayout) {
  struct Case {
    uint16_t type;
    Bytes data;
    FieldEntry want;
  };
  // Types 9, 113 and 122 carry no alias and take the caller's 3. Types 6, 109 and 124 bring their
  // own. Types 7, 61, 110 and 125 name another field, kept as its negated id: 7 becomes -7, and
  // 70000 & 0x7FFF = 4464 becomes -4464. The two-byte attribute 0xFFFE of type 9 is sign-extended
  // to 0xFFFFFFFE. In types 6 and 109 a length byte cuts the name off the expression: 4 of
  // "CALCX+1" is "CALC", 3 of "TOTAL" is "TOT".
  const Case cases[] = {
      {9,
       RecordBytes().U16(0, 7).U16(2, 0xFFFE).U8(4, 0x12).Text(13, "NAME").d,
       {"NAME", 3, 7, 0xFFFFFFFE, 0, 0x12}},
      {113,
       RecordBytes().U16(0, 8).U32(2, 0x10040).U8(6, 0x02).Text(15, "CITY").d,
       {"CITY", 3, 8, 0x10040, 0, 0x02}},
      {6,
       RecordBytes().U16(0, 9).U16(2, 5).U8(4, 1).U8(13, 2).U8(14, 4).Text(15, "CALCX+1").d,
       {"CALC", 2, 9, 5, 0, 1}},
      {109,
       RecordBytes().U16(0, 10).U32(2, 6).U8(6, 1).U8(15, 4).U8(16, 3).Text(17, "TOTAL").d,
       {"TOT", 4, 10, 6, 0, 1}},
      {7,
       RecordBytes().U16(0, 11).U16(2, 1).U8(4, 3).U16(13, 7).Text(17, "AMOUNT").d,
       {"AMOUNT", -7, 11, 1, 0, 3}},
      {61,
       RecordBytes().U16(0, 12).U16(2, 1).U8(4, 3).U16(13, 8).Text(18, "QTY").d,
       {"QTY", -8, 12, 1, 0, 3}},
      {110,
       RecordBytes().U16(0, 13).U32(2, 0x2000).U8(6, 4).U16(15, 9).Text(20, "PRICE").d,
       {"PRICE", -9, 13, 0x2000, 0, 4}},
      {122,
       Framed(70000, 0x40, 0x100, 0x10).Text(34, "WIDE").d,
       {"WIDE", 3, 70000, 0x40, 0x100, 0x10}},
      {124,
       Framed(70001, 1, 2, 3).U8(34, 5).Text(35, "CALC4").Append("").Append("X").d,
       {"CALC4", 5, 70001, 1, 2, 3}},
      {125,
       Framed(70002, 1, 2, 3).U16(34, 70000 & 0x7FFF).Text(45, "first").Append("SECOND").d,
       {"SECOND", -(70000 & 0x7FFF), 70002, 1, 0, 3}},
  };
  for (const Case& c : cases) {
    auto f = ktw::rt::DecodeFieldDefinition(c.type, c.data, 3);
    // Must be an ASSERT, because the lines below dereference the result.
    ASSERT_TRUE(f) << c.type;
    EXPECT_EQ(f->name, c.want.name) << c.type;
    EXPECT_EQ(f->aliasNumber, c.want.aliasNumber) << c.type;
    EXPECT_EQ(f->fieldId, c.want.fieldId) << c.type;
    EXPECT_EQ(f->attributes, c.want.attributes) << c.type;
    EXPECT_EQ(f->extraAttributes, c.want.extraAttributes) << c.type;
    EXPECT_EQ(f->kind, c.want.kind) << c.type;
  }
}

// In each row an offset, a length or a fixed part reaches beyond the bytes present, or the type is
// no field record. The decoder must return nothing instead of reading on: with o = 2 and q =
// 0xFFF0 the sum is 65522, in a record of 33 bytes.
TEST(FieldDefinition, OffsetsPastTheDataAreRefused) {
  const std::pair<uint16_t, Bytes> cases[] = {
      {9, Bytes{1, 0, 2, 0}},                                     // no kind byte
      {6, RecordBytes().U8(14, 20).Text(15, "AB").d},             // name longer than the record
      {110, RecordBytes().U32(2, 0).U8(6, 0).U8(15, 1).d},        // reference cut in half
      {122, RecordBytes().U16(0, 500).d},                         // o past the end
      {122, RecordBytes().U16(0, 2).U16(2, 0xFFF0).U8(32, 0).d},  // q past the end
      {124, Framed(1, 0, 0, 0).d},                                // no alias byte at o + q
      {125, Framed(1, 0, 0, 0).U16(34, 1).d},                     // texts past o + q + 11
      {1, Bytes(40, 0)},                                          // not a field record
  };
  for (const auto& [type, data] : cases)
    EXPECT_FALSE(ktw::rt::DecodeFieldDefinition(type, data, 0)) << type;
  // The record ends at byte 15, just where the name would begin. With length 0 nothing is read
  // there, so this is the boundary that must still be accepted.
  EXPECT_EQ(ktw::rt::DecodeFieldDefinition(6, RecordBytes().U8(14, 0).d, 0)->name, "")
      << "an empty name is still a field";
}

// The flag is the OEM choice and matters only for a long record. The 7-byte record gives 0x0102
// either way; the 11-byte one gives the word at 7 or the word at 9.
TEST(FieldDefinition, AttributeRecordPosition) {
  // Short records carry the word at byte 2; longer ones at 7 (OEM reports) or 9.
  Bytes shortRec = RecordBytes().U16(2, 0x0102).U8(6, 0).d;
  Bytes longRec = RecordBytes().U16(2, 1).U16(7, 0x0203).U16(9, 0xFFFF).d;
  EXPECT_EQ(ktw::rt::DecodeFieldAttribute(shortRec, true), 0x0102u);
  EXPECT_EQ(ktw::rt::DecodeFieldAttribute(shortRec, false), 0x0102u);
  EXPECT_EQ(ktw::rt::DecodeFieldAttribute(longRec, true), 0x0203u);
  // The word is sign-extended, so 0xFFFF comes back as 32 set bits.
  EXPECT_EQ(ktw::rt::DecodeFieldAttribute(longRec, false), 0xFFFFFFFFu);
  // Three bytes hold only half of the word at byte 2.
  EXPECT_FALSE(ktw::rt::DecodeFieldAttribute(Bytes{1, 2, 3}, false));
}

// A negative alias number -n means "the alias of the field with id n". Resolving replaces every
// such reference in place, so no negative number may be left afterwards.
TEST(FieldAliases, ChainsResolveAndCyclesStop) {
  std::vector<FieldEntry> fields = {
      {"A", -2, 1, 0, 0, 0},  // takes B's, which takes C's
      {"B", -3, 2, 0, 0, 0},  {"C", 5, 3, 0, 0, 0},  {"D", -9, 4, 0, 0, 0},  // no such field
      {"E", -6, 5, 0, 0, 0},                          // takes F's 255, which becomes 254
      {"F", 255, 6, 0, 0, 0}, {"G", -8, 7, 0, 0, 0},  // G and H name each other
      {"H", -7, 8, 0, 0, 0},  {"I", -9, 9, 0, 0, 0},  // names itself
  };
  ktw::rt::ResolveFieldAliases(fields);
  // In the order A to I. A reference to a missing field, or one that comes back to itself, ends as
  // 0. F's own 255 stays as it is; only E, which refers to it, gets 254.
  const int32_t want[] = {5, 5, 5, 0, 254, 255, 0, 0, 0};
  for (size_t i = 0; i < fields.size(); ++i)
    EXPECT_EQ(fields[i].aliasNumber, want[i]) << fields[i].name;
}

// Encodes one relation in every combination of dialect and record type and expects the same text
// from each, apart from the tag.
TEST(Relation, ValueTextsInBothDialects) {
  KvRelationRecord rel;
  // The first fixed byte is the alias number that DecodeAlias must return, here 3.
  rel.fixed = {3, 0, 0, 0, 0, 0, 0};
  rel.linkField = "CUSTNO";
  rel.relatedFile = "C:\\DATA\\ORDERS.DBF";
  // An index name of the single byte FF stands for no index: the value text has nothing between
  // its two commas.
  rel.indexFile = "\xFF";
  rel.tag = "BYCUST";
  rel.alias = "ORD";
  for (KvDialect d : {KvDialect::Library, KvDialect::Contents}) {
    for (uint16_t type : {uint16_t{46}, uint16_t{8}, uint16_t{112}, uint16_t{111}}) {
      // A fresh copy for each type, since the resize below may cut the fixed part and the next
      // type may need it longer.
      KvRelationRecord r = rel;
      r.fixed.resize(RelationFixedSize(type));
      auto value = ktw::rt::RelationValue(type, EncodeRelation(type, r, d), d);
      ASSERT_TRUE(value) << type;
      // The text is alias=file,index,tag. Types without a tag keep the second comma and end there.
      EXPECT_EQ(*value, RelationHasTag(type) ? "ORD=C:\\DATA\\ORDERS.DBF,,BYCUST"
                                             : "ORD=C:\\DATA\\ORDERS.DBF,,")
          << type;
      auto alias = ktw::rt::DecodeAlias(type, EncodeRelation(type, r, d), d);
      EXPECT_EQ(alias->number, 3u);
      EXPECT_EQ(alias->name, "ORD");
    }
  }
  // A record that breaks off after one letter gives no value.
  EXPECT_FALSE(ktw::rt::RelationValue(8, Bytes{1, 0, 0, 0, 0, 40, 'A'}, KvDialect::Library));
}

// Covers how a call may be spelled: any letter case, the word shortened to as few as four letters,
// blanks before the parenthesis, and a name in single quotes, double quotes or brackets.
TEST(UserParameter, CallsFoundInExpressions) {
  struct Case {
    const char* text;
    const char* name;  // null: none
    bool malformed;
  };
  // "RIP" is too short and a word without a parenthesis is no call, so neither is an error.
  // Malformed is kept for a call that was opened but has no complete quoted name. Inside brackets
  // a single quote is an ordinary character, hence "Br'acket".
  const Case cases[] = {
      {"RIPARAM('Start')+1", "Start", false},  {"x + riparam  (\"Two words\")", "Two words", false},
      {"ripa([Br'acket])", "Br'acket", false}, {"RiPar('short')", "short", false},
      {"RIP('no')", nullptr, false},           {"riparam without parenthesis", nullptr, false},
      {"riparam(name)", nullptr, true},        {"riparam('unclosed", nullptr, true},
  };
  for (const Case& c : cases) {
    // Set anew for each case, so that a true from one row cannot pass for the result of the next.
    bool malformed = false;
    auto hit = ktw::rt::FindUserParameter(c.text, malformed);
    EXPECT_EQ(malformed, c.malformed) << c.text;
    if (!c.name) {
      EXPECT_FALSE(hit) << c.text;
      continue;
    }
    ASSERT_TRUE(hit) << c.text;
    EXPECT_EQ(hit->name, c.name);
  }
}

TEST(UserParameter, Record124ExpressionFollowsTwoTexts) {
  // Alias byte, the field name, a second text, then the expression: calls in the first two
  // texts are not the expression's.
  Bytes d = Framed(1, 0, 0, 0)
                .U8(34, 0)
                .Text(35, "riparam('InName')")
                .Append("riparam('InSecond')")
                .Append("riparam('InExpr')")
                .d;
  auto at = ktw::rt::ExpressionOffset(124, d);
  ASSERT_TRUE(at);
  bool malformed = false;
  // The offset alone is enough to take the expression out, as the text runs to its zero byte.
  std::string expr(reinterpret_cast<const char*>(d.data() + *at));
  EXPECT_EQ(ktw::rt::FindUserParameter(expr, malformed)->name, "InExpr");
  EXPECT_FALSE(ktw::rt::ExpressionOffset(124, Framed(1, 0, 0, 0).d)) << "texts past the data";
}

// Each TEST_P below writes its report into the container given by GetParam(), opens it through
// OpenIn and looks at the handle or its defaults. The same expectations must hold for both
// containers unless a test splits them itself.
class ExtractEach : public OpenFixture, public ::testing::WithParamInterface<Container> {
 protected:
  // Keeps the order of the job variables and any repeated names, so that tests can check both.
  std::vector<std::string> UserParams(int32_t h) {
    std::vector<std::string> names;
    for (const JobControlVariable& v : Handle(h)->record())
      if (v.userParameter) names.push_back(v.name);
    return names;
  }
};

// The order of the records is what is tested: a field takes its alias number from the relations
// read before it, and an attribute record belongs to the field read before it.
TEST_P(ExtractEach, FieldsAliasesAndRelationsOfAReport) {
  const bool lib = GetParam() == Container::Library;
  KvRelationRecord rel;
  rel.fixed = {1, 0, 0, 0, 0};
  rel.linkField = "CUSTNO";
  rel.relatedFile = "ORDERS";
  rel.indexFile = "\xFF";
  rel.tag = "TAG1";
  rel.alias = "ORD";
  // NAME precedes the relation and gets alias 0, ORDNO follows it and gets 1. LINKED refers to
  // field id 2, which is ORDNO, so it ends with 1 as well.
  ReportBuilder b = Minimal();
  b.MasterAlias("CUST")
      .Raw(REC_FIELDATTR, RecordBytes().U16(2, 0x77).d)  // before any field: ignored
      .Raw(9, RecordBytes().U16(0, 1).U8(4, 0).Text(13, "NAME").d)
      .Raw(REC_FIELDATTR, RecordBytes().U16(2, 0x0100).d)
      .Relation(rel, true)
      .Raw(9, RecordBytes().U16(0, 2).U8(4, 0).Text(13, "ORDNO").d)
      .Raw(7, RecordBytes().U16(0, 3).U8(4, 0).U16(13, 2).Text(17, "LINKED").d);
  int32_t h = OpenIn(GetParam(), b);
  ASSERT_NE(h, 0) << LastError().message;
  CReportHandle* handle = Handle(h);
  ASSERT_EQ(handle->fields.size(), 3u);
  EXPECT_EQ(handle->fields[0].aliasNumber, 0);
  // From the second attribute record; the 0x77 of the first had no field to go to.
  EXPECT_EQ(handle->fields[0].extraAttributes, 0x0100u);
  EXPECT_EQ(handle->fields[1].aliasNumber, 1) << "after one relation";
  EXPECT_EQ(handle->fields[2].aliasNumber, 1) << "takes ORDNO's alias";
  ASSERT_EQ(handle->aliases.size(), 2u);
  EXPECT_EQ(handle->aliases[0].name, "ORD") << "the last alias read comes first";
  EXPECT_EQ(handle->aliases[1].name, "CUST");
  EXPECT_EQ(Default(h, "RI_ALIAS1"), lib ? "ORD=ORDERS,,TAG1" : "ORD=ORDERS,,TAG1");
  // One relation gives one RI_ALIAS variable; the master alias does not get one.
  EXPECT_EQ(Handle(h)->FindJobVariable("RI_ALIAS2"), nullptr);
}

// The defaults are binary: a level byte, the field id with its low byte first, and a direction
// byte.
TEST_P(ExtractEach, SortAndGroupEntriesInTheContainersIdWidth) {
  ReportBuilder b = Minimal();
  b.Sort(1, 0x10203, false).Sort(2, 7, true).Group(1, 9, true);
  int32_t h = OpenIn(GetParam(), b);
  ASSERT_NE(h, 0) << LastError().message;
  const bool wide = GetParam() == Container::Compound;
  // Builds the expected bytes. Level 1 with id 0x10203 and direction 0 is 01 03 02 01 00 00 when
  // wide, and 01 03 02 00 in a library, where only the low 16 bits of the id fit.
  auto entry = [&](uint8_t level, uint32_t id, uint8_t dir) {
    std::string e(1, static_cast<char>(level));
    for (int i = 0; i < (wide ? 4 : 2); ++i) e += static_cast<char>((id >> (8 * i)) & 0xFF);
    return e + static_cast<char>(dir);
  };
  // One level byte, an id of four or two bytes, one direction byte.
  const size_t n = wide ? 6 : 4;
  EXPECT_EQ(DefaultBytes(h, "RI_SORT1", n), entry(1, wide ? 0x10203 : 0x0203, 0));
  EXPECT_EQ(DefaultBytes(h, "RI_SORT2", n), entry(2, 7, 1));
  EXPECT_EQ(DefaultBytes(h, "RI_GROUP1", n), entry(1, 9, 1));
  // No third sort was written, so the default stands. It is six bytes long in both containers,
  // whatever the width of the entries read.
  EXPECT_EQ(DefaultBytes(h, "RI_SORT3", 6), std::string("\x03\xFF\xFF\xFF\xFF\x01", 6));
}

// The expression starts where the field name ends: with length 1, "Criparam('P1')" is the name "C"
// and a call. The length of 2 does the same for "ABx+riparam".
TEST_P(ExtractEach, UserParametersAndReplaceText) {
  ReportBuilder b = Minimal();
  b.Raw(6, RecordBytes().U16(0, 1).U8(14, 1).Text(15, "Criparam('P1')+RIPA(\"P1\")").d)
      .Raw(109, RecordBytes().U16(0, 2).U8(16, 2).Text(17, "ABx+riparam([Third]) ").d)
      .Raw(6, RecordBytes().U16(0, 3).U8(14, 1).Text(15, "Dno call here").d)
      .Raw(124, Framed(4, 0, 0, 0).U8(34, 0).Text(35, "N").Append("").Append("riparam('Last')").d)
      .Replace("Dear <<NAME>>,\r\nsee <this>\n<<DATE>>");
  int32_t h = OpenIn(GetParam(), b);
  ASSERT_NE(h, 0) << LastError().message;
  // Each call counts, so P1, used twice in one expression, is listed twice. The third record has
  // no call and adds nothing.
  EXPECT_EQ(UserParams(h), (std::vector<std::string>{"P1", "P1", "Third", "Last"}));
  // CR and LF each become one blank: the CR LF pair gives two, the lone LF one.
  EXPECT_EQ(Handle(h)->replaceText.value_or("<none>"), "Dear <<NAME>>,  see <this> <<DATE>>");
}

TEST_P(ExtractEach, LongExpressionsAndTheScanBuffer) {
  // The first call is looked for in the whole expression; what follows a call is kept for the
  // next one only as far as the 1024-byte scan buffer reaches.
  const std::string pad(1100, ' ');
  ReportBuilder b = Minimal();
  // "Far" starts past byte 1024 but is the first call of its expression, so it is found. "Beyond"
  // lies 1100 blanks behind the call for "Near", outside what the buffer keeps, and is lost. The
  // third record shows that the walk goes on with the next expression.
  b.Raw(109, RecordBytes().U16(0, 1).U8(16, 1).Text(17, "A" + pad + "riparam('Far')").d)
      .Raw(109, RecordBytes()
                    .U16(0, 2)
                    .U8(16, 1)
                    .Text(17, "Briparam('Near')" + pad + "riparam('Beyond')")
                    .d)
      .Raw(109, RecordBytes().U16(0, 3).U8(16, 1).Text(17, "Criparam('Next')").d);
  int32_t h = OpenIn(GetParam(), b);
  ASSERT_NE(h, 0) << LastError().message;
  EXPECT_EQ(UserParams(h), (std::vector<std::string>{"Far", "Near", "Next"}));
}

// A report without these records must open all the same, with an empty field list and a
// replaceText that has no value, which is not the same as an empty text.
TEST_P(ExtractEach, ReportWithoutListsKeepsDefaults) {
  int32_t h = OpenIn(GetParam(), Minimal());
  ASSERT_NE(h, 0) << LastError().message;
  EXPECT_TRUE(Handle(h)->fields.empty());
  EXPECT_FALSE(Handle(h)->replaceText.has_value());
  // The length is passed because the last byte is zero; without it the string would end one byte
  // early. An unused group has direction 0 where an unused sort has 1.
  EXPECT_EQ(DefaultBytes(h, "RI_GROUP1", 6), std::string("\x01\xFF\xFF\xFF\xFF\x00", 6));
}

// Runs every ExtractEach test once per container and puts the container's name into the test name.
INSTANTIATE_TEST_SUITE_P(Containers, ExtractEach,
                         ::testing::Values(Container::Library, Container::Compound),
                         [](const auto& info) { return ContainerName(info.param); });

}  // namespace
