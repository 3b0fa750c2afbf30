// The runtime record: key table, widths and enforcement, the effective value, typed accessors,
// the changed-variable walks, and building the record from a report.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/api/testing/frame_fixture.h"
#include "runtime/core/key_table.h"
#include "runtime/core/report_handle.h"
#include "runtime/core/strings.h"

using namespace ktw::rt;

namespace {

// "letter text" of a failed call, "" for success.
template <class T>
std::string Said(const Result<T>& result) {
  // Letter and text are compared as one string, so expecting "" also proves that the call
  // succeeded.
  return result ? ""
                : std::string(1, LetterChar(result.failure().letter)) + " " + result.failure().text;
}

// A report built in the test, read through the narrow interface.
struct FakeReport : ReportSource {
  // Left untouched, the fake is a report that reads without errors: it names a data source, has no
  // fills and its lists are empty.
  std::string dataSource = "SALESDB";
  std::map<KeySource, std::string> fills;
  std::vector<std::string> sorts, groups, relations, params;
  std::optional<std::string> replace;
  std::vector<FieldEntry> fieldList;
  // None stands for no failure, because AddFixedKeys never asks for a row whose source is None.
  KeySource failingFill = KeySource::None;
  bool failHeader = false;
  bool failReplace = false;
  // Points to a flag outside the fake, since the build destroys the report right after closing it
  // and the test could not ask the object itself.
  bool* closed = nullptr;

