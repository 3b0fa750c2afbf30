// Getters and setters of single job control variables, the settings kept in the handle, and
// the path rules of the directory and library setters.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "job_variables.h"
#include "runtime/api/testing/accessors_fixture.h"
#include "runtime/core/strings.h"

using namespace ktw::rt;

namespace {

using TextSet = int32_t (*)(int32_t, const char*);
using TextGet = int32_t (*)(int32_t, char*, int32_t);

// One row of the round trip: whatever set stores, get must hand back. The key names the row in the
// trace and ends the stored value, so each row writes a text of its own.
struct TextPair {
  const char* key;
  TextSet set;
  TextGet get;
  uint32_t width;
};

// Rows need a setter and a getter with the plain text signatures. RI_REPLACE and RI_WHERE have
// only the setter and are checked by key after the loop. Row order doesn't matter, because each
// pass touches its own key and clears it again.
const TextPair kTextPairs[] = {
    {"RI_DB", Export_setDatabase, Export_getDatabase, 50},
    {"RI_DSOURCE", Export_setDataSource, Export_getDataSource, 1000},
    {"RI_FILTER", Export_setFilter, Export_getFilter, 1024},
    {"RI_LIBRARY", Export_setLibrary, Export_getLibrary, 260},
    {"RI_MASTER", Export_setMasterTableName, Export_getMasterTableName, 260},
    {"RI_MEMO", Export_setMemoName, Export_getMemoName, 260},
    {"RI_PRINTER", Export_setOutputDest, Export_getOutputDest, 30},
    {"RI_OUTFILE", Export_setOutputFile, Export_getOutputFile, 260},
    {"RI_WPTR", Export_setPrinter, Export_getPrinter, 40},
    {"RI_WPORT", Export_setPrinterPort, Export_getPrinterPort, 40},
    {"RI_WTITLE", Export_setWinTitle, Export_getWinTitle, 200},
};

// Runs all rows on one handle with no report behind it, so a cleared key has no report value to
// fall back on and reads as empty text. With a report open, the same clearing would uncover the
// report's or control file's value.
TEST_F(AccessorFrame, TextSettersReachTheirGettersAndEmptyReturnsToTheDefault) {
  int32_t h = NewHandle();
  ASSERT_GT(h, 0);
  for (const TextPair& p : kTextPairs) {
    SCOPED_TRACE(p.key);
    // A value with a backslash, so the library rule stores it as given.
    const std::string value = std::string("C:\\X\\") + p.key;
    ASSERT_EQ(p.set(h, value.c_str()), 1);
    char buf[300] = "";
    // The longest value here is "C:\X\RI_DSOURCE" with 15 characters, so 300 bytes return it whole
    // and any difference comes from the store, not from the cut.
    ASSERT_EQ(p.get(h, buf, sizeof buf), 1);
    EXPECT_EQ(std::string(buf), value);
    // Getters cut to size - 1 without error.
    char small[4] = "xyz";
    // A size of 4 leaves room for three characters and the terminator: "C:\X\RI_DB" comes back as
    // "C:\". The result is still 1, so a caller can't tell a cut value from a whole one by the
    // return code.
    ASSERT_EQ(p.get(h, small, sizeof small), 1);
    EXPECT_EQ(std::string(small), value.substr(0, 3));
    // An empty text withdraws the value instead of failing, unlike the null a few lines below. The
    // getter must then succeed with an empty string, not report a lack of value.
    ASSERT_EQ(p.set(h, ""), 1);
    ASSERT_EQ(p.get(h, buf, sizeof buf), 1);
    EXPECT_EQ(std::string(buf), "");
    // A missing text is refused and keeps nothing.
    EXPECT_EQ(p.set(h, nullptr), 0);
    // Setter and getter share this message, although for the setter the null argument is the input
    // text.
    EXPECT_EQ(ReportError(h).message, "Missing result-buffer argument");
    EXPECT_EQ(p.get(h, nullptr, 10), 0);
    EXPECT_EQ(ReportError(h).message, "Missing result-buffer argument");
    // The buffer is valid here, so the size has a check and a message of its own.
    EXPECT_EQ(p.get(h, buf, 0), 0);
    EXPECT_EQ(ReportError(h).message, "Missing result-buffer size");
  }
  // Keys without a getter of their own.
  ASSERT_EQ(Export_setReplace(h, "<<NAME>>=Smith"), 1);
  ASSERT_EQ(Export_setWhere(h, "AMOUNT > 10"), 1);
  EXPECT_EQ(Effective(h, "RI_REPLACE"), "<<NAME>>=Smith");
  EXPECT_EQ(Effective(h, "RI_WHERE"), "AMOUNT > 10");
}

// Each width is probed at or just past its limit. The report has to be open: RI_DSOURCE is 1000
// wide in a new handle, but 33 characters are refused here, so the limit in force depends on the
// handle's state and not on the key alone.
TEST_F(AccessorFrame, LongerThanTheWidthIsRefusedExceptForTheCutKeys) {
  TestReport report;
  int32_t h = OpenReport(report);
  ASSERT_GT(h, 0);
  // The stored length is read only for accepted rows. Where it is below length the value was cut:
  // a title of 250 characters is accepted and 200 of them remain.
  struct Case {
    TextSet set;
    const char* key;
    size_t length;
    bool accepted;
    size_t stored;
  } cases[] = {
      {Export_setMasterTableName, "RI_MASTER", 260, true, 260},
      {Export_setMasterTableName, "RI_MASTER", 261, false, 0},
      {Export_setDatabase, "RI_DB", 51, false, 0},
      {Export_setDataSource, "RI_DSOURCE", 32, true, 32},
      {Export_setDataSource, "RI_DSOURCE", 33, false, 0},
      {Export_setOutputDest, "RI_PRINTER", 31, false, 0},
      {Export_setPrinter, "RI_WPTR", 41, false, 0},
      {Export_setFilter, "RI_FILTER", 1025, false, 0},
      {Export_setWhere, "RI_WHERE", 1025, false, 0},
      {Export_setReplace, "RI_REPLACE", 1024, true, 1024},
      // Not enforced: the title and the output file are cut to their widths.
      {Export_setWinTitle, "RI_WTITLE", 250, true, 200},
      {Export_setOutputFile, "RI_OUTFILE", 300, true, 260},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.length));
    // Puts a known short value in place first, so that a refused set can be shown to leave the old
    // value alone instead of clearing or partly overwriting it.
    ASSERT_EQ(c.set(h, "before"), 1);
    std::string value(c.length, 'v');
    EXPECT_EQ(c.set(h, value.c_str()), c.accepted ? 1 : 0);
    if (c.accepted) {
      EXPECT_EQ(Effective(h, c.key), value.substr(0, c.stored));
    } else {
      // A refusal records the letter S and names the key, so the caller learns which variable was
      // too long.
      Error e = ReportError(h);
      EXPECT_EQ(e.letter, 'S');
      EXPECT_EQ(e.message, std::string("Invalid value width for ") + c.key);
      // The width is judged before anything is stored, so the earlier value survives the refusal.
      EXPECT_EQ(Effective(h, c.key), "before");
    }
  }
}

