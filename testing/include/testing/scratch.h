// Scratch space for tests: a fresh directory that is removed with everything in it, and a
// settings root (KTW_ROOT) pointed somewhere for the life of an object. Header-only, so every
// module's tests can use it without linking anything.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace ktw::testing {

struct TempDir {
  std::filesystem::path path;
  explicit TempDir(const std::string& tag = "ktw-test") {
    std::string t = (std::filesystem::temp_directory_path() / (tag + "-XXXXXX")).string();
    if (mkdtemp(t.data())) path = t;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

// Points KTW_ROOT at `root` until destroyed, then restores what was there.
class ScopedRoot {
 public:
  explicit ScopedRoot(const std::filesystem::path& root) {
    if (const char* old = getenv("KTW_ROOT")) old_ = old;
    setenv("KTW_ROOT", root.c_str(), 1);
  }
  ~ScopedRoot() {
    if (old_)
      setenv("KTW_ROOT", old_->c_str(), 1);
    else
      unsetenv("KTW_ROOT");
  }
  ScopedRoot(const ScopedRoot&) = delete;
  ScopedRoot& operator=(const ScopedRoot&) = delete;

 private:
  std::optional<std::string> old_;
};

}  // namespace ktw::testing
