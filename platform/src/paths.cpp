#include "platform/paths.h"

#include "platform/codepage.h"
#include "platform/fsutil.h"

namespace ktw::platform {
namespace fs = std::filesystem;

namespace {

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool HasDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' && IsDriveLetter(path[0]);
}

// Index of the last separator, or npos.
size_t LastSeparator(std::string_view path) { return path.find_last_of("\\/"); }

}  // namespace

std::string_view PathFileName(std::string_view path) {
  size_t sep = LastSeparator(path);
  if (sep != std::string_view::npos) return path.substr(sep + 1);
  if (HasDrive(path)) return path.substr(2);
  return path;
}

std::string_view PathDirectory(std::string_view path) {
  size_t sep = LastSeparator(path);
  if (sep == std::string_view::npos) return HasDrive(path) ? path.substr(0, 2) : std::string_view();
  // The root keeps its separator: "\X" -> "\", "C:\X" -> "C:\".
  if (sep == 0 || (sep == 2 && HasDrive(path))) return path.substr(0, sep + 1);
  // "\\server" and the like: the leading pair of separators is a root too.
  size_t end = sep;
  while (end > 0 && IsPathSeparator(path[end - 1])) --end;
  if (end == 0 || (end == 2 && HasDrive(path))) return path.substr(0, end + 1);
  return path.substr(0, end);
}

std::string PathJoin(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (!out.empty() && !IsPathSeparator(out.back())) out += '\\';
  out.append(name);
  return out;
}

std::string_view PathExtension(std::string_view path) {
  std::string_view name = PathFileName(path);
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

bool PathIsAbsolute(std::string_view path) {
  if (!path.empty() && IsPathSeparator(path[0])) return true;
  return HasDrive(path) && path.size() >= 3 && IsPathSeparator(path[2]);
}

fs::path PathMapper::ToHost(std::string_view systemPath) const {
  if (systemPath.empty()) return {};
  std::string rest;
  fs::path base;
  std::string_view p = systemPath;
  if (HasDrive(p)) {
    char letter = static_cast<char>(p[0] & ~0x20);
    auto it = drives_.find(letter);
    if (it != drives_.end()) base = it->second;
    p.remove_prefix(2);
  }
  // Separators of either kind become "/", runs of them one.
  std::string text = AnsiToUtf8(p);
  rest.reserve(text.size());
  for (char c : text) {
    if (IsPathSeparator(c)) {
      if (rest.empty() || rest.back() != '/') rest += '/';
    } else {
      rest += c;
    }
  }
  fs::path host;
  if (base.empty()) {
    host = fs::path(rest);
  } else {
    // "C:\X" and "C:X" both lie inside the drive's directory.
    std::string_view r = rest;
    if (!r.empty() && r.front() == '/') r.remove_prefix(1);
    host = r.empty() ? base : base / fs::path(std::string(r));
  }
  // A drive alone ("C:") names that drive's current directory.
  if (host.empty()) return fs::path(".");
  return ResolveCaseInsensitive(host);
}

std::string PathMapper::ToSystem(const fs::path& hostPath) { return Utf8ToAnsi(hostPath.native()); }

}  // namespace ktw::platform