// Walks through the three layers a value can come from. The caller's override wins over the
// control file's value, which wins over the report's own. For copies the reads go 3, 5, 9 and back
// to 5.
TEST_F(AccessorFrame, ReportDefaultsControlValuesAndOverridesInTurn) {
  TestReport report;
  // The fills are the lowest layer and must be set before OpenReport, which takes the report as it
  // stands.
  report.fills[KeySource::Database] = "SALESDB";
  report.fills[KeySource::Copies] = "3";
  report.fills[KeySource::BeginPage] = "2";
  report.fills[KeySource::EndPage] = "40";
  report.fills[KeySource::MasterTable] = "ORDERS";
  int32_t h = OpenReport(report);
  ASSERT_GT(h, 0);
  char buf[64];
  uint32_t n = 0;
  ASSERT_EQ(Export_getDatabase(h, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "SALESDB");
  // Neither the data source nor the library was filled above. Both values come with the opened
  // test report.
  ASSERT_EQ(Export_getDataSource(h, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "SALES");
  ASSERT_EQ(Export_getLibrary(h, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "C:\\REPORTS\\SALES.RP5");
  ASSERT_EQ(Export_getCopies(h, &n), 1);
  EXPECT_EQ(n, 3u);

  // A control file's value hides the report's; the caller's hides both; clearing the
  // caller's shows the control file's again.
  ASSERT_TRUE(H(h).SetJobControlValue("RI_COPIES", "5"));
  ASSERT_TRUE(H(h).SetJobControlValue("RI_MASTER", "CTL_ORDERS"));
  ASSERT_EQ(Export_getCopies(h, &n), 1);
  EXPECT_EQ(n, 5u);
  ASSERT_EQ(Export_setCopies(h, 9), 1);
  ASSERT_EQ(Export_getCopies(h, &n), 1);
  EXPECT_EQ(n, 9u);
  // Clearing through the general setter removes only the caller's 9, so the next read gives the
  // control file's 5 and not the report's 3. The lower-case key must reach the same variable as
  // RI_COPIES.
  ASSERT_EQ(Export_setUserParam(h, "ri_copies", ""), 1);
  ASSERT_EQ(Export_getCopies(h, &n), 1);
  EXPECT_EQ(n, 5u);
  // The same order holds for a text key: CTL_ORDERS hides the report's ORDERS until the caller
  // sets NEW.
  ASSERT_EQ(Export_getMasterTableName(h, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "CTL_ORDERS");
  ASSERT_EQ(Export_setMasterTableName(h, "NEW"), 1);
  ASSERT_EQ(Export_getMasterTableName(h, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "NEW");

  // No upper layer was written for the page range, so the report's values still show after all the
  // changes to other keys.
  ASSERT_EQ(Export_getBeginPage(h, &n), 1);
  EXPECT_EQ(n, 2u);
  ASSERT_EQ(Export_getEndPage(h, &n), 1);
  EXPECT_EQ(n, 40u);
}

TEST_F(AccessorFrame, KeyNamesOfSetUserParamIgnoreCaseAndUnknownNamesAreRefused) {
  int32_t h = NewHandle();
  char buf[64];
  // The name doubles as the value, so each pass writes a different spelling and a value left from
  // the pass before would fail the comparison.
  for (const char* name : {"RI_WTITLE", "ri_wtitle", "Ri_WTitle"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(Export_setUserParam(h, name, name), 1);
    ASSERT_EQ(Export_getWinTitle(h, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, name);
  }
  // An unknown key is a D failure that repeats the name as given. It is not created as a new
  // variable.
  EXPECT_EQ(Export_setUserParam(h, "NO_SUCH_KEY", "1"), 0);
  Error e = ReportError(h);
  EXPECT_EQ(e.letter, 'D');
  EXPECT_EQ(e.message, "Undefined job control variable: NO_SUCH_KEY");
  // Null and empty names are stopped with a message of their own before the key is looked up. The
  // cast gives both list elements the same type, which the braced list needs.
  for (const char* name : {static_cast<const char*>(nullptr), ""}) {
    EXPECT_EQ(Export_setUserParam(h, name, "1"), 0);
    EXPECT_EQ(ReportError(h).message, "Missing or invalid name argument");
  }
}

// The setters take a 32-bit number but store one character, and the getters write that character
// with a terminator. Zero stands for "no value" and uncovers the default.
TEST_F(AccessorFrame, LetterKeysTakeTheLowByteAndZeroRestoresTheDefault) {
  using LetterSet = int32_t (*)(int32_t, int32_t);
  using LetterGet = int32_t (*)(int32_t, char*);
  // byDefault is what the getter gives while the caller has set nothing: a letter for two of the
  // keys and empty text for RI_REPPICK.
  struct Case {
    const char* key;
    LetterSet set;
    LetterGet get;
    const char* byDefault;
  } cases[] = {
      {"RI_INCLUDE", Export_setFilterUsage, Export_getFilterUsage, "S"},
      {"RI_EXPDST", Export_setExportDest, Export_getExportDest, "D"},
      {"RI_REPPICK", Export_setReportPick, Export_getReportPick, ""},
  };
  int32_t h = NewHandle();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Two bytes are just enough for one letter and its terminator. Filling both with '?' means
    // that a getter which leaves out the terminator can't pass by luck.
    char letter[2] = {'?', '?'};
    ASSERT_EQ(c.get(h, letter), 1);
    EXPECT_STREQ(letter, c.byDefault);
    ASSERT_EQ(c.set(h, 'E'), 1);
    ASSERT_EQ(c.get(h, letter), 1);
    EXPECT_STREQ(letter, "E");
    // 0x100 | 'R' is 0x152. Its low byte is 0x52, which is 'R', so the higher bits must be dropped
    // and not refused.
    ASSERT_EQ(c.set(h, 0x100 | 'R'), 1);
    ASSERT_EQ(c.get(h, letter), 1);
    EXPECT_STREQ(letter, "R");
    // Zero must remove the 'R' rather than store a NUL character, so the read gives byDefault
    // again.
    ASSERT_EQ(c.set(h, 0), 1);
    ASSERT_EQ(c.get(h, letter), 1);
    EXPECT_STREQ(letter, c.byDefault);
    EXPECT_EQ(c.get(h, nullptr), 0);
    EXPECT_EQ(ReportError(h).message, "Missing result-buffer argument");
  }
}

// Covers both directions of the flag keys: a non-zero number becomes T and zero becomes F, and the
// getters turn these into 1 and 0. Text other than that is an error on reading.
TEST_F(AccessorFrame, FlagKeysStoreTAndFAndRefuseOtherValues) {
  using FlagSet = int32_t (*)(int32_t, int32_t);
  using FlagGet = int32_t (*)(int32_t, uint32_t*);
  struct Case {
    const char* key;
    FlagSet set;
    FlagGet get;  // null: the key has no getter
  } cases[] = {
      {"RI_DISPERR", Export_setDisplayErrors, Export_getDisplayErrors},
      {"RI_STATUS", Export_setDisplayStatus, Export_getDisplayStatus},
      {"RI_NOESC", Export_setPreventEscape, Export_getPreventEscape},
      {"RI_TEST", Export_setTestPattern, Export_getTestPattern},
      {"RI_WCTRL", Export_setWinControlBox, nullptr},
      {"RI_WMAX", Export_setWinMaxButton, nullptr},
      {"RI_WMIN", Export_setWinMinButton, nullptr},
  };
  int32_t h = NewHandle();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // 7 is a result no getter gives, so reading 0 afterwards proves that the getter wrote to the
    // variable.
    uint32_t flag = 7;
    if (c.get) {
      ASSERT_EQ(c.get(h, &flag), 1);
      EXPECT_EQ(flag, 0u);
    }
    // A negative number counts as set too; the test is against zero and not against 1.
    ASSERT_EQ(c.set(h, -5), 1);
    EXPECT_EQ(Effective(h, c.key), "T");
    if (c.get) {
      ASSERT_EQ(c.get(h, &flag), 1);
      EXPECT_EQ(flag, 1u);
    }
    // Zero stores an explicit F. This differs from the letter keys, where zero removes the value,
    // so here the caller can switch off a flag that a control file has switched on.
    ASSERT_EQ(c.set(h, 0), 1);
    EXPECT_EQ(Effective(h, c.key), "F");
    // The remaining steps read through the getter, so the window button keys stop here.
    if (!c.get) continue;
    ASSERT_EQ(c.get(h, &flag), 1);
    EXPECT_EQ(flag, 0u);
    EXPECT_EQ(c.get(h, nullptr), 0);
    EXPECT_EQ(ReportError(h).message, "Missing result-buffer argument");
    // A control file may hold anything; the getter refuses it and leaves it as it is.
    ASSERT_EQ(Export_setUserParam(h, c.key, ""), 1);
    ASSERT_TRUE(H(h).SetJobControlValue(c.key, "X"));
    flag = 7;
    // X is neither T nor F, so the read fails with V, and the output must keep its 7 instead of
    // receiving a guess.
    EXPECT_EQ(c.get(h, &flag), 0);
    Error e = ReportError(h);
    EXPECT_EQ(e.letter, 'V');
    EXPECT_EQ(e.message, std::string("No value for '") + c.key + "'");
    EXPECT_EQ(flag, 7u);
    EXPECT_EQ(Effective(h, c.key), "X");
  }
}

// Numbers are stored as decimal text and limited by their length as text, so a minus sign takes up
// a place. RI_BEGPAGE holds 999999999 with nine digits but not 1000000000 with ten, and -10000
// with six characters is refused for RI_WWIDTH.
TEST_F(AccessorFrame, NumberKeysStoreDecimalTextWithinTheirWidths) {
  using NumberSet = int32_t (*)(int32_t, int32_t);
  // Row order matters for the copies: the -1 row must stay the last one for RI_COPIES, because the
  // end of the test reads that value back.
  struct Case {
    const char* key;
    NumberSet set;
    int32_t value;
    const char* stored;  // null: refused for its width
  } cases[] = {
      {"RI_BEGPAGE", Export_setBeginPage, 12, "12"},
      {"RI_BEGPAGE", Export_setBeginPage, 999999999, "999999999"},
      {"RI_BEGPAGE", Export_setBeginPage, 1000000000, nullptr},
      {"RI_ENDPAGE", Export_setEndPage, 0, "0"},
      {"RI_COPIES", Export_setCopies, 99999, "99999"},
      {"RI_COPIES", Export_setCopies, 100000, nullptr},
      {"RI_COPIES", Export_setCopies, -1, "-1"},
      {"RI_WHEIGHT", Export_setWinHeight, 480, "480"},
      {"RI_WLEFT", Export_setWinLeft, -20, "-20"},
      {"RI_WTOP", Export_setWinTop, 10, "10"},
      {"RI_WWIDTH", Export_setWinWidth, 640, "640"},
      {"RI_WWIDTH", Export_setWinWidth, -10000, nullptr},
      {"RI_WPARENT", Export_setWinParentHandle, 99999, "99999"},
      {"RI_WPARENT", Export_setWinParentHandle, 123456, nullptr},
  };
  int32_t h = NewHandle();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.value));
    // A one-digit text fits each of these keys and shows after a refused set that the old value
    // was kept.
    ASSERT_EQ(Export_setUserParam(h, c.key, "7"), 1);
    EXPECT_EQ(c.set(h, c.value), c.stored ? 1 : 0);
    if (c.stored) {
      EXPECT_EQ(Effective(h, c.key), c.stored);
    } else {
      EXPECT_EQ(ReportError(h).message, std::string("Invalid value width for ") + c.key);
      EXPECT_EQ(Effective(h, c.key), "7");
    }
  }
  uint32_t n = 0;
  // Without a value the page range reads as 0 to 999999999, so the two getters fall back to
  // different numbers although both keys were cleared the same way.
  ASSERT_EQ(Export_setUserParam(h, "RI_BEGPAGE", ""), 1);
  ASSERT_EQ(Export_getBeginPage(h, &n), 1);
  EXPECT_EQ(n, 0u);
  ASSERT_EQ(Export_setUserParam(h, "RI_ENDPAGE", ""), 1);
  ASSERT_EQ(Export_getEndPage(h, &n), 1);
  EXPECT_EQ(n, 999999999u);
  // The last copies case stored "-1"; it comes back as the same 32 bits.
  ASSERT_EQ(Export_getCopies(h, &n), 1);
  // The getter's result is unsigned: the text "-1" becomes 4294967295, and a caller who reads the
  // bits as signed gets -1 back.
  EXPECT_EQ(n, 0xFFFFFFFFu);
  EXPECT_EQ(Export_getCopies(h, nullptr), 0);
  EXPECT_EQ(ReportError(h).message, "Missing result-buffer argument");
}

TEST_F(AccessorFrame, BorderStyleTakesZeroToThree) {
  int32_t h = NewHandle();
  // The order counts: the last accepted style is 3, which the refusals below must leave in place.
  for (int32_t style : {0, 1, 2, 3}) {
    ASSERT_EQ(Export_setWinBorderStyle(h, style), 1);
    EXPECT_EQ(Effective(h, "RI_WBORDER"), std::to_string(style));
  }
  // The values lie just outside both ends, plus one with two digits. The message is the one for a
  // bad value, not for a bad width, so the range is checked by itself.
  for (int32_t style : {4, -1, 10}) {
    SCOPED_TRACE(style);
    EXPECT_EQ(Export_setWinBorderStyle(h, style), 0);
    Error e = ReportError(h);
    EXPECT_EQ(e.letter, 'S');
    EXPECT_EQ(e.message, "Invalid value argument");
    EXPECT_EQ(Effective(h, "RI_WBORDER"), "3");
  }
}

// Uses the letters P and R in place of T and F, with R as the "off" value. A getter shared with
// the flag keys would therefore refuse both letters.
TEST_F(AccessorFrame, StatusEveryPageIsPOrR) {
  int32_t h = NewHandle();
  uint32_t flag = 7;
  // A fresh handle reads as off, before anything was set.
  ASSERT_EQ(Export_getStatusEveryPage(h, &flag), 1);
  EXPECT_EQ(flag, 0u);
  ASSERT_EQ(Export_setStatusEveryPage(h, 2), 1);
  EXPECT_EQ(Effective(h, "RI_CHKTIME"), "P");
  ASSERT_EQ(Export_getStatusEveryPage(h, &flag), 1);
  EXPECT_EQ(flag, 1u);
  ASSERT_EQ(Export_setStatusEveryPage(h, 0), 1);
  EXPECT_EQ(Effective(h, "RI_CHKTIME"), "R");
  ASSERT_EQ(Export_getStatusEveryPage(h, &flag), 1);
  EXPECT_EQ(flag, 0u);

  EXPECT_EQ(Export_getStatusEveryPage(h, nullptr), 0);
  EXPECT_EQ(ReportError(h).message, "Missing result-buffer argument");
  // Clears the caller's R so that the control file's X becomes the effective value.
  ASSERT_EQ(Export_setUserParam(h, "RI_CHKTIME", ""), 1);
  ASSERT_TRUE(H(h).SetJobControlValue("RI_CHKTIME", "X"));
  flag = 7;
  // Unlike the flag keys, which answer with V, this getter reports S and its own message. The
  // output again stays untouched on failure.
  EXPECT_EQ(Export_getStatusEveryPage(h, &flag), 0);
  Error e = ReportError(h);
  EXPECT_EQ(e.letter, 'S');
  EXPECT_EQ(e.message, "Invalid status-every-page value");
  EXPECT_EQ(flag, 7u);
}

TEST_F(AccessorFrame, DirectorySettersQuoteValuesWithBlanks) {
  // The rows show when quotes are added: a blank brings them in, a text already in quotes isn't
  // quoted twice, and a single blank counts as a value. Empty and null both clear the key.
  struct Case {
    const char* input;
    const char* stored;
  } cases[] = {
      {"C:\\DATA", "C:\\DATA"},
      {"C:\\MY DATA", "\"C:\\MY DATA\""},
      {"\"C:\\MY DATA\"", "\"C:\\MY DATA\""},
      {" ", "\" \""},
      {"", ""},
      {nullptr, ""},
  };
  // The status file name follows the same quoting rule as the three directories, so it shares
  // their cases.
  const std::pair<const char*, TextSet> setters[] = {
      {"DUMMY_DATADIR", Export_setDataDir},
      {"DUMMY_IMAGEDIR", Export_setImageDir},
      {"DUMMY_LIBDIR", Export_setLibraryDir},
      {"DUMMY_STATUS_FILE", Export_setStatusFileName},
  };
  int32_t h = NewHandle();
  for (const auto& [key, set] : setters)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(key) + " " + (c.input ? c.input : "(null)"));
      // Stores a value first, so the rows with empty and null input prove that the old text is
      // removed and not just that the key started out empty.
      ASSERT_EQ(set(h, "C:\\BEFORE"), 1);
      ASSERT_EQ(set(h, c.input), 1);
      EXPECT_EQ(Effective(h, key), c.stored);
    }
  // The quotes count against the width.
  std::string wide = "C:\\" + std::string(255, 'd') + " x";
  // 3 + 255 + 2 gives 260 characters. The blank near the end adds two quotes, so 262 characters
  // are measured and the set is refused.
  ASSERT_EQ(wide.size(), 260u);
  EXPECT_EQ(Export_setDataDir(h, wide.c_str()), 0);
  EXPECT_EQ(ReportError(h).message, "Invalid value width for DUMMY_DATADIR");
}

