#include "platform/codepage.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <string>

using namespace ktw::platform;

namespace {

// glibc's converter, as the independent reference for both code pages.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  // The whole input converted, or nullopt when some character has no counterpart.
  std::optional<std::string> Convert(std::string in) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::string out(in.size() * 4 + 8, '\0');
    char* src = in.data();
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    if (iconv(cd_, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1)) return std::nullopt;
    out.resize(out.size() - dstLeft);
    return out;
  }

 private:
  iconv_t cd_;
};

std::string Byte(int b) { return std::string(1, static_cast<char>(b)); }

bool IsAnsiUndefined(int b) {
  return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
}

}  // namespace

// Where both code pages hold a character, our tables agree with glibc; where the target lacks
// it, glibc must fail too (so no best fit hides a real counterpart), and the best fit is a
// printable character, never a control byte.
TEST(CodePage, OemToAnsiAgreesWithIconv) {
  Iconv conv("CP1252", "CP437");
  ASSERT_TRUE(conv.ok());
  int exact = 0;
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    unsigned char ours = static_cast<unsigned char>(OemToAnsiChar(static_cast<char>(b)));
    if (auto ref = conv.Convert(Byte(b))) {
      ASSERT_EQ(ref->size(), 1u);
      EXPECT_EQ(ours, static_cast<unsigned char>((*ref)[0]));
      ++exact;
    } else {
      EXPECT_GE(ours, 0x20);
      EXPECT_NE(ours, 0x7F);
    }
  }
  // ASCII and the 54 shared letters and signs.
  EXPECT_EQ(exact, 128 + 54);
}

TEST(CodePage, AnsiToOemAgreesWithIconv) {
  Iconv conv("CP437", "CP1252");
  ASSERT_TRUE(conv.ok());
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    unsigned char ours = static_cast<unsigned char>(AnsiToOemChar(static_cast<char>(b)));
    if (auto ref = conv.Convert(Byte(b))) {
      ASSERT_EQ(ref->size(), 1u);
      EXPECT_EQ(ours, static_cast<unsigned char>((*ref)[0]));
    } else {
      EXPECT_GE(ours, 0x20);
      EXPECT_NE(ours, 0x7F);
    }
  }
}

// On the characters both sets hold the two conversions are inverse to each other; elsewhere
// the best fit is not mistaken for an exact mapping.
TEST(CodePage, RoundTripHoldsExactlyOnSharedCharacters) {
  Iconv oemRef("CP1252", "CP437"), ansiRef("CP437", "CP1252");
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    char c = static_cast<char>(b);
    if (oemRef.Convert(Byte(b))) {
      EXPECT_EQ(AnsiToOemChar(OemToAnsiChar(c)), c);
    }
    if (ansiRef.Convert(Byte(b))) {
      EXPECT_EQ(OemToAnsiChar(AnsiToOemChar(c)), c);
    }
  }
}

TEST(CodePage, BestFits) {
  struct Case {
    int from;
    char to;
  };
  const Case oem[] = {
      {0xB3, '|'}, {0xBA, '|'}, {0xC4, '-'},    {0xCD, '='},    {0xDA, '+'},
      {0xC5, '+'}, {0xBC, '+'}, {0xB1, '#'},    {0xDB, '#'},    {0xE4, 'S'},
      {0xE0, 'a'}, {0xF2, '>'}, {0xF9, '\xB7'}, {0xA9, '\xAC'}, {0x9E, 'P'},
  };
  for (const Case& c : oem) EXPECT_EQ(OemToAnsiChar(static_cast<char>(c.from)), c.to) << c.from;
  const Case ansi[] = {
      {0x80, 'E'}, {0x93, '"'}, {0x92, '\''}, {0x96, '-'}, {0x95, '\xF9'}, {0xC0, 'A'},
      {0xC3, 'A'}, {0xD8, 'O'}, {0xF5, 'o'},  {0xFD, 'y'}, {0x9F, 'Y'},    {0xA4, '_'},
      {0x81, '_'}, {0x8D, '_'}, {0x8F, '_'},  {0x90, '_'}, {0x9D, '_'},
  };
  for (const Case& c : ansi) EXPECT_EQ(AnsiToOemChar(static_cast<char>(c.from)), c.to) << c.from;
}

