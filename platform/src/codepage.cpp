// Fixed OEM (code page 437) and ANSI (Windows-1252) tables.
//
// Both code pages are written down as Unicode code points for their upper halves; the two
// byte-to-byte tables are derived from them at compile time. Where a character exists in both
// sets the mapping is exact (and so a bijection between those characters); where it exists on
// one side only, the explicit best-fit lists below decide. The lower half (0x00-0x7F, controls
// included) maps to itself in every direction.
#include "platform/codepage.h"
#include "platform/text.h"

#include <array>
#include <cstdint>

namespace ktw::platform {
namespace {

// Code page 437, bytes 0x80-0xFF.
constexpr std::array<char32_t, 128> kOemHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Windows-1252, bytes 0x80-0x9F (0xA0-0xFF are Latin-1). The five undefined bytes carry the C1
// code point of the same number, as the platform's own conversion gives them.
constexpr std::array<char32_t, 32> kAnsiC1 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

constexpr bool IsAnsiUndefined(uint8_t b) {
  return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
}

constexpr char32_t AnsiCodePoint(uint8_t b) {
  if (b >= 0x80 && b < 0xA0) return kAnsiC1[b - 0x80];
  return b;
}

struct Fit {
  char32_t from;
  uint8_t to;
};

// OEM characters that Windows-1252 lacks. Box drawing becomes "+", "-", "|" (double
// horizontal "="), shades and blocks "#", Greek letters their Latin look-alike, symbols the
// nearest ASCII sign; the bullet operator becomes the middle dot.
constexpr Fit kOemToAnsiFit[] = {
    {0x20A7, 'P'}, {0x2310, 0xAC}, {0x2591, '#'}, {0x2592, '#'}, {0x2593, '#'}, {0x2502, '|'},
    {0x2551, '|'}, {0x2500, '-'},  {0x2550, '='}, {0x2588, '#'}, {0x2584, '#'}, {0x258C, '#'},
    {0x2590, '#'}, {0x2580, '#'},  {0x25A0, '#'}, {0x03B1, 'a'}, {0x0393, 'G'}, {0x03C0, 'p'},
    {0x03A3, 'S'}, {0x03C3, 's'},  {0x03C4, 't'}, {0x03A6, 'F'}, {0x0398, 'T'}, {0x03A9, 'O'},
    {0x03B4, 'd'}, {0x221E, '8'},  {0x03C6, 'f'}, {0x03B5, 'e'}, {0x2229, 'n'}, {0x2261, '='},
    {0x2265, '>'}, {0x2264, '<'},  {0x2320, '('}, {0x2321, ')'}, {0x2248, '~'}, {0x2219, 0xB7},
    {0x221A, 'v'}, {0x207F, 'n'},
};

// Windows-1252 characters that code page 437 lacks: accented letters lose their accent,
// typographic quotes and dashes become their ASCII forms, the bullet becomes the bullet
// operator; anything else (and the five undefined bytes) becomes "_".
constexpr Fit kAnsiToOemFit[] = {
    {0x20AC, 'E'},  {0x201A, ','},  {0x201E, '"'}, {0x2026, '.'},  {0x2020, '+'},  {0x2021, '+'},
    {0x02C6, '^'},  {0x2030, '%'},  {0x0160, 'S'}, {0x2039, '<'},  {0x0152, 'O'},  {0x017D, 'Z'},
    {0x2018, '\''}, {0x2019, '\''}, {0x201C, '"'}, {0x201D, '"'},  {0x2022, 0xF9}, {0x2013, '-'},
    {0x2014, '-'},  {0x02DC, '~'},  {0x2122, 'T'}, {0x0161, 's'},  {0x203A, '>'},  {0x0153, 'o'},
    {0x017E, 'z'},  {0x0178, 'Y'},  {0x00A6, '|'}, {0x00A8, '"'},  {0x00A9, 'c'},  {0x00AD, '-'},
    {0x00AE, 'R'},  {0x00AF, '-'},  {0x00B3, '3'}, {0x00B4, '\''}, {0x00B8, ','},  {0x00B9, '1'},
    {0x00C0, 'A'},  {0x00C1, 'A'},  {0x00C2, 'A'}, {0x00C3, 'A'},  {0x00C8, 'E'},  {0x00CA, 'E'},
    {0x00CB, 'E'},  {0x00CC, 'I'},  {0x00CD, 'I'}, {0x00CE, 'I'},  {0x00CF, 'I'},  {0x00D0, 'D'},
    {0x00D2, 'O'},  {0x00D3, 'O'},  {0x00D4, 'O'}, {0x00D5, 'O'},  {0x00D7, 'x'},  {0x00D8, 'O'},
    {0x00D9, 'U'},  {0x00DA, 'U'},  {0x00DB, 'U'}, {0x00DD, 'Y'},  {0x00E3, 'a'},  {0x00F0, 'd'},
    {0x00F5, 'o'},  {0x00F8, 'o'},  {0x00FD, 'y'},
};

constexpr uint8_t kNoFit = '_';

constexpr std::array<uint8_t, 256> BuildOemToAnsi() {
  std::array<uint8_t, 256> t{};
  for (int b = 0; b < 0x80; ++b) t[b] = static_cast<uint8_t>(b);
  for (int b = 0x80; b < 0x100; ++b) {
    char32_t u = kOemHigh[b - 0x80];
    uint8_t out = kNoFit;
    bool found = false;
    for (int a = 0x80; a < 0x100 && !found; ++a) {
      if (!IsAnsiUndefined(static_cast<uint8_t>(a)) &&
          AnsiCodePoint(static_cast<uint8_t>(a)) == u) {
        out = static_cast<uint8_t>(a);
        found = true;
      }
    }
    for (const Fit& f : kOemToAnsiFit) {
      if (!found && f.from == u) {
        out = f.to;
        found = true;
      }
    }
    // Corners, tees and crosses of the box-drawing block.
    if (!found && u >= 0x2500 && u <= 0x257F) out = '+';
    t[b] = out;
  }
  return t;
}

constexpr std::array<uint8_t, 256> BuildAnsiToOem() {
  std::array<uint8_t, 256> t{};
  for (int b = 0; b < 0x80; ++b) t[b] = static_cast<uint8_t>(b);
  for (int a = 0x80; a < 0x100; ++a) {
    uint8_t out = kNoFit;
    bool found = IsAnsiUndefined(static_cast<uint8_t>(a));
    char32_t u = AnsiCodePoint(static_cast<uint8_t>(a));
    for (int o = 0x80; o < 0x100 && !found; ++o) {
      if (kOemHigh[o - 0x80] == u) {
        out = static_cast<uint8_t>(o);
        found = true;
      }
    }
    for (const Fit& f : kAnsiToOemFit) {
      if (!found && f.from == u) {
        out = f.to;
        found = true;
      }
    }
    t[a] = out;
  }
  return t;
}

constexpr std::array<uint8_t, 256> kOemToAnsi = BuildOemToAnsi();
constexpr std::array<uint8_t, 256> kAnsiToOem = BuildAnsiToOem();

static_assert(kOemToAnsi[0x80] == 0xC7 && kOemToAnsi[0xC4] == '-' && kOemToAnsi[0xC5] == '+');
static_assert(kAnsiToOem[0xC7] == 0x80 && kAnsiToOem[0x81] == '_');

std::string Map(std::string_view text, const std::array<uint8_t, 256>& table) {
  std::string out(text.size(), '\0');
  for (size_t i = 0; i < text.size(); ++i)
    out[i] = static_cast<char>(table[static_cast<uint8_t>(text[i])]);
  return out;
}

void AppendUtf8(std::string& out, char32_t u) {
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

// Windows-1252 byte of a code point, or -1.
int AnsiByteOf(char32_t u) {
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<int>(u);
  for (int i = 0; i < 32; ++i)
    if (kAnsiC1[i] == u) return 0x80 + i;
  return -1;
}

// Decodes one UTF-8 sequence at text[i]; returns its length, or 0 when the bytes there do
// not begin a valid (shortest-form, non-surrogate) sequence.
size_t DecodeUtf8(std::string_view text, size_t i, char32_t* u) {
  const auto at = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  uint8_t b = at(i);
  size_t len;
  char32_t v;
  char32_t min;
  if (b < 0x80) {
    *u = b;
    return 1;
  } else if ((b & 0xE0) == 0xC0) {
    len = 2, v = b & 0x1F, min = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    len = 3, v = b & 0x0F, min = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    len = 4, v = b & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (text.size() - i < len) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((at(i + k) & 0xC0) != 0x80) return 0;
    v = (v << 6) | (at(i + k) & 0x3F);
  }
  if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *u = v;
  return len;
}

}  // namespace

char OemToAnsiChar(char c) { return static_cast<char>(kOemToAnsi[static_cast<uint8_t>(c)]); }
char AnsiToOemChar(char c) { return static_cast<char>(kAnsiToOem[static_cast<uint8_t>(c)]); }
std::string OemToAnsi(std::string_view text) { return Map(text, kOemToAnsi); }
std::string AnsiToOem(std::string_view text) { return Map(text, kAnsiToOem); }

std::string AnsiToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) AppendUtf8(out, AnsiCodePoint(static_cast<uint8_t>(c)));
  return out;
}