// A root of the test's own with KTW.INI "Defaults" LibDir.
class LibraryDirectory : public AccessorFrame {
 protected:
  // Moves KTW_ROOT to a temporary directory before the base fixture starts, so whatever the
  // runtime reads at start-up already comes from the test's own root.
  void SetUp() override {
    char tmpl[] = "/tmp/ktw-acc-XXXXXX";
    // mkdtemp replaces the X characters in place, so the template must be a writable array and not
    // a string literal.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    // The old value is copied into a string before setenv, because the pointer from getenv may no
    // longer be valid after the change.
    const char* old = getenv("KTW_ROOT");
    oldRoot_ = old ? old : "";
    setenv("KTW_ROOT", root_.c_str(), 1);
    // An ofstream doesn't create directories, so WriteLibDir would write nothing without this one.
    std::filesystem::create_directories(root_ + "/windows");
    AccessorFrame::SetUp();
  }
  // Undoes SetUp in reverse: the base fixture shuts down while the root still exists, and then the
  // directory goes and the variable is put back.
  void TearDown() override {
    AccessorFrame::TearDown();
    std::filesystem::remove_all(root_);
    setenv("KTW_ROOT", oldRoot_.c_str(), 1);
  }
  // Replaces the whole file on each call. The temporary stream is closed at the end of the
  // statement, so the text is on disk before the caller goes on.
  void WriteLibDir(const std::string& dir) {
    std::ofstream(root_ + "/windows/KTW.INI") << "[Defaults]\r\nLibDir=" << dir << "\r\n";
  }
  std::string root_, oldRoot_;
};

