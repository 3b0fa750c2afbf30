// The list enumerations (fields, sort and group levels, joins, replaceable strings, user
// parameters) and the list setters, over handles whose report lists are made in the test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "job_variables.h"
#include "runtime/api/testing/accessors_fixture.h"
#include "runtime/core/strings.h"

using namespace ktw::rt;

namespace {

using Walk = int32_t (*)(int32_t, char*, int32_t);

class ListFrame : public AccessorFrame {
 protected:
  // Every item of a walk until it returns 0, with the error it ended on.
  struct WalkResult {
    std::vector<std::string> items;
    Error end;
  };
  // Calls first once and next from then on, so the result also covers the change from one to the
  // other. Any failing call ends the loop, not just the end of the list, so a caller must check
  // end.message to know that the list really ran out.
  static WalkResult Collect(int32_t h, Walk first, Walk next, int32_t size = 129) {
    WalkResult r;
    // Filling the buffer with 'x' gives the check after the loop its force: an empty text at the
    // end can only come from the failing call having written the terminator.
    std::vector<char> buf(static_cast<size_t>(size), 'x');
    for (Walk w = first; w(h, buf.data(), size); w = next) {
      r.items.emplace_back(buf.data());
      // Stops a walk that would not end. After 51 items the buffer still holds the last one, so
      // the check for an empty buffer below normally fails the test instead of letting it hang.
      if (r.items.size() > 50) break;
    }
    r.end = ReportError(h);
    EXPECT_EQ(buf[0], '\0') << "the end leaves an empty buffer";
    return r;
  }
  // Customers (alias C, number 1), the master table (alias M, number 0) and an alias whose
  // number no field uses.
  static TestReport SalesReport() {
    TestReport r;
    r.aliases = {{"C", 1}, {"M", 0}, {"X", 7}};
    // The second argument is the number matched against the aliases and the third is the field id.
    // 255 and 254 both come out under M, although M has number 0. TOTAL has 3, which no alias
    // carries, and its name comes back bare. CITY's id 70000 is above 0xFFFF, which matters to the
    // level tests.
    r.fields = {Field("ORDERNO", 255, 10), Field("NAME", 1, 11), Field("AMOUNT", 254, 12),
                Field("TOTAL", 3, 300, 0x40), Field("CITY", 1, 70000)};
    return r;
  }
};

TEST_F(ListFrame, FieldNamesCarryTheirAlias) {
  int32_t h = OpenReport(SalesReport());
  ASSERT_GT(h, 0);
  WalkResult all = Collect(h, Export_getFirstFieldName, Export_getNextFieldName);
  EXPECT_EQ(all.items,
            (std::vector<std::string>{"M.ORDERNO", "C.NAME", "M.AMOUNT", "TOTAL", "C.CITY"}));
  EXPECT_EQ(all.end.letter, 'I');
  EXPECT_EQ(all.end.message, "No more fields");
  // Past the end it stays at the end.
  char buf[32];
  // A walk that has ended must not wrap round to the head. A caller that asks once more gets 0 and
  // the same informational letter again.
  EXPECT_EQ(Export_getNextFieldName(h, buf, sizeof buf), 0);
  EXPECT_EQ(ReportError(h).letter, 'I');
}

TEST_F(ListFrame, FieldWalkStartsAtTheHeadWithoutGetFirst) {
  int32_t h = OpenReport(SalesReport());
  char buf[32];
  ASSERT_EQ(Export_getNextFieldName(h, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "M.ORDERNO");
  ASSERT_EQ(Export_getNextFieldName(h, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "C.NAME");
  // getFirst rewinds a walk already under way. The two getNext calls above have moved past ORDERNO
  // and NAME, and this one must give ORDERNO again.
  ASSERT_EQ(Export_getFirstFieldName(h, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "M.ORDERNO");

  // Without a report there are no fields, with or without getFirst.
  int32_t bare = NewHandle();
  EXPECT_EQ(Export_getNextFieldName(bare, buf, sizeof buf), 0);
  EXPECT_EQ(ReportError(bare).message, "No more fields");
  EXPECT_EQ(Export_getFirstFieldName(bare, buf, sizeof buf), 0);
  EXPECT_EQ(ReportError(bare).message, "No more fields");
}

TEST_F(ListFrame, FieldNamesAreGivenWholeOrNotAtAll) {
  TestReport report;
  report.aliases = {{"C", 1}};
  report.fields = {Field("CUSTNO", 1, 1), Field("AB", 1, 2)};
  int32_t h = OpenReport(report);
  char buf[16];
  // With the buffer full of 'x', the check on buf[0] below shows that a refused name leaves an
  // empty text and not an untouched or partly filled buffer.
  std::memset(buf, 'x', sizeof buf);
  // "C.CUSTNO" needs 9 bytes.
  EXPECT_EQ(Export_getFirstFieldName(h, buf, 4), 0);
  Error e = ReportError(h);
  EXPECT_EQ(e.letter, 'S');
  EXPECT_EQ(e.message, "Result buffer too small");
  EXPECT_EQ(buf[0], '\0');
  // The entry was taken: the walk goes on with the next one, which fits exactly.
  ASSERT_EQ(Export_getNextFieldName(h, buf, 5), 1);
  EXPECT_STREQ(buf, "C.AB");
  ASSERT_EQ(Export_getFirstFieldName(h, buf, 9), 1);
  EXPECT_STREQ(buf, "C.CUSTNO");
}

TEST_F(ListFrame, EnumeratorsCheckTheirBuffers) {
  int32_t h = OpenReport(SalesReport());
  char buf[16], other[16];
  const Walk walks[] = {Export_getFirstFieldName, Export_getNextFieldName,
                        Export_getFirstSortField, Export_getFirstGroupField,
                        Export_getFirstReplace,   Export_getNextReplace};
  // The report has no sort levels, group levels or replaceable strings, so those walks would
  // answer "No more ..." if they got as far as the list. The buffer messages show that the
  // arguments are checked first.
  for (Walk w : walks) {
    EXPECT_EQ(w(h, nullptr, 16), 0);
    EXPECT_EQ(ReportError(h).message, "Missing result-buffer argument");
    EXPECT_EQ(w(h, buf, 0), 0);
    EXPECT_EQ(ReportError(h).message, "Invalid result-buffer size");
    EXPECT_EQ(w(h, buf, -3), 0);
    EXPECT_EQ(ReportError(h).message, "Invalid result-buffer size");
  }
  EXPECT_EQ(Export_getFirstFilteredFieldName(h, nullptr, 16, 1), 0);
  EXPECT_EQ(ReportError(h).message, "Missing result-buffer argument");
  using PairWalk = int32_t (*)(int32_t, char*, int32_t, char*, int32_t);
  for (PairWalk w : {static_cast<PairWalk>(Export_getFirstJoinInfo),
                     static_cast<PairWalk>(Export_getFirstUserParam)}) {
    // Each buffer of the pair is tested alone, with the other one valid, so a check that looks at
    // just one of the two would be noticed.
    EXPECT_EQ(w(h, buf, 16, nullptr, 16), 0);
    EXPECT_EQ(ReportError(h).message, "Missing result-buffer argument");
    EXPECT_EQ(w(h, nullptr, 16, other, 16), 0);
    EXPECT_EQ(ReportError(h).message, "Missing result-buffer argument");
    EXPECT_EQ(w(h, buf, 16, other, 0), 0);
    EXPECT_EQ(ReportError(h).message, "Invalid result-buffer size");
    EXPECT_EQ(w(h, buf, 0, other, 16), 0);
    EXPECT_EQ(ReportError(h).message, "Invalid result-buffer size");
    // A missing buffer is told before a bad size of the other one.
    EXPECT_EQ(w(h, buf, 0, nullptr, 16), 0);
    EXPECT_EQ(ReportError(h).message, "Missing result-buffer argument");
  }
}

TEST_F(ListFrame, SortAndGroupFitness) {
  // The two predicates are called directly, without a handle. Most rows set a single bit, so a
  // failure points to one rule. For example, {0, 0x12, 0} is calculated through 0x02 and allowed
  // again through 0x10, so it passes both.
  struct Case {
    uint32_t attributes;
    uint8_t kind;
    uint32_t extra;
    bool sortable;
    bool groupable;
  } cases[] = {
      {0, 0, 0, true, true},
      // Bits that rule a field out of both.
      {0x0001, 0, 0, false, false},
      {0x0002, 0, 0, false, false},
      {0x0800, 0, 0, false, false},
      {0x2000, 0, 0, false, false},
      {0, 0, 0x0100, false, false},
      // 0x0400 and kind 0x40 rule out sorting only.
      {0x0400, 0, 0, false, true},
      {0, 0x40, 0, false, true},
      // A calculated field (kind 0x02 or attribute 0x40) needs kind 0x10 ...
      {0, 0x02, 0, false, false},
      {0x40, 0, 0, false, false},
      {0, 0x12, 0, true, true},
      {0x40, 0x10, 0, true, true},
      // ... and, for sorting, no extra bit 0x0002.
      {0x40, 0x10, 0x0002, false, true},
      // The extra bit 0x0002 alone does not matter.
      {0, 0, 0x0002, true, true},
      {0x0010, 0x01, 0x0001, true, true},
  };
  for (const Case& c : cases) {
    // The kind is cast to int because a uint8_t would be streamed as a character instead of a
    // number.
    SCOPED_TRACE(testing::Message() << std::hex << "attr " << c.attributes << " kind "
                                    << int(c.kind) << " extra " << c.extra);
    FieldEntry f = Field("F", 0, 1, c.attributes, c.kind, c.extra);
    EXPECT_EQ(FitForSorting(f), c.sortable);
    EXPECT_EQ(FitForGrouping(f), c.groupable);
  }
}

TEST_F(ListFrame, FilteredFieldWalksKeepTheFitFields) {
  TestReport report;
  report.aliases = {{"M", 0}};
  // MEMO's attribute 0x0002 rules it out of sorting and grouping. CALC (kind 0x40) and NOTE
  // (attribute 0x0400) are ruled out of sorting alone. QTY and CODE fit both, so the two filters
  // must give different lists from these five fields.
  report.fields = {Field("MEMO", 0, 1, 0x0002), Field("QTY", 0, 2), Field("CALC", 0, 3, 0, 0x40),
                   Field("NOTE", 0, 4, 0x0400), Field("CODE", 0, 5)};
  int32_t h = OpenReport(report);
  struct Case {
    // Kind 1 keeps the fields fit for sorting and kind 2 those fit for grouping. Other values,
    // here 0 and 7, are not refused but give the whole list.
    int32_t kind;
    std::vector<std::string> names;
  } cases[] = {
      {1, {"M.QTY", "M.CODE"}},
      {2, {"M.QTY", "M.CALC", "M.NOTE", "M.CODE"}},
      {0, {"M.MEMO", "M.QTY", "M.CALC", "M.NOTE", "M.CODE"}},
      {7, {"M.MEMO", "M.QTY", "M.CALC", "M.NOTE", "M.CODE"}},
  };
  // The cases share one handle, so each getFirst must rewind the walk that the case before ran to
  // its end. The kind is passed again with every getNext.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    std::vector<std::string> got;
    char buf[32];
    for (int32_t r = Export_getFirstFilteredFieldName(h, buf, sizeof buf, c.kind); r;
         r = Export_getNextFilteredFieldName(h, buf, sizeof buf, c.kind))
      got.emplace_back(buf);
    EXPECT_EQ(got, c.names);
    EXPECT_EQ(ReportError(h).message, "No more fields");
  }
}

// The report's own levels in both forms: 2-byte field ids in a library, 4-byte ids in a
// report compound file. A field id above 0xFFFF exists only in the wide form.
TEST_F(ListFrame, ReportLevelsNameTheirFieldsInBothForms) {
  for (bool library : {true, false}) {
    SCOPED_TRACE(library ? "library" : "report file");
    TestReport report = SalesReport();
    // 70000 does not fit in two bytes, so the library round names field 11 (C.NAME) instead and
    // only the wide round can reach C.CITY.
    const uint32_t cityId = library ? 11 : 70000;
    // Level takes the level number, the field id, the ascending flag and the form. Id 12 ascending
    // must read back as "+M.AMOUNT" and id 11 descending as "-C.NAME".
    report.sorts = {Level(1, 12, true, library), Level(2, 11, false, library)};
    // The two group levels differ in their ascending flag, yet the names expected below carry no
    // sign: the direction shows in sort items alone.
    report.groups = {Level(1, cityId, false, library), Level(2, 10, true, library)};
    int32_t h = OpenReport(report, library);
    ASSERT_GT(h, 0);
    WalkResult sorts = Collect(h, Export_getFirstSortField, Export_getNextSortField);
    EXPECT_EQ(sorts.items, (std::vector<std::string>{"+M.AMOUNT", "-C.NAME"}));
    EXPECT_EQ(sorts.end.letter, 'I');
    EXPECT_EQ(sorts.end.message, "No more sort fields");
    WalkResult groups = Collect(h, Export_getFirstGroupField, Export_getNextGroupField);
    EXPECT_EQ(groups.items, (std::vector<std::string>{library ? "C.NAME" : "C.CITY", "M.ORDERNO"}));
    EXPECT_EQ(groups.end.letter, 'I');
    EXPECT_EQ(groups.end.message, "No more group fields");
    Export_endReport(h);
  }
}

TEST_F(ListFrame, DecodingALevelReadsOnlyItsOwnForm) {
  // The strings are built with explicit lengths because several hold zero bytes, which would end a
  // plain literal. After the first byte comes the id, low byte first, so 34 12 reads as 0x1234.
  // The last byte is the direction, where any non-zero value, such as 5, means ascending.
  struct Case {
    std::string bytes;
    bool library;
    std::optional<uint32_t> id;
    bool ascending;
  } cases[] = {
      {std::string("\x01\x34\x12\x01", 4), true, 0x1234, true},
      {std::string("\x01\x34\x12\x00", 4), true, 0x1234, false},
      // The library form ignores what follows its four bytes.
      {std::string("\x01\x34\x12\x00\x56\x01", 6), true, 0x1234, false},
      {std::string("\x01\x78\x56\x34\x12\x05", 6), false, 0x12345678, true},
      {std::string("\x01\x78\x56\x34\x12\x00", 6), false, 0x12345678, false},
      {std::string("\x01\x34\x12\x01", 4), false, std::nullopt, false},
      {std::string("\x01\x34\x12", 3), true, std::nullopt, false},
      {std::string(), true, std::nullopt, false},
  };
  for (const Case& c : cases) {
    std::optional<SortGroupLevel> level = DecodeSortGroupLevel(c.bytes, c.library);
    // Whether a level comes back is compared first, as the lines below read the optional. Four
    // bytes are enough for the library form but too few for the wide one, which needs six.
    ASSERT_EQ(level.has_value(), c.id.has_value()) << c.bytes.size();
    if (!level) continue;
    EXPECT_EQ(level->fieldId, *c.id);
    EXPECT_EQ(level->ascending, c.ascending);
  }
}

TEST_F(ListFrame, LevelCountersAndTheirEnds) {
  TestReport report = SalesReport();
  report.sorts = {Level(1, 10, true, true)};
  int32_t h = OpenReport(report);
  char buf[32] = "";
  // getNext before any getFirst fails once without an error, then starts at the first.
  EXPECT_EQ(Export_getNextSortField(h, buf, sizeof buf), 0);
  EXPECT_EQ(ReportError(h).result, 0);
  ASSERT_EQ(Export_getNextSortField(h, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "+M.ORDERNO");
  // The group walk has its own counter. The sort walk is already running, yet the first getNext
  // here fails quietly as one not yet started, and not with "No more group fields".
  EXPECT_EQ(Export_getNextGroupField(h, buf, sizeof buf), 0);
  EXPECT_EQ(ReportError(h).result, 0);
  // Levels the report does not have name no field; levels past 8 do not exist.
  for (int i = 2; i <= 12; ++i) {
    SCOPED_TRACE(i);
    // The report has one level, so the calls for 2 to 8 find an empty level and those from 9 on go
    // past the limit. Both give the same message, and the walk must not come round to level 1
    // again.
    EXPECT_EQ(Export_getNextSortField(h, buf, sizeof buf), 0);
    EXPECT_EQ(ReportError(h).message, "No more sort fields");
  }
  // A level naming a field id the report lacks ends the walk too.
  TestReport missing = SalesReport();
  // Level 2 names field 10, which exists, so the failure below comes from level 1 alone: an
  // unknown id is reported as the end of the list and is not skipped in favour of the next level.
  missing.sorts = {Level(1, 999, true, true), Level(2, 10, true, true)};
  int32_t m = OpenReport(missing);
  EXPECT_EQ(Export_getFirstSortField(m, buf, sizeof buf), 0);
  EXPECT_EQ(ReportError(m).message, "No more sort fields");

  // Without a report the levels name no field.
  int32_t bare = NewHandle();
  EXPECT_EQ(Export_getFirstSortField(bare, buf, sizeof buf), 0);
  EXPECT_EQ(ReportError(bare).message, "No more sort fields");
  EXPECT_EQ(Export_getFirstGroupField(bare, buf, sizeof buf), 0);
  EXPECT_EQ(ReportError(bare).message, "No more group fields");
}

TEST_F(ListFrame, SortItemsMustFitWithTheirSign) {
  TestReport report = SalesReport();
  report.sorts = {Level(1, 11, true, true)};
  report.groups = {Level(1, 11, true, true)};
  int32_t h = OpenReport(report);
  char buf[16];
  // "+C.NAME" needs 8 bytes, "C.NAME" 7.
  EXPECT_EQ(Export_getFirstSortField(h, buf, 7), 0);
  EXPECT_EQ(ReportError(h).message, "Result buffer too small");
  EXPECT_EQ(buf[0], '\0');
  ASSERT_EQ(Export_getFirstSortField(h, buf, 8), 1);
  EXPECT_STREQ(buf, "+C.NAME");
  // Size 1 passes the argument check, which refuses zero and less, and fails on the fit instead.
  // The message therefore differs from "Invalid result-buffer size".
  EXPECT_EQ(Export_getFirstSortField(h, buf, 1), 0);
  EXPECT_EQ(ReportError(h).message, "Result buffer too small");
  ASSERT_EQ(Export_getFirstGroupField(h, buf, 7), 1);
  EXPECT_STREQ(buf, "C.NAME");
}

TEST_F(ListFrame, SetLevelsAreTextsGivenAsTheyStand) {
  TestReport report = SalesReport();
  report.sorts = {Level(1, 10, true, true), Level(2, 11, true, true)};
  report.groups = {Level(1, 12, true, true)};
  int32_t h = OpenReport(report);
  // Number 2 replaces a level the report has, while 3 adds one it lacks. Level 1 is left alone and
  // must still come from the report's own record.
  ASSERT_EQ(Export_setSortField(h, "-C.CITY", 2), 1);
  ASSERT_EQ(Export_setSortField(h, "+M.AMOUNT", 3), 1);
  // The setter does not look the name up among the report's fields, so a text that names none is
  // stored and handed back by the walk unchanged.
  ASSERT_EQ(Export_setGroupField(h, "NOT.A.FIELD", 1), 1);
  EXPECT_EQ(Effective(h, "RI_SORT2"), "-C.CITY");
  WalkResult sorts = Collect(h, Export_getFirstSortField, Export_getNextSortField);
  EXPECT_EQ(sorts.items, (std::vector<std::string>{"+M.ORDERNO", "-C.CITY", "+M.AMOUNT"}));
  WalkResult groups = Collect(h, Export_getFirstGroupField, Export_getNextGroupField);
  EXPECT_EQ(groups.items, (std::vector<std::string>{"NOT.A.FIELD"}));
  // A control file's text counts the same way; clearing the override shows it.
  ASSERT_TRUE(H(h).SetJobControlValue("RI_SORT2", "+C.NAME"));
  // An empty text removes the value set through the API instead of storing an empty level. The
  // control file's "+C.NAME", hidden until now by "-C.CITY", then becomes the effective value.
  ASSERT_EQ(Export_setSortField(h, "", 2), 1);
  char buf[32];
  ASSERT_EQ(Export_getFirstSortField(h, buf, sizeof buf), 1);
  ASSERT_EQ(Export_getNextSortField(h, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "+C.NAME");

  struct Bad {
    int32_t (*set)(int32_t, const char*, int32_t);
    int32_t number;
    const char* message;
  } bad[] = {
      {Export_setSortField, 0, "Invalid sort-field number"},
      {Export_setSortField, 9, "Invalid sort-field number"},
      {Export_setSortField, -1, "Invalid sort-field number"},
      {Export_setGroupField, 0, "Invalid group-field number"},
      {Export_setGroupField, 9, "Invalid group-field number"},
  };
  // Levels are numbered from 1 to 8, so 0 and 9 are the nearest values outside the range on either
  // side. The text "+X" is short enough that only the number can be at fault.
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.number);
    EXPECT_EQ(b.set(h, "+X", b.number), 0);
    Error e = ReportError(h);
    EXPECT_EQ(e.letter, 'S');
    EXPECT_EQ(e.message, b.message);
  }
  // Lengths past the keys' widths are refused.
  EXPECT_EQ(Export_setSortField(h, std::string(141, 'f').c_str(), 1), 0);
  EXPECT_EQ(ReportError(h).message, "Invalid value width for RI_SORT1");
  // The group key is narrower than the sort key's refusal above suggests: 140 characters are
  // already too many here, and the 139 set below are the most it takes.
  EXPECT_EQ(Export_setGroupField(h, std::string(140, 'f').c_str(), 1), 0);
  EXPECT_EQ(ReportError(h).message, "Invalid value width for RI_GROUP1");
  ASSERT_EQ(Export_setGroupField(h, std::string(139, 'f').c_str(), 1), 1);
}

TEST_F(ListFrame, JoinsReadTheReportsRelationsAndTheSetForm) {
  TestReport report = SalesReport();
  // A relation reads alias=table,index,tag, where the index and tag may be empty. The walk gives
  // back just the first two parts, so the byte 0xFF in the third relation's index must not disturb
  // it.
  report.relations = {"C=CUSTOMER,CUSTNO.NDX,BYNO", "I=ITEMS,,", "P=PARTS,\xFF,"};
  int32_t h = OpenReport(report);
  ASSERT_GT(h, 0);
  char table[64], alias[16];
  std::vector<std::pair<std::string, std::string>> got;
  for (int32_t r = Export_getFirstJoinInfo(h, table, sizeof table, alias, sizeof alias); r;
       r = Export_getNextJoinInfo(h, table, sizeof table, alias, sizeof alias))
    got.emplace_back(table, alias);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                     {"CUSTOMER", "C"}, {"ITEMS", "I"}, {"PARTS", "P"}}));
  Error e = ReportError(h);
  EXPECT_EQ(e.letter, 'I');
  EXPECT_EQ(e.message, "No more related tables");