std::string Utf8ToAnsi(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t u = 0;
    size_t n = DecodeUtf8(text, i, &u);
    if (n == 0) {
      out += '?';
      ++i;
      continue;
    }
    int b = AnsiByteOf(u);
    out += b < 0 ? '?' : static_cast<char>(b);
    i += n;
  }
  return out;
}

std::string_view Utf8Head(std::string_view text, size_t maxChars) {
  size_t i = 0;
  for (size_t chars = 0; i < text.size() && chars < maxChars; ++chars) {
    char32_t u = 0;
    size_t n = DecodeUtf8(text, i, &u);
    i += n == 0 ? 1 : n;
  }
  return text.substr(0, i);
}

std::string_view Utf8HeadBytes(std::string_view text, size_t maxBytes) {
  size_t i = 0;
  while (i < text.size()) {
    char32_t u = 0;
    size_t n = DecodeUtf8(text, i, &u);
    if (n == 0) n = 1;
    if (i + n > maxBytes) break;
    i += n;
  }
  return text.substr(0, i);
}

bool CopyUtf8ToBuffer(std::string_view text, char* dest, size_t size) {
  if (!dest || size == 0) return CopyToBuffer(text, dest, size);
  std::string_view head = Utf8HeadBytes(text, size - 1);
  return CopyToBuffer(head, dest, size) && head.size() == text.size();
}

}  // namespace ktw::platform
