// The registry stand-in: one REGEDIT4-form text file (RegistryFile()) of keys and values.
//
// Key paths are written the Windows way, "HKEY_LOCAL_MACHINE\Software\...", and match without
// regard to ASCII case. Values are texts ("Name"="value") or DWORDs ("Name"=dword:0000001f);
// the empty name is the key's default value (@=). A view is read-only; writing takes a lock on
// the file and saves atomically.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/roots.h"
#include <vector>

namespace ktw::platform {

using RegValue = std::variant<std::string, uint32_t>;

class Registry {
 public:
  // Loads the file read-only. A missing or malformed file gives an empty or partial registry,
  // never a failure: malformed lines are skipped as the original import skips them.
  static Registry Open(const std::filesystem::path& file = RegistryFile());

  bool KeyExists(std::string_view key) const;
  std::optional<RegValue> GetValue(std::string_view key, std::string_view name) const;
  // Text value, or the decimal text of a DWORD value.
  std::optional<std::string> GetString(std::string_view key, std::string_view name) const;
  std::vector<std::string> SubKeyNames(std::string_view key) const;       // in file order
  std::vector<std::pair<std::string, RegValue>> Values(std::string_view key) const;

  // Changes in memory; Save() writes them.
  void CreateKey(std::string_view key);
  void SetValue(std::string_view key, std::string_view name, RegValue value);
  bool DeleteValue(std::string_view key, std::string_view name);
  bool DeleteKey(std::string_view key);  // with all its subkeys

  // Writes the registry to its file atomically, under an exclusive lock. False on failure.
  bool Save();

  // Applies `edit` to the file's current content under an exclusive lock and saves it:
  // the form for programs that write (registration, setup), so concurrent writers do not lose
  // each other's changes.
  template <class F>
  static bool Update(F&& edit, const std::filesystem::path& file = RegistryFile()) {
    Registry r = Open(file);
    edit(r);
    return r.Save();
  }

  Registry();
  Registry(const Registry&);
  Registry(Registry&&) noexcept;
  Registry& operator=(Registry&&) noexcept;
  ~Registry();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Shorthand for the App Paths entry of a program: the default value (full path of the program)
// and "Path" under HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\App Paths\<exe>.
std::optional<std::string> AppPathsValue(std::string_view exeName, std::string_view valueName);

}  // namespace ktw::platform
