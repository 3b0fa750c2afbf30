// ShortenPath over Windows-style paths (backslashes, an optional drive letter) and host paths
// (slashes).
#include "runtime/dialogs/tables_path.h"

#include <algorithm>
#include <cstring>

#include "platform/text.h"

namespace ktw::dialogs {

std::string ShortenPath(std::string_view path, size_t outSize) {
  if (outSize == 0) return {};
  std::string_view drive;
  if (path.size() >= 2 && path[1] == ':') {
    drive = path.substr(0, 2);
    path.remove_prefix(2);
  }
  size_t lastSep = path.find_last_of("\\/");
  std::string_view dir =
      lastSep == std::string_view::npos ? std::string_view{} : path.substr(0, lastSep + 1);
  std::string_view file = path.substr(dir.size());  // file name and extension

  // A directory written with slashes only (a host path) is shortened by its slashes.
  const char sep = dir.find('\\') == std::string_view::npos && !dir.empty() ? '/' : '\\';
  const std::string one(1, sep);
  std::string shortDir;
  if (!dir.empty()) {
    size_t seps = static_cast<size_t>(std::count(dir.begin(), dir.end(), sep));
    if (seps < 2) {
      shortDir = one;
    } else if (seps == 2) {
      shortDir = one + "..." + one;
    } else {
      // Keep the directory up to its second separator (the third after a UNC "\\" start).
      size_t keep = dir.size() >= 2 && dir[0] == sep && dir[1] == sep ? 3 : 2;
      size_t at = 0, seen = 0;
      for (; at < dir.size(); ++at)
        if (dir[at] == sep && ++seen == keep) break;
      shortDir.assign(dir.substr(0, std::min(at + 1, dir.size())));
      shortDir += "...";
      if (seps > 3) {
        // From the separator before the last component (dir ends with one).
        size_t before = dir.find_last_of(sep, dir.size() >= 2 ? dir.size() - 2 : 0);
        shortDir.append(dir.substr(before));
      } else {
        shortDir += one;
      }
    }
  }
  std::string out;
  out.append(drive).append(shortDir).append(file);
  if (out.size() > outSize - 1) out.resize(outSize - 1);
  return out;
}

void ShortenPath(std::string_view path, char* out, size_t outSize) {
  if (!out || outSize == 0) return;
  platform::CopyToBuffer(ShortenPath(path, outSize), out, outSize);
}

}  // namespace ktw::dialogs
