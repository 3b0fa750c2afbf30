// The enumerations over reports opened by chooseReport from a library and from a report
// compound file written with the report builder: fields and their aliases, the report's own
// sort and group levels in each container's id width, relations, parameters, replace tokens.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "runtime/api/testing/open_fixture.h"

namespace {

using ktw::testing::ReportBuilder;
using namespace ktw::rt;

// Builds one sales report and walks its lists through the exported first/next calls, once as a
// library entry and once as a compound file. The record helpers write the byte layout of the
// container under test, OpenSales assembles them into a report and opens it, and Items collects a
// walk into a vector. The expected lists are the same for both containers, so a difference in how
// either layout is read shows up as a failure. Overrides set on the handle are checked by walking
// the list again.
class ReportLists : public OpenFixture, public ::testing::WithParamInterface<Container> {
 protected:
  bool Library() const { return GetParam() == Container::Library; }

  // A plain field of the current relation (type 9 in a library, 113 in a report file).
  RecordBytes PlainField(uint16_t id, const std::string& name, uint32_t attributes = 0,
                         uint8_t kind = 1) const {
    // Attributes start at offset 2 in both layouts but take two bytes in a library and four in a
    // compound file, which moves the kind from 4 to 6 and the name from 13 to 15.
    if (Library()) return RecordBytes(13).U16(0, id).U16(2, attributes).U8(4, kind).Text(13, name);
    return RecordBytes(15).U16(0, id).U32(2, attributes).U8(6, kind).Text(15, name);
  }
  // A field that takes the alias of the field with id `ref` (type 7 / 110).
  RecordBytes ReferringField(uint16_t id, uint16_t ref, const std::string& name) const {
    // The referred id moves by two bytes between the layouts, from 13 to 15, but the name moves by
    // three, from 17 to 20, so one offset cannot be derived from the other by a fixed shift.
    if (Library()) return RecordBytes(17).U16(0, id).U8(4, 1).U16(13, ref).Text(17, name);
    return RecordBytes(20).U16(0, id).U8(6, 1).U16(15, ref).Text(20, name);
  }
  // A calculated field of alias 0 with its expression (type 6 / 109).
  RecordBytes CalculatedField(uint16_t id, const std::string& name,
                              const std::string& expression) const {
    // The name starts right after its length byte and the expression follows it directly. For
    // DISCOUNT, 8 characters, a library record has the length at 14, the name at 15 to 22 and the
    // expression from 23; a compound record has them at 16, 17 to 24 and from 25.
    const size_t at = Library() ? 15 : 17;
    RecordBytes r(at);
    if (Library())
      r.U16(0, id).U8(4, 0x02).U8(13, 0).U8(14, static_cast<uint32_t>(name.size()));
    else
      r.U16(0, id).U8(6, 0x02).U8(15, 0).U8(16, static_cast<uint32_t>(name.size()));
    for (size_t i = 0; i < name.size(); ++i) r.U8(at + i, static_cast<uint8_t>(name[i]));
    return r.Append(expression);
  }
  ReportBuilder& Add(ReportBuilder& b, uint16_t libraryType, uint16_t fileType,
                     const RecordBytes& r) const {
    return b.Raw(Library() ? libraryType : fileType, r.d);
  }
  KvRelationRecord Relation(uint8_t id, const std::string& alias, const std::string& file,
                            const std::string& index, const std::string& tag) const {
    KvRelationRecord rel;
    // The fixed part is 5 bytes in a library and 7 in a compound file; all but the relation id
    // stay zero.
    rel.fixed.assign(Library() ? 5 : 7, 0);
    rel.fixed[0] = id;
    rel.linkField = "CUSTNO";
    rel.relatedFile = file;
    rel.indexFile = index;
    rel.tag = tag;
    rel.alias = alias;
    return rel;
  }

  // Orders (master, alias M) related to customers (C, relation 1) and items (I, relation 2).
  int32_t OpenSales() {
    ReportBuilder b = Minimal();
    b.MasterAlias("M");
    // The order of records matters from here on: a plain field belongs to the relation added last
    // before it, or to the master if there is none yet.
    Add(b, REC_FIELD9, REC_FIELD113, PlainField(0x0102, "ORDERNO"));
    Add(b, REC_FIELD9, REC_FIELD113, PlainField(0x0103, "MEMO", 0x0001));
    // The two parameter calls differ on purpose in case, length of the function name, spacing and
    // quotes; the parameter walk must find both Rate and Extra.
    Add(b, REC_CALCEXPR, REC_CALCEXPR4,
        CalculatedField(0x0104, "DISCOUNT", "AMOUNT * RIPARAM('Rate') + ripa (\"Extra\")"));
    b.Relation(Relation(1, "C", "CUSTOMER.DBF", "CUSTNO.NDX", "BYNO"), true);
    Add(b, REC_FIELD9, REC_FIELD113, PlainField(0x0201, "NAME"));
    b.Relation(Relation(2, "I", "ITEMS.DBF", "\xFF", ""), false);
    Add(b, REC_FIELD9, REC_FIELD113, PlainField(0x0301, "PART"));
    Add(b, REC_FIELD, REC_FIELD110, ReferringField(0x0302, 0x0201, "CITY"));
    // Levels: ascending NAME, descending ORDERNO; groups by ORDERNO, then PART.
    b.Sort(1, 0x0201, true).Sort(2, 0x0102, false);
    b.Group(1, 0x0102, true).Group(2, 0x0301, false);
    // Only the doubly bracketed words count as replace tokens; <order> must not be listed.
    b.Replace("Dear <<NAME>>,\r\nyour <order> of <<DATE>>");
    return OpenIn(GetParam(), b);
  }

