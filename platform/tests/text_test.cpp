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
  const std::pair<const char*, const char*> cases[] = {{"report.ktw", "REPORT.KTW"},
                                                       {"\xE9t\xE9", "\xC9T\xC9"},
                                                       {"\xF7\xDF\xB5", "\xF7\xDF\xB5"},
                                                       {"\x9A\x9C\x9E\xFF", "\x8A\x8C\x8E\x9F"},
                                                       {"A1_-", "A1_-"},
                                                       {"", ""}};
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
    if (iconv(to, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1))
      continue;  // undefined byte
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
      {"\xC9mile", "\xE9MILE", 0},  // Émile, ÉMILE
      {"\xE9t\xE9", "zoo", 1},      // é sorts after z, as its byte does
      {"_", "a", -1},               // folding goes to the small letters
      {"\x8A"
       "a",
       "\x9A"
       "A",
       0},                    // Ša
      {"ma\xDF", "MASS", 1},  // ß is its own letter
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

// The system's own names fold A-Z only; a fold that also took the accented letters would let
// two job variables spelt with different accents answer to one name.
TEST(TextCompare, AsciiFoldLeavesTheAccentedLettersApart) {
  struct Case {
    std::string a, b;
    bool equal;
  } cases[] = {
      {"RI_Outfile", "ri_OUTFILE", true},
      {"RI_\xC9TAT", "ri_\xE9tat", false},  // RI_ÉTAT, ri_état
      {"RI_\xC9TAT", "ri_\xC9tat", true},
      {"\x8A", "\x9A", false},  // Š, š
      {"ab", "abc", false},
      {"@[`{", "@[`{", true},  // the neighbours of the letters do not fold
      {"@", "`", false},
      {"[", "{", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EqualsNoCaseAscii(c.a, c.b), c.equal) << c.a << " vs " << c.b;
  EXPECT_EQ(FoldCaseAscii(std::string_view("Caf\xC9 ABC[")), "caf\xC9 abc[");
  EXPECT_EQ(UpperCaseAscii("caf\xE9 abc{"), "CAF\xE9 ABC{");
  EXPECT_TRUE(StartsWithNoCaseAscii("/Report.rpt", "/REP"));
  EXPECT_FALSE(StartsWithNoCaseAscii("/R", "/REP"));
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

TEST(TextTrim, RemovesOnlyTheCallersCharacters) {
  struct Case {
    std::string in;
    std::string_view chars;
    std::string both, left, right;
  } cases[] = {
      {" \ta\r ", kSpaces, "\ta\r", "\ta\r ", " \ta\r"},
      {"a \t\n", kSpacesAndTabs, "a \t\n", "a \t\n", "a \t\n"},
      {" \ta \t", kSpacesAndTabs, "a", "a \t", " \ta"},
      {" \t ", kSpacesAndTabs, "", "", ""},
      {"", kSpaces, "", "", ""},
      {"xxaxx", "x", "a", "axx", "xxa"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Trim(c.in, c.chars), c.both) << c.in;
    EXPECT_EQ(TrimLeft(c.in, c.chars), c.left) << c.in;
    EXPECT_EQ(TrimRight(c.in, c.chars), c.right) << c.in;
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
      {"a::b:", ':', "", "ab"},       // removal
      {"x.y.", '.', "..", "x..y.."},  // a replacement holding c is not walked again
      {"none", '/', "-", "none"},
      {"", '/', "-", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ReplaceChar(c.text, c.c, c.r), c.out) << c.text;
}

// Both copies cut and terminate alike; the strncpy form also clears the rest of the buffer, so
// nothing of what it held before survives, and stops at a NUL inside the text as strncpy does.
TEST(TextCopy, CutsAndTerminatesInTheCallersBuffer) {
  struct Case {
    std::string text;
    size_t size;
    std::string plain;   // the first size bytes after CopyToBuffer
    std::string padded;  // the same after CopyToBufferPadded
    bool fit;
  } cases[] = {
      {"abcdef", 4, std::string("abc\0", 4), std::string("abc\0", 4), false},
      {"abc", 4, std::string("abc\0", 4), std::string("abc\0", 4), true},
      {"abcd", 4, std::string("abc\0", 4), std::string("abc\0", 4), false},
      {"ab", 5, std::string("ab\0##", 5), std::string("ab\0\0\0", 5), true},
      {"", 1, std::string("\0", 1), std::string("\0", 1), true},
      {"", 3, std::string("\0##", 3), std::string("\0\0\0", 3), true},
      {"abc", 1, std::string("\0", 1), std::string("\0", 1), false},
      {std::string("a\0bc", 4), 5, std::string("a\0bc\0", 5), std::string("a\0\0\0\0", 5), true},
  };
  for (const auto& c : cases) {
    char buf[8];
    std::fill(std::begin(buf), std::end(buf), '#');
    EXPECT_EQ(CopyToBuffer(c.text, buf, c.size), c.fit) << c.text << " in " << c.size;
    EXPECT_EQ(std::string(buf, c.size), c.plain) << c.text << " in " << c.size;
    EXPECT_EQ(buf[c.size], '#') << "wrote past the buffer";
    std::fill(std::begin(buf), std::end(buf), '#');
    EXPECT_EQ(CopyToBufferPadded(c.text, buf, c.size), c.fit) << c.text << " in " << c.size;
    EXPECT_EQ(std::string(buf, c.size), c.padded) << c.text << " in " << c.size;
    EXPECT_EQ(buf[c.size], '#') << "wrote past the buffer";
  }
  for (auto copy : {CopyToBuffer, CopyToBufferPadded}) {
    char untouched = '#';
    EXPECT_FALSE(copy("abc", &untouched, 0));
    EXPECT_EQ(untouched, '#');
    EXPECT_FALSE(copy("abc", nullptr, 10));
  }
}

// A caller may hand back a text that already lies in its buffer (a name read from it).
TEST(TextCopy, CopiesATextFromInsideTheBuffer) {
  char buf[8] = "xabcdef";
  EXPECT_TRUE(CopyToBuffer(std::string_view(buf + 1, 4), buf, sizeof buf));
  EXPECT_STREQ(buf, "abcd");
  char back[8] = "abcdef";
  EXPECT_FALSE(CopyToBufferPadded(std::string_view(back, 6), back + 2, 4));
  EXPECT_EQ(std::string(back, 5), std::string("ababc"));
}

TEST(TextCopy, ASignedSizeBelowOneGivesNoRoom) {
  EXPECT_EQ(BufferRoom(-1), 0u);
  EXPECT_EQ(BufferRoom(0), 0u);
  EXPECT_EQ(BufferRoom(260), 260u);
  char untouched = '#';
  EXPECT_FALSE(CopyToBuffer("abc", &untouched, BufferRoom(-5)));
  EXPECT_EQ(untouched, '#');
}

}  // namespace