  static Failure ReadError() { return {ErrorLetter::kLibrary, "Error reading report record"}; }
  Result<void> ReadReportHeader() override {
    if (failHeader) return ReadError();
    return Success();
  }
  Result<std::string> ReadDataSourceName() override { return dataSource; }
  Result<void> ReadAliasesAndFields(CReportHandle& h) override {
    // The real reader also delivers through the handle, so the fake fills the handle's list
    // directly and returns only success.
    h.fields = fieldList;
    return Success();
  }
  Result<std::string> FillKey(KeySource source) override {
    if (source == failingFill) return ReadError();
    auto it = fills.find(source);
    // A source without a fill reads as empty text, which makes AddFixedKeys fall back to the row's
    // fixed default.
    return it == fills.end() ? std::string() : it->second;
  }
  static Result<ReadResult> Next(const std::vector<std::string>& list, size_t& pos, bool first,
                                 std::string& out) {
    // The first call of a walk rewinds, so a list can be read again. At the end the output is left
    // alone: with two sort entries, calls 1 and 2 return Found and call 3 returns End.
    if (first) pos = 0;
    if (pos >= list.size()) return ReadResult::End;
    out = list[pos++];
    return ReadResult::Found;
  }
  // Each list keeps its own position, so one walk does not move another.
  size_t sortPos = 0, groupPos = 0, relPos = 0, paramPos = 0;
  Result<ReadResult> NextSortEntry(bool f, std::string& e) override {
    return Next(sorts, sortPos, f, e);
  }
  Result<ReadResult> NextGroupEntry(bool f, std::string& e) override {
    return Next(groups, groupPos, f, e);
  }
  Result<ReadResult> NextRelationValue(bool f, std::string& v) override {
    return Next(relations, relPos, f, v);
  }
  Result<ReadResult> NextUserParameter(bool f, std::string& n) override {
    return Next(params, paramPos, f, n);
  }
  Result<std::optional<std::string>> ReadReplaceText() override {
    if (failReplace) return ReadError();
    return replace;
  }
  void Close() override {
    if (closed) *closed = true;
  }
};

// A handle whose record holds defaults only, as getNewReportHandle makes it.
struct DefaultsHandle : ::testing::Test {
  CReportHandle h;
  // Without a report or a caller's buffer the build opens nothing, asks nobody and copies nothing
  // back.
  void SetUp() override { ASSERT_TRUE(h.BuildRuntimeRecord(nullptr, 0)); }
  std::string Text(const char* key) {
    // The getter cuts to the buffer it is given, so this one must be larger than the longest value
    // stored here, 1024 characters.
    char buf[2048];
    EXPECT_TRUE(h.GetJobText(key, buf, sizeof buf)) << key;
    return buf;
  }
  std::string LastError() const {
    // Empty when the handle holds no message or its letter is kNone, which is how tests check that
    // nothing was recorded.
    return h.errorInfo.message() && h.errorInfo.letter() != ErrorLetter::kNone
               ? std::string(1, LetterChar(h.errorInfo.letter())) + " " + *h.errorInfo.message()
               : "";
  }
};

TEST(KeyTable, NamesMatchTheStringTable) {
  EXPECT_EQ(KeyTable().size(), 38u);
  EXPECT_EQ(LoadRuntimeString(kDataSourceIdsId), kDataSourceKey);
  // Starts at the data-source id, 11150, and is raised before each comparison, so the 38 rows must
  // run from 11151 to 11188 without a gap or a swap.
  uint32_t id = kDataSourceIdsId;
  for (const KeyRow& row : KeyTable()) {
    EXPECT_EQ(row.stringId, ++id) << row.name;
    EXPECT_EQ(LoadRuntimeString(row.stringId), row.name);
    // A text default wider than its key would be cut when the key is added, so the table must not
    // hold one.
    EXPECT_LE(row.fixedDefault.size(), row.width);
  }
  EXPECT_EQ(LoadRuntimeString(kSortFormatId), kSortKeyFormat);
  EXPECT_EQ(LoadRuntimeString(kGroupFormatId), kGroupKeyFormat);
  EXPECT_EQ(LoadRuntimeString(kAliasFormatId), kAliasKeyFormat);
  EXPECT_LE(kAliasFormatId, uint32_t{IDS_KEY_LAST});
}

TEST_F(DefaultsHandle, RecordOrderAndDefaults) {
  std::vector<std::string> names;
  for (const auto& v : h.record()) names.push_back(v.name);
  // One data-source key, 38 fixed keys, then eight sort and eight group keys: 55 entries. Alias
  // keys and user parameters need a report. The index checks below mark the borders, such as 38
  // for the last fixed key and 39 for the first sort key.
  ASSERT_EQ(names.size(), 1u + 38u + 16u);
  EXPECT_EQ(names[0], "RI_DSOURCE");
  EXPECT_EQ(names[1], "RI_DB");
  EXPECT_EQ(names[38], "DUMMY_STATUS_FILE");
  EXPECT_EQ(names[39], "RI_SORT1");
  EXPECT_EQ(names[46], "RI_SORT8");
  EXPECT_EQ(names[47], "RI_GROUP1");
  EXPECT_EQ(names[54], "RI_GROUP8");
  struct Case {
    const char* key;
    const char* value;
  } cases[] = {{"RI_CHKTIME", "R"},         {"RI_NOESC", "F"},   {"RI_BEGPAGE", "0"},
               {"RI_ENDPAGE", "999999999"}, {"RI_TEST", "F"},    {"RI_COPIES", "1"},
               {"RI_INCLUDE", "S"},         {"RI_DISPERR", "F"}, {"RI_STATUS", "F"},
               {"RI_EXPDST", "D"},          {"RI_MASTER", ""},   {"RI_REPPICK", ""}};
  for (const Case& c : cases) EXPECT_EQ(Text(c.key), c.value) << c.key;
  // No-report sort and group defaults: n, no field, direction 1 (sort) or 0 (group).
  const JobControlVariable* s3 = h.FindJobVariable("RI_SORT3");
  const JobControlVariable* g8 = h.FindJobVariable("RI_GROUP8");
  ASSERT_TRUE(s3 && g8);
  EXPECT_EQ(s3->width, 140u);
  EXPECT_EQ(g8->width, 139u);
  // The build hands over six bytes; the seventh shows that the block goes on with NUL. The length
  // is given to the string because the literal itself contains a NUL.
  EXPECT_EQ(s3->defaultBlock.substr(0, 7), std::string("\x03\xFF\xFF\xFF\xFF\x01\x00", 7));
  EXPECT_EQ(g8->defaultBlock.substr(0, 7), std::string("\x08\xFF\xFF\xFF\xFF\x00\x00", 7));
  // A block is one byte longer than the width of its key, here 140 + 1, which leaves room for the
  // terminator.
  EXPECT_EQ(s3->defaultBlock.size(), 141u);
}

TEST_F(DefaultsHandle, WidthsCutsAndEnforcement) {
  // Keys that enforce their width refuse a longer value, the others keep its first characters. So
  // 250 characters for the 200-wide RI_WTITLE succeed and leave 200, while 261 for the 260-wide
  // RI_MASTER fail. Where a limit is enforced, the rows probe the last length that fits or the
  // first that does not.
  struct Case {
    const char* key;
    size_t length;
    bool result;
    size_t stored;  // characters kept on success
  } cases[] = {
      {"RI_DSOURCE", 999, 1, 999}, {"RI_DSOURCE", 1000, 1, 1000}, {"RI_DSOURCE", 1001, 0, 0},
      {"RI_WTITLE", 250, 1, 200},  {"RI_OUTFILE", 300, 1, 260},   {"RI_MASTER", 260, 1, 260},
      {"RI_MASTER", 261, 0, 0},    {"RI_COPIES", 5, 1, 5},        {"RI_COPIES", 6, 0, 0},
      {"RI_PRINTER", 31, 0, 0},    {"RI_FILTER", 1024, 1, 1024},  {"RI_TEST", 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.length));
    // An empty text takes the override away, so each row starts without the value of the row
    // before it.
    ASSERT_TRUE(h.SetJobText(c.key, ""));
    std::string value(c.length, '7');
    Result<void> set = h.SetJobText(c.key, value.c_str());
    EXPECT_EQ(set.ok(), c.result);
    if (c.result) {
      EXPECT_EQ(Text(c.key), value.substr(0, c.stored));
    } else {
      // The failure names the key, so a caller that sets several can tell which one was refused.
      EXPECT_EQ(Said(set), std::string("S Invalid value width for ") + c.key);
    }
  }
  // A refused value keeps the previous override.
  ASSERT_TRUE(h.SetJobText("RI_MASTER", "CUST"));
  // One character past the width of 260 is enough to be refused.
  EXPECT_FALSE(h.SetJobText("RI_MASTER", std::string(261, 'x').c_str()));
  EXPECT_EQ(Text("RI_MASTER"), "CUST");
}