TEST(CodePage, TextConversionKeepsLengthAndNul) {
  std::string oem("Caf\x82 \x00\xC4\xC4 \x9A", 10);
  std::string ansi = OemToAnsi(oem);
  EXPECT_EQ(ansi, std::string("Caf\xE9 \x00-- \xDC", 10));
  EXPECT_EQ(AnsiToOem(ansi), std::string("Caf\x82 \x00-- \x9A", 10));
  EXPECT_EQ(OemToAnsi(""), "");
}

TEST(CodePage, AnsiToUtf8AgreesWithIconv) {
  Iconv conv("UTF-8", "CP1252");
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    std::string ours = AnsiToUtf8(Byte(b));
    if (IsAnsiUndefined(b)) {
      // The C1 code point of the same number.
      EXPECT_EQ(ours, std::string({'\xC2', static_cast<char>(b)}));
    } else {
      auto ref = conv.Convert(Byte(b));
      ASSERT_TRUE(ref);
      EXPECT_EQ(ours, *ref);
    }
    EXPECT_EQ(Utf8ToAnsi(ours), Byte(b));
  }
  EXPECT_EQ(AnsiToUtf8("\xE9t\xE9 \x80"), "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC");
}

TEST(CodePage, Utf8ToAnsiReplacesWhatItCannotMap) {
  struct Case {
    const char* utf8;
    const char* ansi;
  } cases[] = {
      {"\xE2\x82\xAC", "\x80"},      // euro sign
      {"\xC5\x93", "\x9C"},          // oe ligature
      {"\xC2\x80", "?"},             // C1 control with no Windows-1252 byte
      {"\xE2\x94\x80", "?"},         // box drawing
      {"\xF0\x9F\x98\x80x", "?x"},   // outside the BMP
      {"a\xC3", "a?"},               // truncated sequence
      {"\xC3(", "?("},               // bad continuation byte
      {"\xC0\x80", "??"},            // overlong NUL
      {"\xE0\x80\xAF", "???"},       // overlong "/"
      {"\xED\xA0\x80", "???"},       // surrogate
      {"\xF4\x90\x80\x80", "????"},  // above U+10FFFF
      {"\xFF\xFE", "??"},
      {"\x80z", "?z"},  // lone continuation byte
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi) << c.utf8;
}

// Driver names are cut without splitting a character: a cut inside a sequence falls back to
// its start, and bytes that begin no sequence (a single-byte text) are characters of their own.
TEST(Utf8Cut, HeadsEndOnCharacterBoundaries) {
  const std::string cjk = "\xE4\xB8\xAD\xE6\x96\x87";  // two three-byte characters
  const std::string emoji =
      "a\xF0\x9F\x98\x80"
      "b";                                 // a four-byte character between
  const std::string latin1 = "caf\xE9 x";  // Windows-1252 text, not UTF-8
  struct Case {
    std::string text;
    size_t limit;
    std::string chars, bytes;  // Utf8Head(text, limit), Utf8HeadBytes(text, limit)
  } cases[] = {
      {cjk, 0, "", ""},
      {cjk, 1, "\xE4\xB8\xAD", ""},
      {cjk, 2, cjk, ""},
      {cjk, 3, cjk, "\xE4\xB8\xAD"},
      {cjk, 5, cjk, "\xE4\xB8\xAD"},
      {cjk, 6, cjk, cjk},
      {emoji, 2, "a\xF0\x9F\x98\x80", "a"},
      {emoji, 4, emoji, "a"},
      {emoji, 5, emoji, "a\xF0\x9F\x98\x80"},
      {latin1, 4, "caf\xE9", "caf\xE9"},
      {"\xE4\xB8", 1, "\xE4", "\xE4"},  // a sequence already cut: its bytes stand alone
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8Head(c.text, c.limit), c.chars) << c.text << " " << c.limit;
    EXPECT_EQ(Utf8HeadBytes(c.text, c.limit), c.bytes) << c.text << " " << c.limit;
  }
  // 64 CJK letters, a legal column name, are 192 bytes: a 128-byte cut keeps 42 whole ones.
  std::string name;
  for (int i = 0; i < 64; ++i) name += cjk.substr(0, 3);
  EXPECT_EQ(Utf8HeadBytes(name, 128).size(), 126u);
  EXPECT_EQ(Utf8Head(name, 129), name);
}
