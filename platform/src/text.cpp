// Windows-1252 case folding, trimming and the C-buffer copy.
#include "platform/text.h"

#include <algorithm>
#include <cstring>

namespace ktw::platform {

namespace {
// Works byte by byte, since Windows-1252 gives each character one byte. There are two families of
// case functions: the Ascii ones leave bytes above 0x7F alone, while the others also map the
// accented letters. Comparisons fold both sides as they go and build no copies. The trims return
// views into the caller's text, which must outlive them, whereas folding and replacing return new
// strings.
constexpr unsigned char kMultiplication = 0xD7;  // between the accented capitals, not a letter
constexpr unsigned char kDivision = 0xF7;        // between the accented small letters, the same
constexpr unsigned char kAccentedCapitalsFirst = 0xC0;
constexpr unsigned char kAccentedCapitalsLast = 0xDE;
constexpr unsigned char kSmallMinusCapital = 0x20;  // the same offset for ASCII and 0xC0-0xDE
}  // namespace

// Goes through unsigned char because a plain char may be signed, which would make accented bytes
// negative and fail the range tests. 0xC0 becomes 0xE0 by the fixed offset; 0xDF lies just past
// the range and stays as it is.
char FoldCase(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 'A' && u <= 'Z') return static_cast<char>(u + kSmallMinusCapital);
  if (u >= kAccentedCapitalsFirst && u <= kAccentedCapitalsLast && u != kMultiplication)
    return static_cast<char>(u + kSmallMinusCapital);
  // These four capitals sit outside the accented block and do not follow the 0x20 offset, so they
  // are mapped one by one.
  switch (u) {
    case 0x8A:
      return static_cast<char>(0x9A);  // Š
    case 0x8C:
      return static_cast<char>(0x9C);  // Œ
    case 0x8E:
      return static_cast<char>(0x9E);  // Ž
    case 0x9F:
      return static_cast<char>(0xFF);  // Ÿ
    default:
      return c;
  }
}

std::string FoldCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = FoldCase(c);
  return out;
}

char FoldCaseAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + kSmallMinusCapital) : c;
}

std::string FoldCaseAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = FoldCaseAscii(c);
  return out;
}

std::string UpperCaseAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - kSmallMinusCapital);
  return out;
}

// Accented letters must match byte for byte here: 0xC0 and 0xE0 are equal to EqualsNoCase but not
// to this function.
bool EqualsNoCaseAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldCaseAscii(a[i]) != FoldCaseAscii(b[i])) return false;
  return true;
}

bool StartsWithNoCaseAscii(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCaseAscii(text.substr(0, prefix.size()), prefix);
}

char UpperCase(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 'a' && u <= 'z') return static_cast<char>(u - kSmallMinusCapital);
  // The mirror of the range in FoldCase, 0xE0 to 0xFE without the division sign. 0xFF is left to
  // the switch, because subtracting 0x20 would give 0xDF, a different letter.
  if (u >= kAccentedCapitalsFirst + kSmallMinusCapital &&
      u <= kAccentedCapitalsLast + kSmallMinusCapital && u != kDivision)
    return static_cast<char>(u - kSmallMinusCapital);
  switch (u) {
    case 0x9A:
      return static_cast<char>(0x8A);  // š
    case 0x9C:
      return static_cast<char>(0x8C);  // œ
    case 0x9E:
      return static_cast<char>(0x8E);  // ž
    case 0xFF:
      return static_cast<char>(0x9F);  // ÿ
    default:
      return c;
  }
}

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperCase(c);
  return out;
}

// Orders by folded byte value, not by any language's alphabet. Folding goes to small letters, so
// '_' (0x5F) sorts before 'A', which compares as 0x61.
int CompareNoCase(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(FoldCase(a[i]));
    const auto y = static_cast<unsigned char>(FoldCase(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  // When one text is a prefix of the other, the shorter comes first: "ab" against "ABC" gives -1.
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

// The size test comes first so that substr yields exactly the prefix's length. An empty prefix
// matches any text.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// A NUL is refused explicitly, so it does not count as blank whatever kBlanks holds.
bool IsBlank(char c) { return c != '\0' && kBlanks.find(c) != std::string_view::npos; }

std::string_view TrimLeft(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  return text.substr(i);
}

std::string_view TrimRight(std::string_view text) {
  size_t n = text.size();
  while (n > 0 && IsBlank(text[n - 1])) --n;
  return text.substr(0, n);
}

std::string_view Trim(std::string_view text) { return TrimRight(TrimLeft(text)); }

std::string_view TrimLeft(std::string_view text, std::string_view chars) {
  const size_t b = text.find_first_not_of(chars);
  // With nothing left to keep, b is npos, and substr(npos) would throw; an empty view is returned
  // instead.
  return b == std::string_view::npos ? std::string_view{} : text.substr(b);
}

std::string_view TrimRight(std::string_view text, std::string_view chars) {
  const size_t e = text.find_last_not_of(chars);
  return e == std::string_view::npos ? std::string_view{} : text.substr(0, e + 1);
}

std::string_view Trim(std::string_view text, std::string_view chars) {
  return TrimRight(TrimLeft(text, chars), chars);
}

// Makes a single pass, so an occurrence of c inside r is not replaced again. An empty r deletes
// the character.
std::string ReplaceChar(std::string_view text, char c, std::string_view r) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    if (ch == c)
      out.append(r);
    else
      out.push_back(ch);
  }
  return out;
}

bool CopyToBuffer(std::string_view text, char* dest, size_t size) {
  // Without room for the terminator nothing fits, not even the empty text.
  if (dest == nullptr || size == 0) return false;
  const size_t n = std::min(text.size(), size - 1);
  // memmove allows the text to lie in dest itself. The test on n avoids passing the null data
  // pointer an empty view may have.
  if (n > 0) std::memmove(dest, text.data(), n);
  dest[n] = '\0';
  // False means the text was cut, though dest is still terminated: "abcd" into 3 bytes leaves
  // "ab".
  return n == text.size();
}

bool CopyToBufferPadded(std::string_view text, char* dest, size_t size) {
  if (dest == nullptr || size == 0) return false;
  // Stops at the first NUL; if there is none, find gives npos and substr keeps the whole text. The
  // result therefore tells whether the part before the NUL fitted.
  text = text.substr(0, text.find('\0'));
  const size_t n = std::min(text.size(), size - 1);
  if (n > 0) std::memmove(dest, text.data(), n);
  // Clears the rest of the buffer so no old bytes remain. As n is at most size - 1, at least one
  // zero is written and serves as the terminator.
  std::memset(dest + n, 0, size - n);
  return n == text.size();
}

}  // namespace ktw::platform