  // What setJoinInfo stores is what the walk gives back.
  ASSERT_EQ(Export_setJoinInfo(h, "CLIENTS", "C", 1), 1);
  EXPECT_EQ(Effective(h, "RI_ALIAS1"), "C = CLIENTS");
  ASSERT_EQ(Export_getFirstJoinInfo(h, table, sizeof table, alias, sizeof alias), 1);
  EXPECT_STREQ(table, "CLIENTS");
  EXPECT_STREQ(alias, "C");
  ASSERT_EQ(Export_getNextJoinInfo(h, table, sizeof table, alias, sizeof alias), 1);
  EXPECT_STREQ(table, "ITEMS");
  // Each text is cut to its buffer.
  ASSERT_EQ(Export_getFirstJoinInfo(h, table, 4, alias, 1), 1);
  EXPECT_STREQ(table, "CLI");
  EXPECT_STREQ(alias, "");
}

TEST_F(ListFrame, JoinWalkCountersAndBadValues) {
  TestReport report = SalesReport();
  report.relations = {"C=CUSTOMER,,", "I=ITEMS,,"};
  int32_t h = OpenReport(report);
  char table[32], alias[16];
  // The join counter behaves like those of the levels: without a getFirst the first call fails
  // with no error recorded, and the second gives relation 1.
  EXPECT_EQ(Export_getNextJoinInfo(h, table, sizeof table, alias, sizeof alias), 0);
  EXPECT_EQ(ReportError(h).result, 0);
  ASSERT_EQ(Export_getNextJoinInfo(h, table, sizeof table, alias, sizeof alias), 1);
  EXPECT_STREQ(table, "CUSTOMER");

  // The walk stands at relation 1, so the next step reads this value. A text without '=' cannot be
  // split, which is an error of its own with letter S and not the end of the list.
  ASSERT_TRUE(H(h).SetJobControlValue("RI_ALIAS2", "NOEQUALS"));
  EXPECT_EQ(Export_getNextJoinInfo(h, table, sizeof table, alias, sizeof alias), 0);
  Error e = ReportError(h);
  EXPECT_EQ(e.letter, 'S');
  EXPECT_EQ(e.message, "Invalid join string");

  // The alias ends at the first '=' and the table at the first comma after it, so "C=A=B,I,T"
  // gives C and A=B. Either side may be empty, and blanks around the '=' are dropped. Only a
  // missing '=' makes the split fail.
  struct Split {
    const char* value;
    bool ok;
    const char* table;
    const char* alias;
  } splits[] = {
      {"C=CUST,IDX,TAG", true, "CUST", "C"},
      {"C = CUST", true, "CUST", "C"},
      {"C=CUST", true, "CUST", "C"},
      {"C=", true, "", "C"},
      {"=CUST,,", true, "CUST", ""},
      {"C=A=B,I,T", true, "A=B", "C"},
      {"CUST", false, "", ""},
      {"", false, "", ""},
  };
  for (const Split& s : splits) {
    SCOPED_TRACE(s.value);
    std::string t, a;
    ASSERT_EQ(SplitJoinValue(s.value, t, a), s.ok);
    if (!s.ok) continue;
    EXPECT_EQ(t, s.table);
    EXPECT_EQ(a, s.alias);
  }
}

