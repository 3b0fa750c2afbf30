// The system's single-byte (Windows-1252) texts: comparing without regard to case, trimming,
// and handing a text to a caller's C buffer. Every module uses these; none keeps a copy.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace ktw::platform {

// The lower-case form of one Windows-1252 character: A-Z, the accented capitals 0xC0-0xDE
// (except 0xD7, the multiplication sign) and the four capitals of 0x8A, 0x8C, 0x8E and 0x9F
// fold to their small letters; every other byte stays as it is ("É" => "é", "Ÿ" => "ÿ",
// "ß" => "ß").
char FoldCase(char c);
// The text with every character folded.
std::string FoldCase(std::string_view text);
// The upper-case form, FoldCase undone on its letters: a-z, the accented small letters
// 0xE0-0xFE (except 0xF7, the division sign), 0x9A, 0x9C, 0x9E and 0xFF; every other byte
// stays ("é" => "É", "ÿ" => "Ÿ", "ß" => "ß", "µ" => "µ"). Extensions are compared in this form.
char UpperCase(char c);
std::string UpperCase(std::string_view text);

// Compares the folded texts byte by byte as unsigned characters: <0, 0 or >0
// ("abc" vs "ABD" => <0; "Émile" vs "émile" => 0; "a" vs "ab" => <0).
int CompareNoCase(std::string_view a, std::string_view b);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
// For sorting and ordered containers: CompareNoCase(a, b) < 0.
struct LessNoCase {
  bool operator()(std::string_view a, std::string_view b) const { return CompareNoCase(a, b) < 0; }
};

// The same, folding only A-Z: how the system compares its own names (job variables, control
// file keys, driver and printer names, directory entries), so that a name with an accented
// letter matches only its own spelling ("RI_ÉTAT" vs "ri_état" => not equal; "Abc" vs "aBC"
// => equal). Against an all-ASCII text both folds give the same answer.
char FoldCaseAscii(char c);
std::string FoldCaseAscii(std::string_view text);
std::string UpperCaseAscii(std::string_view text);
bool EqualsNoCaseAscii(std::string_view a, std::string_view b);
bool StartsWithNoCaseAscii(std::string_view text, std::string_view prefix);

// The characters Trim removes: space, tab, line feed, carriage return, vertical tab, form feed.
inline constexpr std::string_view kBlanks = " \t\n\r\v\f";
bool IsBlank(char c);
// The text without blanks at its start and end (TrimLeft / TrimRight: one side only).
// "  a b \r\n" => "a b".
std::string_view Trim(std::string_view text);
std::string_view TrimLeft(std::string_view text);
std::string_view TrimRight(std::string_view text);
// The same for a caller's own set of characters, where a layout pads with fewer blanks than
// kBlanks (a catalog column padded with spaces and tabs must keep its line breaks).
// Trim(" \ta\r ", kSpaces) => "\ta\r"; TrimRight("a \t\n", kSpacesAndTabs) => "a \t\n".
inline constexpr std::string_view kSpaces = " ";
inline constexpr std::string_view kSpacesAndTabs = " \t";
std::string_view Trim(std::string_view text, std::string_view chars);
std::string_view TrimLeft(std::string_view text, std::string_view chars);
std::string_view TrimRight(std::string_view text, std::string_view chars);

// Every occurrence of the character c replaced by the text r: ("3/5/1998", '/', "-") =>
// "3-5-1998"; ("a:b", ':', "") => "ab".
std::string ReplaceChar(std::string_view text, char c, std::string_view r);

// Copies text into a caller's buffer of size bytes, as the C exports hand texts out:
// size 0 writes nothing; otherwise at most size - 1 characters and then a NUL, so the buffer
// always holds a terminated (possibly cut) text. Returns whether the whole text fit.
// A null dest counts as size 0. ("abcdef", size 4) => "abc", false.
// The text may lie inside dest itself.
bool CopyToBuffer(std::string_view text, char* dest, size_t size);

// The strncpy form, for the exports whose callers read the whole buffer: the text up to its
// first NUL, cut to size - 1 characters, and every byte after it up to size set to NUL, so no
// byte of what the buffer held before survives. Size 0 or a null dest writes nothing.
// ("ab", size 5) => 'a' 'b' 0 0 0, true; ("abcdef", size 4) => "abc", false.
bool CopyToBufferPadded(std::string_view text, char* dest, size_t size);

// A caller's signed buffer size as the room the copies take: 0 when negative.
constexpr size_t BufferRoom(long long size) { return size > 0 ? static_cast<size_t>(size) : 0; }

}  // namespace ktw::platform
