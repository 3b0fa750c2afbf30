// The registry stand-in: one REGEDIT4-form text file (RegistryFile()) of keys and values.
//
// Key paths are written the Windows way, "HKEY_LOCAL_MACHINE\Software\...", and match without
// regard to ASCII case; empty components ("A\\B", a trailing "\") are ignored, and the first
// component must be a root key (HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT,
// HKEY_USERS, HKEY_CURRENT_CONFIG, HKEY_DYN_DATA, or HKLM, HKCU, HKCR, HKU, HKCC). Values are
// texts ("Name"="value") or DWORDs ("Name"=dword:0000001f); the empty name is the key's default
// value (@=). A view is read-only; writing takes a lock on the file and saves atomically.
//
// File form: "REGEDIT4", then each key as "[path]" followed by its values, CR LF line ends.
// Texts escape "\" and a double quote with "\"; a text holding a control character (a line
// break) is written as hex(1): bytes so that it stays on its line. When reading, a later
// "[path]" of the same key adds to it and a later value of the same name replaces the earlier
// one; "[-path]" deletes a key and "Name"=- a value; values of other types (hex:, hex(2): ...)
// are kept as they stand and written back, but are not visible through this interface.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/roots.h"

namespace ktw::platform {

using RegValue = std::variant<std::string, uint32_t>;

class Registry {
 public:
  // Loads the file read-only. A missing or malformed file gives an empty or partial registry,
  // never a failure: malformed lines are skipped as the original import skips them.
  static Registry Open(const std::filesystem::path& file = RegistryFile());
  // The same over a text in memory; `file` is where Save() would write it.
  static Registry Parse(std::string_view text, const std::filesystem::path& file = RegistryFile());

  bool KeyExists(std::string_view key) const;
  std::optional<RegValue> GetValue(std::string_view key, std::string_view name) const;
  // Text value, or the decimal text of a DWORD value.
  std::optional<std::string> GetString(std::string_view key, std::string_view name) const;
  std::vector<std::string> SubKeyNames(std::string_view key) const;  // in file order
  std::vector<std::pair<std::string, RegValue>> Values(std::string_view key) const;

  // Changes in memory; Save() writes them. CreateKey and SetValue create missing parent keys
  // and fail for a path without a root key, or a name holding a CR, LF or NUL; a text value
  // ends at its first NUL. DeleteKey refuses a root key.
  bool CreateKey(std::string_view key);
  bool SetValue(std::string_view key, std::string_view name, RegValue value);
  bool DeleteValue(std::string_view key, std::string_view name);
  bool DeleteKey(std::string_view key);  // with all its subkeys

  // The file form of the whole registry.
  std::string Text() const;

  // Writes the registry to its file atomically, under an exclusive lock. False on failure.
  bool Save();

  // Applies `edit` to the file's current content under an exclusive lock and saves it:
  // the form for programs that write (registration, setup), so concurrent writers do not lose
  // each other's changes. The lock is on "<file>.lock" beside the file.
  static bool Update(const std::function<void(Registry&)>& edit,
                     const std::filesystem::path& file = RegistryFile());

  Registry();
  Registry(const Registry&);
  Registry& operator=(const Registry&);
  Registry(Registry&&) noexcept;
  Registry& operator=(Registry&&) noexcept;
  ~Registry();

 private:
  struct Impl;
  bool WriteLocked();
  std::unique_ptr<Impl> impl_;
};

// Shorthand for the App Paths entry of a program: the default value (full path of the program)
// and "Path" under HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\App Paths\<exe>.
std::optional<std::string> AppPathsValue(std::string_view exeName, std::string_view valueName);

}  // namespace ktw::platform
