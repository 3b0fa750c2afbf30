// A settings root of a test's own, so that what one test registers or writes never meets
// another's: a new folder below the root in force (or the temporary folder when none is),
// KTW_ROOT pointed at it with its folders made, and all of it removed when the object goes.
// Header-only over the platform library, which every module's tests link.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "platform/roots.h"

namespace ktw::testing {

class FreshRoot {
 public:
  explicit FreshRoot(const std::string& tag = "root") {
    const char* base = getenv("KTW_ROOT");
    if (base && *base) old_ = base;
    std::string tmpl =
        (std::filesystem::path(old_ ? *old_ : std::filesystem::temp_directory_path().string()) /
         (tag + "-XXXXXX"))
            .string();
    std::filesystem::create_directories(std::filesystem::path(tmpl).parent_path());
    dir_ = mkdtemp(tmpl.data());
    setenv("KTW_ROOT", dir_.c_str(), 1);
    EXPECT_TRUE(platform::EnsureRoots());
  }
  ~FreshRoot() {
    if (old_)
      setenv("KTW_ROOT", old_->c_str(), 1);
    else
      unsetenv("KTW_ROOT");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  FreshRoot(const FreshRoot&) = delete;
  FreshRoot& operator=(const FreshRoot&) = delete;

  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::optional<std::string> old_;
};

}  // namespace ktw::testing