// The handle's own directory goes before the INI file's, and a name that already holds a slash or
// backslash is left as it is. A separator is added only if the directory doesn't end in one:
// "D:\LIBS" and "D:\LIBS\" give the same path.
TEST_F(LibraryDirectory, BareLibraryNamesGetTheLibraryDirectory) {
  struct Case {
    const char* iniLibDir;
    const char* handleLibDir;  // null: not set
    const char* name;
    const char* stored;
  } cases[] = {
      {"", nullptr, "SALES.RP5", "SALES.RP5"},
      {"D:\\LIBS", nullptr, "SALES.RP5", "D:\\LIBS\\SALES.RP5"},
      {"D:\\LIBS\\", nullptr, "SALES.RP5", "D:\\LIBS\\SALES.RP5"},
      {"D:\\LIBS", "C:\\REP", "SALES.RP5", "C:\\REP\\SALES.RP5"},
      {"D:\\LIBS", "C:\\REP\\", "SALES.RP5", "C:\\REP\\SALES.RP5"},
      {"", "C:\\MY REPORTS", "SALES.RP5", "C:\\MY REPORTS\\SALES.RP5"},
      {"D:\\LIBS", "C:\\REP", "E:\\OTHER\\SALES.RP5", "E:\\OTHER\\SALES.RP5"},
      {"D:\\LIBS", "C:\\REP", "sub/SALES.RP5", "sub/SALES.RP5"},
      {"/srv/libs/", nullptr, "SALES.RP5", "/srv/libs/SALES.RP5"},
      {"D:\\LIBS", nullptr, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.iniLibDir) + " | " + (c.handleLibDir ? c.handleLibDir : "-") +
                 " | " + c.name);
    WriteLibDir(c.iniLibDir);
    // A new handle for each row keeps the library directory of one row from reaching the next. The
    // INI file is written first, so the handle never sees the previous row's text.
    int32_t h = NewHandle();
    ASSERT_GT(h, 0);
    if (c.handleLibDir) {
      // For "C:\MY REPORTS" this setter stores the directory in quotes, yet the joined path below
      // must come out without them.
      ASSERT_EQ(Export_setLibraryDir(h, c.handleLibDir), 1);
    }
    ASSERT_EQ(Export_setLibrary(h, c.name), 1);
    char buf[300];
    ASSERT_EQ(Export_getLibrary(h, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, c.stored);
    Export_endReport(h);
  }
}

