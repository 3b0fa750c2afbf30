// The settings root (KTW_ROOT) of one fuzz run: a temporary directory made on first use,
// never destroyed while the run lasts, and removed at exit.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace ktw::fuzzing {

inline std::filesystem::path*& ScratchSlot() {
  static std::filesystem::path* dir = nullptr;
  return dir;
}

inline const std::filesystem::path& ScratchRoot(const char* tag) {
  std::filesystem::path*& dir = ScratchSlot();
  if (!dir) {
    std::string tmpl = std::string("/tmp/ktw-") + tag + "-XXXXXX";
    dir = new std::filesystem::path(mkdtemp(tmpl.data()) ? tmpl : "/tmp/ktw-" + std::string(tag));
    setenv("KTW_ROOT", dir->c_str(), 1);
    std::filesystem::create_directories(*dir / "windows");
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(*ScratchSlot(), ec);
    });
  }
  return *dir;
}

}  // namespace ktw::fuzzing
