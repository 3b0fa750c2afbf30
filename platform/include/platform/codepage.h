// The two character sets of the system's texts: ANSI (Windows-1252) inside the system and OEM
// (code page 437) in the DOS libraries, with fixed tables of our own; and UTF-8 for file names
// crossing to the host.
#pragma once
#include <string>
#include <string_view>

namespace ktw::platform {

// Byte-for-byte conversions as the platform's OemToChar / CharToOem do them: every byte maps
// to one byte. Bytes 0x00-0x7F map to themselves. A character present in both sets maps
// exactly (so these conversions are inverse to each other on those characters); one with no
// counterpart gets a best fit: box drawing "+", "-", "|" or "=", shades and blocks "#", Greek
// letters and accented letters the plain Latin letter, typographic quotes and dashes their
// ASCII form, anything else (the five undefined ANSI bytes too) "_".
char OemToAnsiChar(char c);
char AnsiToOemChar(char c);
std::string OemToAnsi(std::string_view text);
std::string AnsiToOem(std::string_view text);

// Windows-1252 to UTF-8 (the five undefined code points 0x81 0x8D 0x8F 0x90 0x9D map to U+0081
// etc.), and back (a character outside Windows-1252 becomes "?"; invalid UTF-8 bytes become "?").
std::string AnsiToUtf8(std::string_view text);
std::string Utf8ToAnsi(std::string_view text);

// Cuts that never split a character of the UTF-8 texts drivers hand over (names of tables,
// columns, owners and databases). A byte that begins no valid sequence counts as a character
// of its own, so a text in a single-byte set is cut as bytes.
// Utf8Head: the first maxChars characters ("\xE4\xB8\xAD\xE6\x96\x87x", 1 => "\xE4\xB8\xAD").
// Utf8HeadBytes: the longest head of at most maxBytes bytes that ends on a character boundary
// ("\xE4\xB8\xAD\xE6\x96\x87", 4 => "\xE4\xB8\xAD").
std::string_view Utf8Head(std::string_view text, size_t maxChars);
std::string_view Utf8HeadBytes(std::string_view text, size_t maxBytes);
// CopyToBuffer (text.h) of such a text: at most size - 1 bytes, cut between characters, and a
// NUL. Returns whether the whole text fit.
bool CopyUtf8ToBuffer(std::string_view text, char* dest, size_t size);

}  // namespace ktw::platform