TEST_F(LibraryDirectory, TheJoinedPathMustFitTheKey) {
  // Leaves the INI directory empty, so the length below depends on the handle's directory alone.
  WriteLibDir("");
  int32_t h = NewHandle();
  const std::string dir = "C:\\" + std::string(245, 'd');  // 248 characters
  ASSERT_EQ(Export_setLibraryDir(h, dir.c_str()), 1);
  ASSERT_EQ(Export_setLibrary(h, "ABCDEFGH.RP5"), 0);  // 248 + 1 + 12 = 261
  Error e = ReportError(h);
  EXPECT_EQ(e.letter, 'S');
  EXPECT_EQ(e.message, "Invalid value width for RI_LIBRARY");
  // The joined path is refused as a whole: neither a cut path nor the bare name is stored.
  EXPECT_EQ(Effective(h, "RI_LIBRARY"), "");
  // One letter less gives 248 + 1 + 11 = 260, exactly the width, so the limit itself is still
  // allowed.
  ASSERT_EQ(Export_setLibrary(h, "ABCDEFG.RP5"), 1);
  EXPECT_EQ(Effective(h, "RI_LIBRARY"), dir + "\\ABCDEFG.RP5");
}

// These settings live in members of the handle and not among the job control variables, so the
// test reads the members directly.
TEST_F(AccessorFrame, UserNamePasswordAndFlagsStayInTheHandle) {
  int32_t h = NewHandle();
  ASSERT_EQ(Export_setUserName(h, "alice"), 1);
  ASSERT_EQ(Export_setPassword(h, "s3cret"), 1);
  EXPECT_EQ(H(h).userName.value_or("<none>"), "alice");
  EXPECT_EQ(H(h).password.value_or("<none>"), "s3cret");
  ASSERT_EQ(Export_setUserName(h, "bob"), 1);
  EXPECT_EQ(H(h).userName.value_or("<none>"), "bob");
  // Empty and null both return the member to "not set", which differs from holding an empty
  // string.
  ASSERT_EQ(Export_setUserName(h, ""), 1);
  ASSERT_EQ(Export_setPassword(h, nullptr), 1);
  EXPECT_FALSE(H(h).userName);
  EXPECT_FALSE(H(h).password);
  // Neither is a job control variable.
  std::string name, value;
  // The variable list must report no change, although the user name and password were set and
  // cleared above.
  EXPECT_FALSE(H(h).FirstChangedVariable(name, value));

  ASSERT_EQ(Export_setSuppressTitle(h, 1), 1);
  EXPECT_EQ(H(h).suppressTitle, 1u);
  ASSERT_EQ(Export_setLiveMode(h, 1), 1);
  EXPECT_EQ(H(h).liveMode, 1u);
  ASSERT_EQ(Export_setLiveMode(h, 0), 1);
  EXPECT_EQ(H(h).liveMode, 0u);

  // The language has a default from the start, unlike the user name and password.
  EXPECT_EQ(H(h).languageId, "0x0409");
  struct Case {
    int32_t id;
    const char* text;
  } ids[] = {{0x0407, "0x0407"}, {0x0C0A, "0x0C0A"}, {0x12340409, "0x0409"}, {-1, "0xFFFF"}};
  // Only the low 16 bits count, written as four upper-case hex digits: 0x12340409 loses 0x1234 and
  // gives "0x0409", and -1 gives "0xFFFF".
  for (const Case& c : ids) {
    ASSERT_EQ(Export_setLanguageID(h, c.id), 1);
    EXPECT_EQ(H(h).languageId, c.text);
  }
}