TEST_F(DefaultsHandle, CaseInsensitiveNamesReachTheSameEntry) {
  // Writes under three spellings and reads back under one, so a spelling that made or reached
  // another entry would leave the count at 1.
  for (const char* spelling : {"ri_copies", "Ri_Copies", "RI_COPIES"}) {
    ASSERT_TRUE(h.SetJobInt(spelling, 3));
    uint32_t n = 0;
    EXPECT_TRUE(h.GetJobInt("RI_COPIES", &n));
    EXPECT_EQ(n, 3u);
    // Removes the override again; otherwise the 3 left by the first spelling would let the later
    // ones pass without having any effect.
    ASSERT_TRUE(h.SetJobText("RI_COPIES", ""));
  }
  // The first match wins when a name occurs twice.
  ASSERT_TRUE(h.AddJobVariable("ri_copies", 5, true, "9", true));
  // The added entry stands behind the one from the key table, so the table's default "1" answers
  // and not "9". Adding a second entry under a used name is allowed.
  EXPECT_EQ(Text("RI_COPIES"), "1");
}

TEST_F(DefaultsHandle, EffectiveValueRule) {
  // Override over control-file value over default; empty means "not set".
  EXPECT_EQ(Text("RI_COPIES"), "1");
  // From here the value climbs from "1" to "4" to "7" and then falls back the same way, as each
  // layer is emptied and uncovers the one below.
  ASSERT_TRUE(h.SetJobControlValue("RI_COPIES", "4"));
  EXPECT_EQ(Text("RI_COPIES"), "4");
  ASSERT_TRUE(h.SetJobText("RI_COPIES", "7"));
  EXPECT_EQ(Text("RI_COPIES"), "7");
  ASSERT_TRUE(h.SetJobText("RI_COPIES", ""));
  EXPECT_EQ(Text("RI_COPIES"), "4");
  ASSERT_TRUE(h.SetJobControlValue("RI_COPIES", ""));
  EXPECT_EQ(Text("RI_COPIES"), "1");
  // The control-file value is set silently: unknown or too long gives 0 and records nothing.
  EXPECT_FALSE(h.SetJobControlValue("RI_NOPE", "1"));
  EXPECT_FALSE(h.SetJobControlValue("RI_COPIES", "123456"));
  // RI_WTITLE does not enforce its width, so a control-file value is cut from 300 to 200
  // characters, just as an override is.
  EXPECT_TRUE(h.SetJobControlValue("RI_WTITLE", std::string(300, 't').c_str()));
  EXPECT_EQ(Text("RI_WTITLE").size(), 200u);
  EXPECT_EQ(LastError(), "");
}

TEST_F(DefaultsHandle, OutputFileFollowsANamedExportDestination) {
  CReportHandle& r = h;
  JobControlVariable* out = r.FindJobVariable("RI_OUTFILE");
  JobControlVariable* exp = r.FindJobVariable("DUMMY_EXPORT_OUTFILE");
  ASSERT_TRUE(out && exp);
  // Nine characters replace nine bytes, so the block keeps its full size and the NUL behind the
  // text. Writing into the default leaves both value layers empty, which the rule under test
  // needs.
  out->defaultBlock.replace(0, 9, "PRINT.TXT");
  exp->defaultBlock.replace(0, 9, "CHART.XLS");
  // An empty or one-letter printer leaves RI_OUTFILE its own default. A longer text counts as a
  // named destination and takes the default from DUMMY_EXPORT_OUTFILE; "DX" shows that two
  // characters are enough.
  struct Case {
    const char* printer;
    const char* expect;
  } cases[] = {
      {"", "PRINT.TXT"}, {"P", "PRINT.TXT"}, {"Excel Chart", "CHART.XLS"}, {"DX", "CHART.XLS"}};
  for (const Case& c : cases) {
    ASSERT_TRUE(h.SetJobText("RI_PRINTER", c.printer));
    EXPECT_EQ(Text("RI_OUTFILE"), c.expect) << c.printer;
  }
  // A value of its own always wins.
  ASSERT_TRUE(h.SetJobControlValue("RI_OUTFILE", "OWN.TXT"));
  // RI_PRINTER still holds "DX" from the last row, so without the control-file value this would
  // read CHART.XLS.
  EXPECT_EQ(Text("RI_OUTFILE"), "OWN.TXT");
}

TEST(EffectiveValue, OutputFileWithoutItsHelpers) {
  // The record is filled by hand because a full build would add both helper keys. RI_PRINTER is
  // looked up first; once it holds "Excel", which is longer than one letter, the export key is
  // needed too. The error names the helper that is absent and not RI_OUTFILE.
  CReportHandle h;
  ASSERT_TRUE(h.AddJobVariable("RI_OUTFILE", 260, false, "", false));
  EXPECT_EQ(Said(h.GetJobValue("RI_OUTFILE")), "V No value for 'RI_PRINTER'");
  ASSERT_TRUE(h.AddJobVariable("RI_PRINTER", 30, false, "Excel", true));
  EXPECT_EQ(Said(h.GetJobValue("RI_OUTFILE")), "V No value for 'DUMMY_EXPORT_OUTFILE'");
}

