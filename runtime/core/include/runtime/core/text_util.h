// Small text helpers of the runtime frame.
#pragma once
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace ktw::rt {

inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// ASCII case-insensitive equality, as the runtime compares key names.
inline bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// text without the characters of `outer` at either end.
inline std::string_view TrimOuter(std::string_view text, std::string_view outer = " ") {
  size_t b = text.find_first_not_of(outer);
  if (b == std::string_view::npos) return {};
  return text.substr(b, text.find_last_not_of(outer) - b + 1);
}

// Copies text over size bytes with strncpy semantics and a NUL in the last byte (size > 0).
inline void CopyCut(char* buf, size_t size, std::string_view text) {
  text = text.substr(0, text.find('\0'));
  size_t len = text.size() < size ? text.size() : size;
  std::memcpy(buf, text.data(), len);
  std::memset(buf + len, 0, size - len);
  buf[size - 1] = '\0';
}

// Copies text into a caller's buffer of size bytes, cut to fit and always terminated; does
// nothing without a buffer or room.
inline void CopyOut(std::string_view text, char* buf, long long size) {
  if (!buf || size <= 0) return;
  size_t n = text.size() < static_cast<size_t>(size) ? text.size() : static_cast<size_t>(size) - 1;
  std::memmove(buf, text.data(), n);
  buf[n] = '\0';
}

// The text without the blanks and tabs at its end, as the catalog pads its columns.
inline std::string TrimRight(std::string_view text) {
  size_t n = text.size();
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t')) --n;
  return std::string(text.substr(0, n));
}

}  // namespace ktw::rt