TEST_F(AccessorFrame, AnUnknownHandleFailsBeforeAnyWork) {
  int32_t h = NewHandle();
  char buf[16] = "";
  uint32_t n = 0;
  // Covers the holder's number, a slot in range but not open, a negative number and one past the
  // last slot. None of them may reach the open handle.
  for (int32_t bad : {0, 7, -1, 101}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(Export_getDatabase(bad, buf, sizeof buf), 0);
    EXPECT_EQ(Export_setCopies(bad, 2), 0);
    EXPECT_EQ(Export_getCopies(bad, &n), 0);
    EXPECT_EQ(Export_setUserName(bad, "x"), 0);
    EXPECT_EQ(Export_getFirstFieldName(bad, buf, sizeof buf), 0);
    EXPECT_EQ(Export_setJoinInfo(bad, "T", "A", 1), 0);
    // The failed lookup is recorded on the holder, which is read through handle 0.
    Error e = ReportError(0);
    EXPECT_EQ(e.letter, 'S');
    EXPECT_EQ(e.message, "Invalid report handle");
  }
  // The open handle saw none of it.
  EXPECT_EQ(ReportError(h).result, 0);
  // The refused call asked for 2 copies, so the default "1" shows that it didn't land in the open
  // handle.
  EXPECT_EQ(Effective(h, "RI_COPIES"), "1");
}

}  // namespace
