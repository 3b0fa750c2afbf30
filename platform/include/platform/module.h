// Loading the product's shared libraries and naming its programs on Linux.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ktw::platform {

// The artifact name of a Windows program or library name as the system's texts write it:
// the directory part is dropped, the extension stripped, the rest lower-cased; libraries
// (.dll, .ocx, .drv) become "lib<name>.so", programs (.exe, or no extension) "<name>".
// "KVBGSch.exe" -> "kvbgsch", "KTRPT32.DLL" -> "libktrpt32.so", "kvw32.ocx" -> "libkvw32.so".
std::string ArtifactName(std::string_view windowsName);

// The product's own directories, in search order: the program directory, then SystemDir().
std::vector<std::filesystem::path> ProductDirs();

class Module {
 public:
  // Loads ArtifactName(windowsName) from the first of `dirs` that holds it (by full path only;
  // never the current directory, PATH or the loader's search). nullopt when none has it or
  // dlopen fails; *error then says why.
  static std::optional<Module> Load(std::string_view windowsName,
                                    const std::vector<std::filesystem::path>& dirs,
                                    std::string* error = nullptr);
  Module(Module&&) noexcept;
  Module& operator=(Module&&) noexcept;
  ~Module();  // dlclose
  void* Symbol(const char* name) const;
  const std::filesystem::path& path() const { return path_; }

 private:
  Module(void* h, std::filesystem::path p) : handle_(h), path_(std::move(p)) {}
  void* handle_ = nullptr;
  std::filesystem::path path_;
};

}  // namespace ktw::platform
