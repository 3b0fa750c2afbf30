// Path texts in Windows form ("C:\DATA\CUST.DBF", "..\X.DBF") and their mapping to host paths.
// The string helpers accept both "\" and "/" as separators; system texts are never rewritten
// until a file is opened, when PathMapper turns them into host paths.
#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text.h"  // names compare as texts do: EqualsNoCase, CompareNoCase

namespace ktw::platform {

inline bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

// Part after the last separator, else after a drive colon, else the whole text.
std::string_view PathFileName(std::string_view path);
// Everything before the last separator (no trailing separator; "C:\" and "\" keep theirs).
std::string_view PathDirectory(std::string_view path);
// Joins with "\" unless dir is empty or already ends in a separator.
std::string PathJoin(std::string_view dir, std::string_view name);
// Extension without the dot when the last "." lies in the last component; "" otherwise.
std::string_view PathExtension(std::string_view path);
// True for "C:\x", "\x", "/x", "\\server\share".
bool PathIsAbsolute(std::string_view path);

// Turns a system path into a host path: "\" becomes "/", a drive letter is looked up in the
// drive table (default: dropped, so "C:\DATA" is "/DATA"), the text is converted from
// Windows-1252 to UTF-8, and every component that does not exist exactly is matched without
// regard to case.
class PathMapper {
 public:
  using DriveTable = std::map<char, std::filesystem::path>;  // upper-case letter -> host dir
  PathMapper() = default;
  explicit PathMapper(DriveTable drives) : drives_(std::move(drives)) {}
  // The drive table of the registry: values of HKEY_LOCAL_MACHINE\Software\KTW\Drives, each
  // named by its letter ("C" or "c") with the absolute host directory as its text (taken as
  // host bytes). Values of any other name or type, or with a relative directory, are ignored.
  static PathMapper FromRegistry();

  std::filesystem::path ToHost(std::string_view systemPath) const;
  // Host path back to a system text (UTF-8 to Windows-1252, "/" kept).
  static std::string ToSystem(const std::filesystem::path& hostPath);

 private:
  DriveTable drives_;
};

// ToHost with the registry's drive table (read on each call).
std::filesystem::path HostPath(std::string_view systemPath);
// Whether the system path names an existing regular file, or an existing directory.
bool IsFileAt(std::string_view systemPath);
bool IsDirectoryAt(std::string_view systemPath);

}  // namespace ktw::platform