// A relation value longer than RI_ALIASn's 150 characters is cut when the record is built. When
// the cut falls inside the related file, the value has lost its index and tag: the walk must
// refuse it rather than hand back a table name that is not the report's.
TEST_F(ListFrame, AReportJoinCutInsideItsTableIsRefused) {
  TestReport report = SalesReport();
  // The path is 8 + 180 + 13 = 201 characters, so with "C=" in front the cut at 150 falls well
  // inside it and no comma is left.
  const std::string longFile = "C:\\DATA\\" + std::string(180, 'd') + "\\CUSTOMER.DBF";
  // This path has 3 + 120 + 4 = 127 characters. With "I=" and ",ITEMS.NDX," the whole value comes
  // to 140 and stays below the 150, so it is not cut.
  const std::string fits = "D:\\" + std::string(120, 'f') + ".DBF";
  report.relations = {"C=" + longFile + ",CUSTNO.NDX,BYNO", "I=" + fits + ",ITEMS.NDX,"};
  int32_t h = OpenReport(report);
  ASSERT_GT(h, 0);
  // The table buffer is larger than either path, so nothing seen below can be a shortening by the
  // caller's buffer.
  char table[300], alias[16];
  EXPECT_EQ(Export_getFirstJoinInfo(h, table, sizeof table, alias, sizeof alias), 0);
  Error e = ReportError(h);
  EXPECT_EQ(e.letter, 'S');
  EXPECT_EQ(e.message, "Invalid join string");
  EXPECT_STREQ(table, "");
  EXPECT_STREQ(alias, "");
  // The next relation fits with its index part and is given whole.
  ASSERT_EQ(Export_getNextJoinInfo(h, table, sizeof table, alias, sizeof alias), 1);
  EXPECT_EQ(std::string(table), fits);
  EXPECT_STREQ(alias, "I");
  // Setting the join gives the relation a value of the set form, which reads back.
  ASSERT_EQ(Export_setJoinInfo(h, "CUSTOMER.DBF", "C", 1), 1);
  ASSERT_EQ(Export_getFirstJoinInfo(h, table, sizeof table, alias, sizeof alias), 1);
  EXPECT_STREQ(table, "CUSTOMER.DBF");
  EXPECT_STREQ(alias, "C");
}

