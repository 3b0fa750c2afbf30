// The drive table of PathMapper, kept in the registry.
#include "platform/paths.h"
#include "platform/registry.h"

namespace ktw::platform {

namespace {
constexpr std::string_view kDrivesKey = "HKEY_LOCAL_MACHINE\\Software\\KTW\\Drives";
}

PathMapper PathMapper::FromRegistry() {
  PathMapper::DriveTable drives;
  Registry reg = Registry::Open();
  for (const auto& [name, value] : reg.Values(kDrivesKey)) {
    // A value named by one letter, holding the host directory as text; anything else is
    // ignored, as is an empty or relative directory.
    if (name.size() != 1) continue;
    char letter = name[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
    if (letter < 'A' || letter > 'Z') continue;
    const std::string* dir = std::get_if<std::string>(&value);
    if (!dir || dir->empty() || dir->front() != '/') continue;
    drives.emplace(letter, std::filesystem::path(*dir));
  }
  return PathMapper(std::move(drives));
}

std::filesystem::path HostPath(std::string_view systemPath) {
  return PathMapper::FromRegistry().ToHost(systemPath);
}

bool IsFileAt(std::string_view systemPath) {
  std::error_code ec;
  return std::filesystem::is_regular_file(HostPath(systemPath), ec);
}

bool IsDirectoryAt(std::string_view systemPath) {
  std::error_code ec;
  return std::filesystem::is_directory(HostPath(systemPath), ec);
}

}  // namespace ktw::platform
