// Control files: text files of NAME=VALUE lines that name a report (RI_LIBRARY, RI_REPORT)
// and preset its job variables. This module reads and writes the format; the runtime library
// applies the entries to a report handle.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ktw::ctlfile {

// Outcome of a parse, with the codes the runtime library turns into its messages.
enum Status : int32_t {
  kOk = 0,
  kNoMemory = 1,
  kNotFound = 2,
  kDuplicateNames = 3,
  kNoNames = 4,
  kInvalidLine = 5,    // a line without "=", or a line of 1024 characters
  kCommentSeen = 100,  // a comment or section line was seen (not an error)
};

// A line holds at most this many characters; one more makes the file invalid.
constexpr size_t kMaxLine = 1023;

struct ControlFileEntry {
  std::string name;
  std::string value;
};

struct ParseResult {
  std::vector<ControlFileEntry> entries;  // in file order; empty unless status is 0 or 100
  Status status = kOk;
  bool ok() const { return status == kOk || status == kCommentSeen; }
};

// Parses the bytes from `start` up to (not including) `end`, or to the first NUL byte.
// Lines end at CR, LF, CR LF, LF CR, form feed or Ctrl-Z. Blank lines and lines whose first
// non-blank character is ";" or "[" are skipped; every other line must hold "=". The name is
// trimmed; the value loses its leading white space (except after a name written exactly
// RI_LOSCOPE or RI_HISCOPE), everything from its first ";" on, and its trailing white space.
// Names must be unique without regard to case, and there must be at least one.
ParseResult ParseControlFile(std::span<const uint8_t> bytes, uint32_t start = 0,
                             uint32_t end = 0x7FFFFFFF);

// The first entry whose name equals `name` without regard to case, or null.
const ControlFileEntry* FindControlEntry(std::string_view name,
                                         const std::vector<ControlFileEntry>& entries);

// True when writing `value` for `name` reads back as the same name and value: the value cannot
// carry a ";", a line end (CR, LF, form feed, Ctrl-Z), a NUL, trailing white space, or leading
// white space (except for RI_LOSCOPE and RI_HISCOPE, whose leading white space is kept); the
// name must be non-empty, without "=", line ends or outer white space, and must not start with
// ";" or "["; and the line may not be longer than kMaxLine.
bool IsRepresentable(std::string_view name, std::string_view value);

// The file's text: "NAME=VALUE" and CR LF per entry, in the given order.
std::string FormatControlFile(const std::vector<ControlFileEntry>& entries);

}  // namespace ktw::ctlfile
