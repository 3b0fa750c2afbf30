#include "platform/text.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <clocale>
#include <cwctype>
#include <string>

using namespace ktw::platform;

namespace {

TEST(TextFold, FoldsTheWindows1252LettersOnly) {
  struct Case {
    unsigned char in, out;
  } cases[] = {
      {'A', 'a'},   {'Z', 'z'},   {'a', 'a'},   {'@', '@'},   {'[', '['},
      {0xC0, 0xE0}, {0xC9, 0xE9}, {0xDE, 0xFE}, {0xD7, 0xD7},  // x sign is no letter
      {0xDF, 0xDF},                                            // sharp s has no capital here
      {0xF7, 0xF7}, {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8E, 0x9E}, {0x9F, 0xFF},
      {0x9A, 0x9A}, {0xFF, 0xFF}, {0xB5, 0xB5}, {0x80, 0x80},
  };
  for (auto c : cases)
    EXPECT_EQ(static_cast<unsigned char>(FoldCase(static_cast<char>(c.in))), c.out)
        << std::hex << int(c.in);
}

TEST(TextFold, UpperCaseUndoesTheFoldOnLettersOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"report.ktw", "REPORT.KTW"}, {"\xE9t\xE9", "\xC9T\xC9"}, {"\xF7\xDF\xB5", "\xF7\xDF\xB5"},
      {"\x9A\x9C\x9E\xFF", "\x8A\x8C\x8E\x9F"}, {"A1_-", "A1_-"}, {"", ""}};
  for (const auto& [in, out] : cases) EXPECT_EQ(UpperCase(in), out) << in;
  for (int b = 1; b < 256; ++b) {
    const char c = static_cast<char>(b);
    if (FoldCase(c) != c) {
      EXPECT_EQ(UpperCase(FoldCase(c)), c) << "byte " << std::hex << b;
    }
    if (UpperCase(c) != c) {
      EXPECT_EQ(FoldCase(UpperCase(c)), c) << "byte " << std::hex << b;
    }
  }
}

// Every byte against glibc: the small letter Unicode gives the character, when Windows-1252
// has it. An independent statement of the same rule, so a mistyped range shows.
TEST(TextFold, AgreesWithUnicodeLowerCaseOnEveryByte) {
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  iconv_t to = iconv_open("WCHAR_T", "WINDOWS-1252");
  iconv_t from = iconv_open("WINDOWS-1252", "WCHAR_T");
  ASSERT_NE(to, reinterpret_cast<iconv_t>(-1));
  ASSERT_NE(from, reinterpret_cast<iconv_t>(-1));
  for (int b = 1; b < 256; ++b) {
    char in = static_cast<char>(b);
    wchar_t wide = 0;
    char* src = &in;
    size_t srcLeft = 1, dstLeft = sizeof wide;
    char* dst = reinterpret_cast<char*>(&wide);
    if (iconv(to, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1)) continue;  // undefined byte
    wchar_t lower = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(wide)));
    char back = in;
    src = reinterpret_cast<char*>(&lower);
    srcLeft = sizeof lower;
    dst = &back;
    dstLeft = 1;
    if (iconv(from, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1)) back = in;
    EXPECT_EQ(FoldCase(in), back) << "byte " << std::hex << b;
  }
  iconv_close(to);
  iconv_close(from);
  std::setlocale(LC_CTYPE, "C");
}

TEST(TextCompare, OrdersAndMatchesWithoutCase) {
  struct Case {
    std::string a, b;
    int sign;
  } cases[] = {
      {"abc", "ABC", 0},
      {"abc", "ABD", -1},
      {"a", "ab", -1},
      {"", "", 0},
      {"\xC9mile", "\xE9MILE", 0},          // Émile, ÉMILE
      {"\xE9t\xE9", "zoo", 1},               // é sorts after z, as its byte does
      {"_", "a", -1},                        // folding goes to the small letters
      {"\x8A" "a", "\x9A" "A", 0},           // Ša
      {"ma\xDF", "MASS", 1},                 // ß is its own letter
  };
  for (const auto& c : cases) {
    int got = CompareNoCase(c.a, c.b);
    EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
    EXPECT_EQ(EqualsNoCase(c.a, c.b), c.sign == 0) << c.a << " vs " << c.b;
    EXPECT_EQ(LessNoCase{}(c.a, c.b), c.sign < 0);
  }
  EXPECT_TRUE(StartsWithNoCase("\xC9TAT civil", "\xE9tat"));
  EXPECT_FALSE(StartsWithNoCase("\xC9t", "\xE9tat"));
  EXPECT_EQ(FoldCase(std::string_view("Caf\xC9 ABC")), "caf\xE9 abc");
}

TEST(TextTrim, RemovesTheListedBlanksFromEitherEnd) {
  struct Case {
    std::string in, both, left, right;
  } cases[] = {
      {"  a b \r\n", "a b", "a b \r\n", "  a b"},
      {"\t\v\fx\f", "x", "x\f", "\t\v\fx"},
      {"   ", "", "", ""},
      {"", "", "", ""},
      {"\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0"},  // no-break space is text
      {std::string("\0x", 2), std::string("\0x", 2), std::string("\0x", 2), std::string("\0x", 2)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Trim(c.in), c.both);
    EXPECT_EQ(TrimLeft(c.in), c.left);
    EXPECT_EQ(TrimRight(c.in), c.right);
  }
}

TEST(TextReplace, ReplacesEveryOccurrenceByAText) {
  struct Case {
    std::string text;
    char c;
    std::string r, out;
  } cases[] = {
      {"03/05/1998", '/', "-", "03-05-1998"},
      {"14:07", ':', "-", "14-07"},
      {"a::b:", ':', "", "ab"},          // removal
      {"x.y.", '.', "..", "x..y.."},   // a replacement holding c is not walked again
      {"none", '/', "-", "none"},
      {"", '/', "-", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ReplaceChar(c.text, c.c, c.r), c.out) << c.text;
}

TEST(TextCopy, CutsAndTerminatesInTheCallersBuffer) {
  struct Case {
    std::string text;
    size_t size;
    std::string written;  // what the buffer holds up to its NUL
    bool fit;
  } cases[] = {
      {"abcdef", 4, "abc", false},
      {"abc", 4, "abc", true},
      {"abcd", 4, "abc", false},
      {"", 1, "", true},
      {"abc", 1, "", false},
  };
  for (const auto& c : cases) {
    char buf[8];
    std::fill(std::begin(buf), std::end(buf), '#');
    EXPECT_EQ(CopyToBuffer(c.text, buf, c.size), c.fit) << c.text << " in " << c.size;
    EXPECT_EQ(std::string(buf), c.written);
    EXPECT_EQ(buf[c.size], '#') << "wrote past the buffer";
  }
  char untouched = '#';
  EXPECT_FALSE(CopyToBuffer("abc", &untouched, 0));
  EXPECT_EQ(untouched, '#');
  EXPECT_FALSE(CopyToBuffer("abc", nullptr, 10));
}

}  // namespace
