/*
 * Checks the control file reader and writer by feeding literal texts through them and comparing
 * the resulting entries, in file order, or the status. The cases share two helpers: one hands a
 * string's bytes to the parser, the other turns the result into name and value pairs that gtest
 * can compare. The write tests go the other way, formatting entries and parsing the text again,
 * and hold the representability check to the same limits the parser applies. No state passes
 * between tests, so they can run in any order.
 */
#include "runtime/ctlfile/ctlfile.h"

#include <gtest/gtest.h>

using namespace ktw::ctlfile;

namespace {
// Passes the length explicitly, so a NUL inside the text reaches the parser. The entries own their
// strings, so the result may outlive a temporary text.
ParseResult Parse(const std::string& text) {
  return ParseControlFile({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}
using Pairs = std::vector<std::pair<std::string, std::string>>;
// ControlFileEntry declares no equality operator, so the entries are copied into pairs, which
// compare by value and order.
Pairs PairsOf(const ParseResult& r) {
  Pairs p;
  for (const auto& e : r.entries) p.emplace_back(e.name, e.value);
  return p;
}
}  // namespace

TEST(ControlFileParse, Entries) {
  struct Case {
    const char* what;
    std::string text;
    Pairs want;
  };
  // The scope exemption is tested on the name before it is trimmed: "RI_LOSCOPE " with its blank
  // does not match, so that value loses its leading blanks. The NUL case needs the explicit length
  // 12, since a plain literal would stop at the NUL.
  std::vector<Case> cases = {
      {"plain",
       "RI_LIBRARY=C:\\LIB\\A.RP6\r\nRI_REPORT=Sales\r\n",
       {{"RI_LIBRARY", "C:\\LIB\\A.RP6"}, {"RI_REPORT", "Sales"}}},
      {"blanks and comment",
       "  RI_REPORT = Sales report  ; the monthly one\n",
       {{"RI_REPORT", "Sales report"}}},
      {"comments and sections skipped",
       "; header\n[Defaults]\n\t\nRI_COPIES=2\n",
       {{"RI_COPIES", "2"}}},
      {"scope keeps leading blanks",
       "RI_LOSCOPE=  1\nri_hiscope=\t9 \n",
       {{"RI_LOSCOPE", "  1"}, {"ri_hiscope", "\t9"}}},
      {"scope with a blank before = loses them", "RI_LOSCOPE =  1\n", {{"RI_LOSCOPE", "1"}}},
      {"value may be empty and hold =",
       "RI_WHERE=\nRI_FILTER=A=B\n",
       {{"RI_WHERE", ""}, {"RI_FILTER", "A=B"}}},
      {"a NUL ends the text", std::string("A=1\nB=2\0C=3\n", 12), {{"A", "1"}, {"B", "2"}}},
      {"no final line end", "A=1", {{"A", "1"}}},
  };
  for (const Case& c : cases) {
    ParseResult r = Parse(c.text);
    // Checks ok() rather than kOk because a skipped comment or section leaves the status at
    // kCommentSeen.
    EXPECT_TRUE(r.ok()) << c.what;
    EXPECT_EQ(PairsOf(r), c.want) << c.what;
  }
}

TEST(ControlFileParse, EveryLineEndReadsAlike) {
  // In "\r\r" the second CR forms no pair, so it is pushed back and ends a blank line, which is
  // skipped.
  for (std::string end : {"\r", "\n", "\r\n", "\n\r", "\f", "\x1a", "\r\r"}) {
    ParseResult r = Parse("A=1" + end + "B=2" + end);
    EXPECT_EQ(PairsOf(r), (Pairs{{"A", "1"}, {"B", "2"}})) << int(end[0]) << " " << end.size();
  }
}

TEST(ControlFileParse, Failures) {
  struct Case {
    const char* what;
    std::string text;
    Status want;
  };
  // "A=" plus 1022 characters makes 1024, and the reader gives up on the 1024th before it looks
  // for a line end, so both long cases fail alike. A file of comments passes through kCommentSeen
  // but ends as kNoNames.
  std::vector<Case> cases = {
      {"empty file", "", kNoNames},
      {"comments only", "; a\n[S]\n", kNoNames},
      {"case duplicates", "RI_REPORT=a\nri_Report=b\n", kDuplicateNames},
      {"a line without = after valid lines", "A=1\nB=2\njunk\nC=3\n", kInvalidLine},
      {"1024 characters", "A=" + std::string(1022, 'x') + "\n", kInvalidLine},
      {"1024 characters at the end", "A=" + std::string(1022, 'x'), kInvalidLine},
  };
  for (const Case& c : cases) {
    ParseResult r = Parse(c.text);
    EXPECT_EQ(r.status, c.want) << c.what;
    // Entries gathered before the bad line must be dropped too, such as A and B ahead of "junk".
    EXPECT_TRUE(r.entries.empty()) << c.what;
  }
  EXPECT_TRUE(Parse("A=" + std::string(1021, 'x') + "\n").ok());  // 1023 characters
}

// Many distinct names are accepted; one repeat in another case, far from its first use, is not.
TEST(ControlFileParse, DuplicatesAmongManyNames) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "Key" + std::to_string(i) + "=v\n";
  ParseResult many = Parse(text);
  ASSERT_TRUE(many.ok());
  EXPECT_EQ(many.entries.size(), 20000u);
  // "KEY7" folds to the same key as "Key7", while "KEY7X" matches none of the generated names.
  EXPECT_EQ(Parse(text + "KEY7=w\n").status, kDuplicateNames);
  EXPECT_EQ(Parse(text + "KEY7X=w\n").status, kOk);
}

TEST(ControlFileParse, OffsetsBoundTheText) {
  std::string text = "A=1\nB=2\nC=3\n";
  auto bytes = std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  // Bytes 4 to 7 are "B=2\n"; the end offset 8 is exclusive, so C is not read.
  EXPECT_EQ(PairsOf(ParseControlFile(bytes, 4, 8)), (Pairs{{"B", "2"}}));
  // A start beyond the 12 bytes reads as an immediate end of text, not as an error of its own.
  EXPECT_EQ(ParseControlFile(bytes, 100, 200).status, kNoNames);
}

TEST(ControlFileParse, FindIgnoresCase) {
  ParseResult r = Parse("RI_Library=x\nRI_REPORT=y\n");
  // Must be an ASSERT, as the next line dereferences the pointer.
  ASSERT_NE(FindControlEntry("ri_library", r.entries), nullptr);
  EXPECT_EQ(FindControlEntry("RI_LIBRARY", r.entries)->value, "x");
  EXPECT_EQ(FindControlEntry("RI_COPIES", r.entries), nullptr);
}

TEST(ControlFileWrite, RoundTripAndRefusals) {
  std::vector<ControlFileEntry> entries = {{"RI_LIBRARY", "C:\\LIB\\A.RP6"},
                                           {"RI_REPORT", "Sales"},
                                           {"RI_LOSCOPE", "  1"},
                                           {"RI_WHERE", ""}};
  std::string text = FormatControlFile(entries);
  // 11 characters of "RI_LIBRARY=", 12 of value, CR LF and the next entry's first letter make 26.
  EXPECT_EQ(text.substr(0, 26), "RI_LIBRARY=C:\\LIB\\A.RP6\r\nR");
  ParseResult back = Parse(text);
  ASSERT_TRUE(back.ok());
  ASSERT_EQ(back.entries.size(), entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(back.entries[i].name, entries[i].name);
    EXPECT_EQ(back.entries[i].value, entries[i].value);
  }
  struct Case {
    const char* name;
    std::string value;
    bool ok;
  };
  std::vector<Case> cases = {
      {"RI_FILTER", "A=\"x\"", true},      {"RI_FILTER", "a;b", false},
      {"RI_TITLE", "two\r\nlines", false}, {"RI_TITLE", "x\n", false},
      {"RI_TITLE", " lead", false},        {"RI_LOSCOPE", " lead", true},
      {"RI_TITLE", "trail ", false},       {"RI_TITLE", std::string("a\0b", 3), false},
      {"RI_TITLE", "page\f", false},       {"RI_TITLE", "", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsRepresentable(c.name, c.value), c.ok) << c.value;
}

// A line the reader would refuse or read differently must not be written: one of 1024
// characters makes the whole file invalid, and a name is only read back whole when it has no
// "=", no line end, no outer white space and does not look like a comment or a section.
TEST(ControlFileWrite, LinesThatWouldNotReadBack) {
  // With 9 characters for "RI_WHERE=", the value has 1014; one more gives 1024 and is refused.
  const std::string fits(kMaxLine - 9, 'w');  // "RI_WHERE=" and the value: 1023 characters
  EXPECT_TRUE(IsRepresentable("RI_WHERE", fits));
  EXPECT_FALSE(IsRepresentable("RI_WHERE", fits + "w"));
  for (const std::string name : {"A=B", "[X", ";X", " X", "X\t", "", "A\nB", "A\x1a"})
    EXPECT_FALSE(IsRepresentable(name, "1")) << name;
  // A ";" or "[" matters in a name only as its first character, because the line is split at "="
  // before the value is searched for ";". Inner blanks survive trimming.
  for (const std::string name : {"A;B", "X[1]", "Param 1"}) {
    EXPECT_TRUE(IsRepresentable(name, "1")) << name;
    ParseResult back = Parse(FormatControlFile({{name, "1"}}));
    ASSERT_EQ(back.entries.size(), 1u) << name;
    EXPECT_EQ(back.entries[0].name, name);
  }
}