TEST_F(ListFrame, SetJoinInfoChecks) {
  TestReport report = SalesReport();
  report.relations = {"C=CUSTOMER,,"};
  int32_t h = OpenReport(report);
  // Join numbers run from 1 to 99, so 0 and 100 are refused as numbers. 2 and 99 are valid
  // numbers, but the report has one relation and their keys are undefined, which is reported with
  // letter D instead of S.
  struct Case {
    const char* table;
    const char* alias;
    int32_t number;
    int32_t result;
    char letter;
    const char* message;
  } cases[] = {
      {"T", nullptr, 1, 0, 'S', "Missing alias name"},
      {"T", "", 1, 0, 'S', "Missing alias name"},
      {"T", "C", 0, 0, 'S', "Invalid alias number"},
      {"T", "C", 100, 0, 'S', "Invalid alias number"},
      // An empty table changes nothing.
      {"", "C", 1, 1, 0, nullptr},
      {nullptr, "C", 1, 1, 0, nullptr},
      {"T", "C", 2, 0, 'D', "Undefined job control variable: RI_ALIAS2"},
      {"T", "C", 99, 0, 'D', "Undefined job control variable: RI_ALIAS99"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    // The error is cleared before each case. Otherwise the two cases that succeed without a change
    // would read the message left by the failure before them.
    H(h).errorInfo.ResetError();
    EXPECT_EQ(Export_setJoinInfo(h, c.table, c.alias, c.number), c.result);
    Error e = ReportError(h);
    if (c.message) {
      EXPECT_EQ(e.letter, c.letter);
      EXPECT_EQ(e.message, c.message);
    } else {
      EXPECT_EQ(e.result, 0);
    }
    // Checked after every case, so neither a refused call nor an empty table may have touched
    // relation 1.
    EXPECT_EQ(Effective(h, "RI_ALIAS1"), "C=CUSTOMER,,");
  }
  // "alias = table" must fit the key's 150 characters.
  EXPECT_EQ(Export_setJoinInfo(h, std::string(147, 't').c_str(), "C", 1), 0);
  EXPECT_EQ(ReportError(h).message, "Invalid value width for RI_ALIAS1");
  EXPECT_EQ(Export_setJoinInfo(h, std::string(146, 't').c_str(), "C", 1), 1);
}

TEST_F(ListFrame, ReplaceTokensInDoubleBrackets) {
  // A token runs from "<<" to the next ">>". In "<<>> <<<X>> >>" the empty pair counts as a token,
  // the third '<' belongs to the second one, and the last ">>" opens nothing and is ignored. The
  // absent text must behave like an empty one.
  struct Case {
    std::optional<std::string> text;
    std::vector<std::string> tokens;
  } cases[] = {
      {"Dear <<NAME>>, see <page> and <<DATE>>.", {"<<NAME>>", "<<DATE>>"}},
      {"<<A>><<B>>", {"<<A>>", "<<B>>"}},
      {"<<>> <<<X>> >>", {"<<>>", "<<<X>>"}},
      {"<<OPEN without an end", {}},
      {"no tokens at all", {}},
      {"", {}},
      {std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.value_or("(none)"));
    TestReport report = SalesReport();
    report.replace = c.text;
    int32_t h = OpenReport(report);
    WalkResult r = Collect(h, Export_getFirstReplace, Export_getNextReplace);
    EXPECT_EQ(r.items, c.tokens);
    EXPECT_EQ(r.end.letter, 'I');
    EXPECT_EQ(r.end.message, "No more replaceable strings");
    Export_endReport(h);
  }
}

TEST_F(ListFrame, ReplaceTokensAreCutAndTheWalkStartsWithoutGetFirst) {
  TestReport report = SalesReport();
  report.replace = "<<CUSTOMER>> <<DATE>>";
  int32_t h = OpenReport(report);
  char buf[16];
  // Six bytes hold five characters of the token and the terminator. The rest of a shortened token
  // is not given later: the next call moves on to <<DATE>>.
  ASSERT_EQ(Export_getNextReplace(h, buf, 6), 1);
  EXPECT_STREQ(buf, "<<CUS");
  ASSERT_EQ(Export_getNextReplace(h, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "<<DATE>>");
  EXPECT_EQ(Export_getNextReplace(h, buf, sizeof buf), 0);
  EXPECT_EQ(ReportError(h).message, "No more replaceable strings");
  // A one-byte buffer holds no token: the call fails and says why.
  EXPECT_EQ(Export_getFirstReplace(h, buf, 1), 0);
  EXPECT_EQ(ReportError(h).message, "Result buffer too small");
  ASSERT_EQ(Export_getNextReplace(h, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "<<DATE>>");
}

TEST_F(ListFrame, UserParametersWithTheirValues) {
  TestReport report = SalesReport();
  report.params = {"Region", "Year", "Quarter"};
  int32_t h = OpenReport(report);
  ASSERT_GT(h, 0);
  // Parameter names are matched without regard to case, and the walk gives them in the report's
  // spelling. Region has a value from the API and one from the control file, and "West" from the
  // API must win although "North" is set later.
  ASSERT_EQ(Export_setUserParam(h, "region", "West"), 1);
  ASSERT_TRUE(H(h).SetJobControlValue("YEAR", "1999"));
  ASSERT_TRUE(H(h).SetJobControlValue("Region", "North"));
  // Ordinary keys are not user parameters, even when set.
  ASSERT_EQ(Export_setCopies(h, 4), 1);

  std::vector<std::pair<std::string, std::string>> got;
  char name[32], value[32];
  for (int32_t r = Export_getFirstUserParam(h, name, sizeof name, value, sizeof value); r;
       r = Export_getNextUserParam(h, name, sizeof name, value, sizeof value))
    got.emplace_back(name, value);
  // The walk follows the order of the report's parameters. Quarter was given no value and still
  // appears, with an empty text.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                     {"Region", "West"}, {"Year", "1999"}, {"Quarter", ""}}));
  Error e = ReportError(h);
  EXPECT_EQ(e.letter, 'I');
  EXPECT_EQ(e.message, "No more user parameters");
  EXPECT_EQ(std::string(name), "");

  // Name and value are each shortened to their own buffer, 4 bytes for "Reg" and 3 for "We", and
  // the call still succeeds.
  ASSERT_EQ(Export_getFirstUserParam(h, name, 4, value, 3), 1);
  EXPECT_STREQ(name, "Reg");
  EXPECT_STREQ(value, "We");
  // A value past the parameters' 254 characters is refused.
  EXPECT_EQ(Export_setUserParam(h, "Quarter", std::string(255, 'q').c_str()), 0);
  EXPECT_EQ(ReportError(h).message, "Invalid value width for Quarter");
}

TEST_F(ListFrame, UserParameterWalkNeedsAStart) {
  TestReport report = SalesReport();
  report.params = {"Region"};
  int32_t h = OpenReport(report);
  char name[32], value[32];
  // This walk differs from the level and join walks: without a getFirst it reports the end of the
  // list at once, although the report does have a parameter.
  EXPECT_EQ(Export_getNextUserParam(h, name, sizeof name, value, sizeof value), 0);
  EXPECT_EQ(ReportError(h).message, "No more user parameters");
  int32_t bare = NewHandle();
  EXPECT_EQ(Export_getFirstUserParam(bare, name, sizeof name, value, sizeof value), 0);
  EXPECT_EQ(ReportError(bare).message, "No more user parameters");
}

}  // namespace