TEST_F(DefaultsHandle, AccessorArgumentErrors) {
  char buf[8];
  uint32_t n = 0;
  // The letters differ by kind of mistake: S for a bad argument, V when reading a name the record
  // lacks, D when setting one. GetJobValue has its own text for a null name, while the typed
  // accessors use one text for both null and empty.
  struct Case {
    std::function<std::string()> call;
    const char* error;
  } cases[] = {
      {[&] { return Said(h.GetJobValue(nullptr)); }, "S Missing name argument"},
      {[&] { return Said(h.GetJobValue("RI_NONE")); }, "V No value for 'RI_NONE'"},
      {[&] { return Said(h.GetJobText("", buf, 8)); }, "S Missing or invalid name argument"},
      {[&] { return Said(h.GetJobText(nullptr, buf, 8)); }, "S Missing or invalid name argument"},
      {[&] { return Said(h.GetJobText("RI_COPIES", nullptr, 8)); },
       "S Missing result-buffer argument"},
      {[&] { return Said(h.GetJobText("RI_COPIES", buf, 0)); }, "S Missing result-buffer size"},
      {[&] { return Said(h.GetJobText("RI_COPIES", buf, -1)); }, "S Missing result-buffer size"},
      {[&] { return Said(h.SetJobText("", "x")); }, "S Missing or invalid name argument"},
      {[&] { return Said(h.SetJobText("RI_COPIES", nullptr)); },
       "S Missing result-buffer argument"},
      {[&] { return Said(h.SetJobText("RI_NONE", "x")); },
       "D Undefined job control variable: RI_NONE"},
      {[&] { return Said(h.GetJobBool("RI_TEST", nullptr)); }, "S Missing result-buffer argument"},
      {[&] { return Said(h.GetJobInt("", &n)); }, "S Missing or invalid name argument"},
      {[&] { return Said(h.GetJobLong("RI_NONE", &n)); }, "V No value for 'RI_NONE'"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.error);
  // The handle's own record stays as it was: the caller files the failure.
  EXPECT_EQ(LastError(), "");
}

TEST_F(DefaultsHandle, TextGetterCutsToTheBuffer) {
  ASSERT_TRUE(h.SetJobText("RI_MASTER", "CUSTOMERS"));
  char buf[5];
  // Filled with a marker so that a write past the given size shows.
  std::memset(buf, 'x', sizeof buf);
  // The size passed is 4 although the buffer has 5 bytes: three characters and the terminator fit,
  // and the last byte must keep its marker.
  EXPECT_TRUE(h.GetJobText("RI_MASTER", buf, 4));
  EXPECT_STREQ(buf, "CUS");
  EXPECT_EQ(buf[4], 'x');
}

TEST_F(DefaultsHandle, BooleansLettersAndNumbers) {
  // Starts at a value that is neither 0 nor 1, so the getter must have written the 0 checked
  // below.
  uint32_t flag = 7;
  EXPECT_TRUE(h.GetJobBool("RI_TEST", &flag));
  EXPECT_EQ(flag, 0u);
  // A number other than 0 is stored as the letter "T" and comes back as 1, not as the 5 that was
  // passed.
  ASSERT_TRUE(h.SetJobBool("RI_TEST", 5));
  EXPECT_EQ(Text("RI_TEST"), "T");
  EXPECT_TRUE(h.GetJobBool("RI_TEST", &flag));
  EXPECT_EQ(flag, 1u);
  // Neither "T" nor "F" (here from a control file): "V", and the value stays.
  for (const char* bad : {"X", "t"}) {
    ASSERT_TRUE(h.SetJobControlValue("RI_DISPERR", bad));
    // A failed read must leave the caller's variable alone, which the 9 proves. Values are
    // compared with regard to case, unlike names, so "t" is refused as well.
    flag = 9;
    EXPECT_EQ(Said(h.GetJobBool("RI_DISPERR", &flag)), "V No value for 'RI_DISPERR'");
    EXPECT_EQ(flag, 9u);
    EXPECT_EQ(Text("RI_DISPERR"), bad);
  }
  // A Boolean key with an empty default has no value until set.
  EXPECT_FALSE(h.GetJobBool("RI_WMAX", &flag));

  ASSERT_TRUE(h.SetJobLetter("RI_EXPDST", 'W'));
  EXPECT_EQ(Text("RI_EXPDST"), "W");
  // A NUL letter makes an empty text, which removes the override and lets the default "D" show
  // again.
  ASSERT_TRUE(h.SetJobLetter("RI_EXPDST", '\0'));
  EXPECT_EQ(Text("RI_EXPDST"), "D");

  // Numbers are read from the front: blanks, an optional sign, then digits up to the first other
  // character, so "+8x9" gives 8. Text without digits gives 0 and still succeeds, and values
  // beyond 32 bits stop at the nearest limit.
  struct Num {
    const char* text;
    int32_t value;
  } nums[] = {{"42", 42},
              {"  -17", -17},
              {"+8x9", 8},
              {"", 0},
              {"abc", 0},
              {"9999999999", INT32_MAX},
              {"-9999999999", INT32_MIN}};
  for (const Num& c : nums) {
    // DUMMY_DATADIR serves as a plain text key: it is wide enough for the eleven characters of the
    // smallest number, and its default is empty, so the empty row really reads an empty text.
    ASSERT_TRUE(h.SetJobText("DUMMY_DATADIR", c.text));
    // Starts at 1 so that the rows expecting 0 prove that the getter wrote it.
    uint32_t n = 1;
    EXPECT_TRUE(h.GetJobLong("DUMMY_DATADIR", &n));
    // The getter delivers through an unsigned variable, where -17 arrives as 4294967279; the cast
    // brings the sign back.
    EXPECT_EQ(static_cast<int32_t>(n), c.value) << '"' << c.text << '"';
  }
  ASSERT_TRUE(h.SetJobLong("RI_ENDPAGE", -5));
  EXPECT_EQ(Text("RI_ENDPAGE"), "-5");
  EXPECT_FALSE(h.SetJobInt("RI_COPIES", 123456));  // six characters in a five-wide key
}

TEST(AddJobVariable, NamesAndDefaults) {
  CReportHandle h;
  EXPECT_FALSE(h.AddJobVariable("", 5, false, "", true));
  EXPECT_FALSE(h.AddJobVariable(std::string(65, 'N'), 5, false, "", true));
  EXPECT_FALSE(h.AddJobVariable("NODEFAULT", 5, false, nullptr, true));
  // Refused entries leave no trace: the record stays empty and no error is filed on the handle, so
  // the caller has to choose the error, as AddOrFail does.
  EXPECT_TRUE(h.record().empty());
  EXPECT_EQ(h.errorInfo.message(), nullptr);
  // 64 characters is the longest name accepted; the 65 above are one too many.
  ASSERT_TRUE(h.AddJobVariable(std::string(64, 'N'), 5, false, "", true));
  // A text default cut to its width keeps its terminator.
  ASSERT_TRUE(h.AddJobVariable("CUT", 3, false, "ABCDEFG", true));
  // Lookup ignores case here as well, so "cut" finds "CUT".
  const JobControlVariable* cut = h.FindJobVariable("cut");
  ASSERT_NE(cut, nullptr);
  // A width of 3 gives a block of four bytes: "ABC" and its NUL.
  EXPECT_EQ(cut->defaultBlock, std::string("ABC\0", 4));
  EXPECT_STREQ(cut->DefaultText(), "ABC");
  // A binary default keeps its bytes, NULs included, up to width + 1.
  const char bin[] = {1, 0, 2, 0, 3, 4, 5};
  // The explicit length marks the default as binary. Of the seven bytes, width 4 keeps five, 1 0 2
  // 0 3, so the last one is data and not a terminator.
  ASSERT_TRUE(h.AddJobVariable("BIN", 4, false, bin, true, sizeof bin));
  EXPECT_EQ(h.FindJobVariable("BIN")->defaultBlock, std::string(bin, 5));
}

TEST(ChangedWalks, ChangedAndUserVariables) {
  CReportHandle h;
  ASSERT_TRUE(h.AddJobVariable("RI_COPIES", 5, false, "1", true));
  ASSERT_TRUE(h.AddJobVariable("RI_MASTER", 260, false, "cust", true));
  // The length of 6 makes this default binary, as the build does for sort keys.
  ASSERT_TRUE(h.AddJobVariable("RI_SORT1", 140, false, "\x01\xFF\xFF\xFF\xFF\x01", true, 6));
  ASSERT_TRUE(h.AddJobVariable("Region", 254, true, "", true));
  ASSERT_TRUE(h.AddJobVariable("Year", 254, true, "", true));
  ASSERT_TRUE(h.AddJobVariable("RI_WTITLE", 200, false, "", false));
  ASSERT_TRUE(h.SetJobText("RI_COPIES", "1"));             // equal to its default
  ASSERT_TRUE(h.SetJobControlValue("RI_MASTER", "CUST"));  // equal without regard to case
  ASSERT_TRUE(h.SetJobText("RI_SORT1", "NAME"));           // binary default: always changed
  ASSERT_TRUE(h.SetJobControlValue("Region", "West"));
  ASSERT_TRUE(h.SetJobText("Region", "East"));  // the override wins
  ASSERT_TRUE(h.SetJobControlValue("RI_WTITLE", "Sales"));

  // Collects a whole walk as "name=value" texts, so that order, content and end are checked in one
  // comparison.
  auto walk = [&](auto first, auto next) {
    std::vector<std::string> out;
    std::string n, v;
    for (bool r = first(n, v); r; r = next(n, v)) out.push_back(n + "=" + v);
    return out;
  };
  // This walk returns each entry that has an override or a control-file value, even one equal to
  // its default. Year has neither and is passed over.
  EXPECT_EQ(walk([&](auto& n, auto& v) { return h.FirstChangedVariable(n, v); },
                 [&](auto& n, auto& v) { return h.NextChangedVariable(n, v); }),
            (std::vector<std::string>{"RI_COPIES=1", "RI_MASTER=CUST", "RI_SORT1=NAME",
                                      "Region=East", "RI_WTITLE=Sales"}));
  // With the second argument false, values equal to their default drop out: RI_COPIES, and
  // RI_MASTER because "CUST" and "cust" count as equal. Despite the method's name, changed keys
  // that are not user parameters stay in.
  EXPECT_EQ(walk([&](auto& n, auto& v) { return h.NextUserVariable(true, false, n, v); },
                 [&](auto& n, auto& v) { return h.NextUserVariable(false, false, n, v); }),
            (std::vector<std::string>{"RI_SORT1=NAME", "Region=East", "RI_WTITLE=Sales"}));
  // With the second argument true, only user parameters are returned, set or not, so Year appears
  // with an empty value.
  EXPECT_EQ(walk([&](auto& n, auto& v) { return h.NextUserVariable(true, true, n, v); },
                 [&](auto& n, auto& v) { return h.NextUserVariable(false, true, n, v); }),
            (std::vector<std::string>{"Region=East", "Year="}));
  // A walk can be restarted, and an empty record ends at once.
  std::string n, v;
  EXPECT_TRUE(h.FirstChangedVariable(n, v));
  EXPECT_EQ(n, "RI_COPIES");
  // Empties the record in the middle of a walk; the next step must then report the end and not
  // reach for an entry that is gone.
  h.FreeReportLists();
  EXPECT_FALSE(h.NextChangedVariable(n, v));
  EXPECT_FALSE(h.FirstChangedVariable(n, v));
  EXPECT_FALSE(h.NextUserVariable(true, true, n, v));
}

// --- Building from a report.

struct BuildFromReport : ::testing::Test {
  CReportHandle h;
  // Borrowed from the handle, which owns the report. It may be used to prepare the fake only until
  // the build, which destroys the object whether it succeeds or fails.
  FakeReport* report = nullptr;
  bool closed = false;
  void SetUp() override {
    auto r = std::make_unique<FakeReport>();
    report = r.get();
    // Must be set before the build, because afterwards the flag is the only sign left that Close
    // ran.
    report->closed = &closed;
    h.report = std::move(r);
    h.libraryMode = 1;
    h.libraryPath = "C:\\KTW\\SALES.RP6";
    h.reportName = "Monthly";
  }
  std::string Text(const char* key) {
    char buf[2048] = "";
    EXPECT_TRUE(h.GetJobText(key, buf, sizeof buf)) << key;
    return buf;
  }
};

TEST_F(BuildFromReport, DefaultsComeFromTheReport) {
  // Covers a plain fill, an empty one and one that is longer than the read limit of 511.
  report->fills = {{KeySource::MasterTable, "CUSTOMER"},
                   {KeySource::Copies, "3"},
                   {KeySource::BeginPage, ""},
                   {KeySource::Destination, "P"},
                   {KeySource::Filter, std::string(600, 'f')}};
  // These entries contain NUL bytes, so their lengths are given; a plain literal would end at the
  // first NUL.
  report->sorts = {std::string("\x01\x05\x00\x01", 4), std::string("\x02\x07\x00\x00", 4)};
  report->groups = {std::string("\x01\x09\x00\x00", 4)};
  report->relations = {"ORD=ORDERS.DBF,ORDERS.NDX,", "ITM=ITEMS.DBF,,"};
  // A repeated name is kept twice, and the 65-character name is one past the limit, so four names
  // make three entries.
  report->params = {"Region", "Region", std::string(65, 'p'), "Year"};
  report->replace = "A B";
  report->fieldList = {FieldEntry{"NAME", 0, 1, 0, 0, 0}};
  ASSERT_TRUE(h.BuildRuntimeRecord(nullptr, 0));
  EXPECT_TRUE(closed);
  EXPECT_EQ(h.report, nullptr);
  EXPECT_EQ(Text("RI_DSOURCE"), "SALESDB");
  EXPECT_EQ(Text("RI_MASTER"), "CUSTOMER");
  EXPECT_EQ(Text("RI_COPIES"), "3");
  EXPECT_EQ(Text("RI_BEGPAGE"), "0");  // empty fill keeps the fixed default
  // The filled text is cut to 511 by the build before it is added. The key itself would hold the
  // 600 characters, since it takes 1024 elsewhere in these tests.
  EXPECT_EQ(Text("RI_FILTER").size(), 511u);
  // Library and report name come from the handle, not from the fake, and are stored as
  // control-file values above the defaults.
  EXPECT_EQ(Text("RI_LIBRARY"), "C:\\KTW\\SALES.RP6");
  EXPECT_EQ(Text("RI_REPORT"), "Monthly");
  // The report's own four bytes are kept, followed by NUL. Only keys without an entry get the
  // six-byte form that names no field.
  EXPECT_EQ(h.FindJobVariable("RI_SORT2")->defaultBlock.substr(0, 5),
            std::string("\x02\x07\x00\x00\x00", 5));
  // Past the report's entries the keys name no field.
  EXPECT_EQ(h.FindJobVariable("RI_SORT3")->defaultBlock.substr(0, 6),
            std::string("\x03\xFF\xFF\xFF\xFF\x01", 6));
  // The report has a single group, so filling starts at the second group key, while for the sort
  // keys it starts at the third.
  EXPECT_EQ(h.FindJobVariable("RI_GROUP2")->defaultBlock.substr(0, 6),
            std::string("\x02\xFF\xFF\xFF\xFF\x00", 6));
  EXPECT_EQ(Text("RI_ALIAS1"), "ORD=ORDERS.DBF,ORDERS.NDX,");
  EXPECT_EQ(Text("RI_ALIAS2"), "ITM=ITEMS.DBF,,");
  // Alias keys exist only for relations the report has; unlike sort and group keys they are not
  // filled up to a fixed number.
  EXPECT_EQ(h.FindJobVariable("RI_ALIAS3"), nullptr);
  int params = 0;
  for (const auto& v : h.record())
    if (v.userParameter) {
      ++params;
      EXPECT_EQ(v.width, 254u);
    }
  EXPECT_EQ(params, 3);  // the name twice, the 65-character name not at all
  EXPECT_EQ(h.replaceText, "A B");
  EXPECT_TRUE(h.hasFieldCursor);
  ASSERT_EQ(h.fields.size(), 1u);
  // The data-source key of an open report holds at most 32 characters.
  EXPECT_EQ(h.FindJobVariable("RI_DSOURCE")->width, 32u);
  EXPECT_TRUE(h.SetJobText("RI_DSOURCE", std::string(32, 'd').c_str()));
  EXPECT_EQ(Said(h.SetJobText("RI_DSOURCE", std::string(33, 'd').c_str())),
            "S Invalid value width for RI_DSOURCE");
}

TEST_F(BuildFromReport, CallersDataSourceWinsAndIsChecked) {
  char ds[64] = "ORACLE1";
  ASSERT_TRUE(h.BuildRuntimeRecord(ds, sizeof ds));
  // The caller's name is stored as an override and the default stays empty, so the report's
  // "SALESDB" does not get into the record.
  EXPECT_EQ(Text("RI_DSOURCE"), "ORACLE1");
  EXPECT_STREQ(h.FindJobVariable("RI_DSOURCE")->DefaultText(), "");

  CReportHandle other;
  // One character more than a named data source may have. The handle has no report, yet the limit
  // is 32 and not 1000, because a name given by the caller selects the narrow width.
  std::string longName(33, 'n');
  EXPECT_EQ(Said(other.BuildRuntimeRecord(longName.data(), 64)),
            "S Invalid value width for RI_DSOURCE");
  // The caller's buffer is read within its size only.
  CReportHandle bounded;
  // Four characters with no terminator: the size is the only thing that stops the read.
  char unterminated[4] = {'A', 'B', 'C', 'D'};
  ASSERT_TRUE(bounded.BuildRuntimeRecord(unterminated, 4));
  char buf[16];
  ASSERT_TRUE(bounded.GetJobText("RI_DSOURCE", buf, sizeof buf));
  EXPECT_STREQ(buf, "ABCD");
}

TEST_F(BuildFromReport, ReportWithoutDataSource) {
  report->dataSource = "";
  // A null buffer leaves no place to return a choice, so the build fails at once and does not ask.
  EXPECT_EQ(Said(h.BuildRuntimeRecord(nullptr, 0)), "L No data source specified in report");
  EXPECT_TRUE(closed);

  // With an empty buffer the user is asked; a cancelled dialog fails the build with its error.
  struct Cancelling : DataSourceLink {
    // Counts the calls, to prove that the failure came from the dialog and not from a check before
    // it.
    int asked = 0;
    Result<std::string> AskDataSource(CReportHandle&) override {
      ++asked;
      return Fail(ErrorLetter::kCancelled, IDS_USER_CANCELED);
    }
  } link;
  // DataSources never gives null: with no link installed it returns the default one. Putting that
  // back later therefore behaves the same as having none installed.
  DataSourceLink* previous = &DataSources();
  InstallDataSourceLink(&link);
  // The failed build above destroyed the first report, so the handle needs a new one, and the
  // fixture's own pointer must not be used any more.
  auto again = std::make_unique<FakeReport>();
  again->dataSource = "";
  h.report = std::move(again);
  char ds[40] = "";
  Result<void> built = h.BuildRuntimeRecord(ds, sizeof ds);
  // Restored before the checks, because the link is a local object and the library state must not
  // keep a pointer to it after the test ends.
  InstallDataSourceLink(previous);
  EXPECT_EQ(link.asked, 1);
  EXPECT_EQ(Said(built), "C User canceled");
  EXPECT_EQ(h.report, nullptr);
  // A link that cannot ask cancels.
  struct Plain : DataSourceLink {
  } plain;
  CReportHandle other;
  // Calls the base class method directly: a link that does not override it reports the same
  // cancellation as a closed dialog.
  EXPECT_EQ(Said(plain.AskDataSource(other)), "C User canceled");
}

TEST_F(BuildFromReport, AskedDataSourceIsCopiedBack) {
  struct Asking : DataSourceLink {
    std::string current, reported, database;
    Result<std::string> AskDataSource(CReportHandle&) override { return std::string("PICKED"); }
    void SetReportDataSource(CReportHandle&, const std::string& name) override { reported = name; }
    void SetReportDatabase(CReportHandle&, const std::string& name) override { database = name; }
  } link;
  DataSourceLink* previous = &DataSources();
  InstallDataSourceLink(&link);
  report->dataSource = "";
  report->fills[KeySource::Database] = "sales";
  char ds[5];
  std::memset(ds, ' ', sizeof ds);
  // The buffer arrives as five blanks without a terminator. The build asks for a data source only
  // when the buffer reads as empty, so the blanks have to be cleared first.
  ClearBlankBuffer(ds, sizeof ds);
  Result<void> built = h.BuildRuntimeRecord(ds, sizeof ds);
  InstallDataSourceLink(previous);
  ASSERT_EQ(Said(built), "");
  EXPECT_EQ(Text("RI_DSOURCE"), "PICKED");
  EXPECT_STREQ(ds, "PICK");  // cut to the buffer
  // The link is told the report's own name, which is empty here; the name the user picked is not
  // passed on as the report's.
  EXPECT_EQ(link.reported, "");
  // The database fill goes two ways: to the link while the fixed keys are added, and into the
  // record as the default of RI_DB.
  EXPECT_EQ(link.database, "sales");
  EXPECT_EQ(Text("RI_DB"), "sales");
}

TEST_F(BuildFromReport, ReadFailuresCloseTheReport) {
  // These sources belong to different rows of the key table, so the build stops with more or fewer
  // keys already added; the outcome must be the same each time.
  for (KeySource failing :
       {KeySource::MasterTable, KeySource::Destination, KeySource::ExportOutFile}) {
    closed = false;
    // Each round needs its own report, because the failing build closes and destroys the one it
    // was given. The handle is used again, since a build starts by clearing the record.
    auto r = std::make_unique<FakeReport>();
    r->failingFill = failing;
    r->closed = &closed;
    h.report = std::move(r);
    EXPECT_EQ(Said(h.BuildRuntimeRecord(nullptr, 0)), "L Error reading report record");
    EXPECT_TRUE(closed);
    EXPECT_EQ(h.report, nullptr);
  }
  closed = false;
  auto r = std::make_unique<FakeReport>();
  // The header is read before the first key is added, so this takes the earliest way out of the
  // build; the report must be closed there too.
  r->failHeader = true;
  r->closed = &closed;
  h.report = std::move(r);
  EXPECT_FALSE(h.BuildRuntimeRecord(nullptr, 0));
  EXPECT_TRUE(closed);
}

// The replace record is read last and its error does not fail the build; the handle keeps the
// error where getErrorInfo finds it.
TEST_F(BuildFromReport, UnreadableReplaceTextLeavesItsErrorOnASuccessfulBuild) {
  report->replace = "<<A>>";
  // The failure is returned before the text is looked at, so the text set above must not reach the
  // handle.
  report->failReplace = true;
  ASSERT_TRUE(h.BuildRuntimeRecord(nullptr, 0));
  EXPECT_TRUE(closed);
  EXPECT_FALSE(h.replaceText.has_value());
  // The build returned success, so the handle's error record is the only place that tells an
  // unreadable replace text from a report that has none.
  ASSERT_NE(h.errorInfo.message(), nullptr);
  EXPECT_EQ(h.errorInfo.letter(), ErrorLetter::kLibrary);
  EXPECT_EQ(*h.errorInfo.message(), "Error reading report record");
}

TEST(BuildWithoutReport, KeepsTheReportNameAndClearsRunResults) {
  CReportHandle h;
  h.reportName = "C:\\R\\SALES.INI";
  // These fields stand for the results of an earlier run; the build must clear them before it does
  // anything else.
  h.statusLetter = 'N';
  h.runMessage = "old";
  h.suppressTitle = 1;
  h.userName = "u";
  ASSERT_TRUE(h.BuildRuntimeRecord(nullptr, 0));
  EXPECT_EQ(h.statusLetter, 0);
  EXPECT_EQ(h.runMessage, "");
  EXPECT_EQ(h.suppressTitle, 0u);
  // ResetRunState does not name this field itself; it is cleared along with the lists it frees.
  EXPECT_FALSE(h.userName.has_value());
  // The name is stored as a control-file value and not as the default, so an override can still
  // replace it.
  EXPECT_EQ(h.FindJobVariable("RI_REPORT")->controlValue, "C:\\R\\SALES.INI");
  // The cursor is switched on only after fields have been read from a report.
  EXPECT_FALSE(h.hasFieldCursor);
  // A rebuild starts from an empty record.
  size_t entries = h.record().size();
  ASSERT_TRUE(h.BuildRuntimeRecord(nullptr, 0));
  // The count stays at 55; without the clearing step the second build would append its keys and
  // double it.
  EXPECT_EQ(h.record().size(), entries);
}

}  // namespace