  using Walk = int32_t (*)(int32_t, char*, int32_t);
  static std::vector<std::string> Items(int32_t h, Walk first, Walk next) {
    std::vector<std::string> items;
    char buf[129];
    // The walk ends at the first 0, which leaves the "No more ..." error on the handle for the
    // caller to check. The limit of 50 keeps a next call that never ends from hanging the test.
    for (int32_t r = first(h, buf, sizeof buf); r && items.size() < 50;
         r = next(h, buf, sizeof buf))
      items.emplace_back(buf);
    return items;
  }
};

TEST_P(ReportLists, FieldsSortsAndGroups) {
  int32_t h = OpenSales();
  ASSERT_NE(h, 0) << LastError().message;
  EXPECT_EQ(Items(h, Export_getFirstFieldName, Export_getNextFieldName),
            (std::vector<std::string>{"M.ORDERNO", "M.MEMO", "M.DISCOUNT", "C.NAME", "I.PART",
                                      "C.CITY"}));
  EXPECT_EQ(LastError(h).message, "No more fields");
  // MEMO carries an attribute that rules it out; the calculated field lacks kind 0x10.
  char buf[129];
  std::vector<std::string> sortable;
  for (int32_t r = Export_getFirstFilteredFieldName(h, buf, sizeof buf, 1); r;
       r = Export_getNextFilteredFieldName(h, buf, sizeof buf, 1))
    sortable.emplace_back(buf);
  EXPECT_EQ(sortable, (std::vector<std::string>{"M.ORDERNO", "C.NAME", "I.PART", "C.CITY"}));

  EXPECT_EQ(Items(h, Export_getFirstSortField, Export_getNextSortField),
            (std::vector<std::string>{"+C.NAME", "-M.ORDERNO"}));
  Error e = LastError(h);
  EXPECT_EQ(e.letter, 'I');
  EXPECT_EQ(e.message, "No more sort fields");
  // Unlike sort fields, group fields come back without a leading sign.
  EXPECT_EQ(Items(h, Export_getFirstGroupField, Export_getNextGroupField),
            (std::vector<std::string>{"M.ORDERNO", "I.PART"}));
  EXPECT_EQ(LastError(h).message, "No more group fields");

  // An override replaces one level and keeps the others.
  ASSERT_EQ(Export_setSortField(h, "+I.PART", 2), 1);
  EXPECT_EQ(Items(h, Export_getFirstSortField, Export_getNextSortField),
            (std::vector<std::string>{"+C.NAME", "+I.PART"}));
}

TEST_P(ReportLists, JoinsParametersAndReplaceTokens) {
  int32_t h = OpenSales();
  ASSERT_NE(h, 0) << LastError().message;
  char table[256], alias[9];
  std::vector<std::pair<std::string, std::string>> joins;
  for (int32_t r = Export_getFirstJoinInfo(h, table, sizeof table, alias, sizeof alias); r;
       r = Export_getNextJoinInfo(h, table, sizeof table, alias, sizeof alias))
    joins.emplace_back(alias, table);
  EXPECT_EQ(joins, (std::vector<std::pair<std::string, std::string>>{{"C", "CUSTOMER.DBF"},
                                                                     {"I", "ITEMS.DBF"}}));
  EXPECT_EQ(LastError(h).message, "No more related tables");
  // Number 1 selects the relation to C, so the next walk starts with the new table name; number 3
  // is refused because the report has only two relations.
  ASSERT_EQ(Export_setJoinInfo(h, "CLIENTS.DBF", "C", 1), 1);
  ASSERT_EQ(Export_getFirstJoinInfo(h, table, sizeof table, alias, sizeof alias), 1);
  EXPECT_STREQ(table, "CLIENTS.DBF");
  EXPECT_STREQ(alias, "C");
  EXPECT_EQ(Export_setJoinInfo(h, "X.DBF", "X", 3), 0);
  EXPECT_EQ(LastError(h).message, "Undefined job control variable: RI_ALIAS3");

  // The name is matched without regard to case: "rate" sets the parameter that the expression
  // spells Rate, and the walk returns the report's spelling. Extra was never set and is listed
  // with an empty value.
  ASSERT_EQ(Export_setUserParam(h, "rate", "0.15"), 1);
  char name[64], value[64];
  std::vector<std::pair<std::string, std::string>> params;
  for (int32_t r = Export_getFirstUserParam(h, name, sizeof name, value, sizeof value); r;
       r = Export_getNextUserParam(h, name, sizeof name, value, sizeof value))
    params.emplace_back(name, value);
  EXPECT_EQ(params,
            (std::vector<std::pair<std::string, std::string>>{{"Rate", "0.15"}, {"Extra", ""}}));
  EXPECT_EQ(LastError(h).message, "No more user parameters");

  EXPECT_EQ(Items(h, Export_getFirstReplace, Export_getNextReplace),
            (std::vector<std::string>{"<<NAME>>", "<<DATE>>"}));
  EXPECT_EQ(LastError(h).message, "No more replaceable strings");
}

INSTANTIATE_TEST_SUITE_P(Containers, ReportLists,
                         ::testing::Values(Container::Library, Container::Compound),
                         [](const auto& info) { return ContainerName(info.param); });

}  // namespace
