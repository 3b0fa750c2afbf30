#include "runtime/ctlfile/ctlfile.h"

#include <unordered_set>

#include "platform/text.h"

namespace ktw::ctlfile {
namespace {

bool KeepsLeadingSpace(std::string_view name) {
  return platform::EqualsNoCaseAscii(name, "RI_LOSCOPE") ||
         platform::EqualsNoCaseAscii(name, "RI_HISCOPE");
}

// Characters of the part of the file being read, with one character of push-back. A fresh
// reader per parse, so nothing pushed back by one file reaches the next.
class CharReader {
 public:
  CharReader(std::span<const uint8_t> bytes, uint32_t start, uint32_t end)
      : bytes_(bytes), pos_(start), end_(end) {}

  // 0 at the end of the part, or for a NUL byte.
  uint8_t Read() {
    if (pushed_) {
      pushed_ = false;
      return pushedChar_;
    }
    if (pos_ >= end_ || pos_ >= bytes_.size()) return 0;
    return bytes_[pos_++];
  }
  void PushBack(uint8_t c) {
    pushedChar_ = c;
    pushed_ = true;
  }

 private:
  std::span<const uint8_t> bytes_;
  uint64_t pos_;
  uint64_t end_;
  uint8_t pushedChar_ = 0;
  bool pushed_ = false;
};

enum class LineResult { Line, End, TooLong };

LineResult ReadControlLine(CharReader& in, std::string& line) {
  line.clear();
  for (;;) {
    uint8_t c = in.Read();
    if (c == 0) {
      if (line.empty()) return LineResult::End;
      in.PushBack(0);  // the next call ends the text
      return LineResult::Line;
    }
    if (c == '\r' || c == '\n') {
      uint8_t d = in.Read();
      bool pair = (c == '\r' && d == '\n') || (c == '\n' && d == '\r');
      if (!pair) in.PushBack(d);
      return LineResult::Line;
    }
    if (c == 12 || c == 26) return LineResult::Line;
    line.push_back(static_cast<char>(c));
    if (line.size() > kMaxLine) return LineResult::TooLong;
  }
}

}  // namespace

ParseResult ParseControlFile(std::span<const uint8_t> bytes, uint32_t start, uint32_t end) {
  ParseResult r;
  CharReader in(bytes, start, end);
  std::string line;
  for (;;) {
    LineResult lr = ReadControlLine(in, line);
    if (lr == LineResult::TooLong) {
      r.status = kInvalidLine;
      break;
    }
    if (lr == LineResult::End) break;
    std::string_view rest = platform::TrimLeft(line);
    if (rest.empty()) continue;
    if (rest.front() == ';' || rest.front() == '[') {
      r.status = kCommentSeen;
      continue;
    }
    size_t eq = rest.find('=');
    if (eq == std::string_view::npos) {
      r.status = kInvalidLine;
      break;
    }
    std::string_view name = rest.substr(0, eq);
    std::string_view value = rest.substr(eq + 1);
    if (!KeepsLeadingSpace(name)) value = platform::TrimLeft(value);
    if (size_t semi = value.find(';'); semi != std::string_view::npos)
      value = value.substr(0, semi);
    r.entries.push_back(
        {std::string(platform::TrimRight(name)), std::string(platform::TrimRight(value))});
  }
  if (!r.ok()) {
    r.entries.clear();
    return r;
  }
  if (r.entries.empty()) {
    r.status = kNoNames;
    return r;
  }
  // One pass over case-folded names: a file of many lines must not cost a comparison per pair.
  std::unordered_set<std::string> seen;
  for (const ControlFileEntry& e : r.entries) {
    if (!seen.insert(platform::UpperCaseAscii(e.name)).second) {
      r.entries.clear();
      r.status = kDuplicateNames;
      return r;
    }
  }
  return r;
}

const ControlFileEntry* FindControlEntry(std::string_view name,
                                         const std::vector<ControlFileEntry>& entries) {
  for (const ControlFileEntry& e : entries) {
    if (platform::EqualsNoCaseAscii(e.name, name)) return &e;
  }
  return nullptr;
}

bool IsRepresentable(std::string_view name, std::string_view value) {
  auto endsLine = [](unsigned char c) {
    return c == '\r' || c == '\n' || c == 12 || c == 26 || c == 0;
  };
  // The reader refuses a line of more than kMaxLine characters, and with it the whole file.
  if (name.size() + 1 + value.size() > kMaxLine) return false;
  // The name is read from its first non-blank character to the first "=", trimmed, and a line
  // that starts with ";" or "[" is a comment or a section.
  if (name.empty() || name.front() == ';' || name.front() == '[' ||
      platform::IsBlank(name.front()) || platform::IsBlank(name.back()))
    return false;
  for (char ch : name) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '=' || endsLine(c)) return false;
  }
  for (char ch : value) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == ';' || endsLine(c)) return false;
  }
  if (!value.empty()) {
    if (platform::IsBlank(value.back())) return false;
    if (platform::IsBlank(value.front()) && !KeepsLeadingSpace(name)) return false;
  }
  return true;
}

std::string FormatControlFile(const std::vector<ControlFileEntry>& entries) {
  std::string out;
  for (const ControlFileEntry& e : entries) {
    out += e.name;
    out += '=';
    out += e.value;
    out += "\r\n";
  }
  return out;
}

}  // namespace ktw::ctlfile
