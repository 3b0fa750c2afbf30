// Private-profile (INI) files with the semantics of the original platform's profile API.
//
// Sections and keys match without regard to ASCII case; the first occurrence of a section or a
// key wins; enumerations keep file order; a bare file name ("KTW.INI") lives in WindowsDir(); the
// file itself is found case-insensitively. Writes keep the rest of the file, use CR LF, and
// replace the file atomically. Texts are bytes (Windows-1252), never converted.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ktw::platform {

// The host path of a profile name: a name without any separator lies in WindowsDir();
// otherwise the path as given (either separator accepted); then matched case-insensitively.
std::filesystem::path ProfilePath(std::string_view fileName);

// Value of key in section, or nullopt when the file, section or key is missing.
// Leading and trailing blanks of the value are removed; one pair of enclosing double or single
// quotes is removed as the original does.
std::optional<std::string> ReadProfileString(std::string_view fileName, std::string_view section,
                                             std::string_view key);
// Names of all sections / of all keys of a section, in file order, first occurrence only.
std::vector<std::string> ProfileSectionNames(std::string_view fileName);
std::vector<std::string> ProfileKeyNames(std::string_view fileName, std::string_view section);

// Buffer form with the original's results. section null: all section names as a double-NUL
// list; key null: all key names of the section as a double-NUL list; otherwise the value (or
// def when missing, null def = ""). Returns the number of characters copied, not counting the
// final NUL. A value that does not fit is cut to size - 1 characters (result size - 1); a list
// that does not fit is cut and closed with two NULs (result size - 2). size 0 copies nothing.
uint32_t GetPrivateProfileString(const char* section, const char* key, const char* def,
                                 char* out, uint32_t size, const char* fileName);
// Leading decimal digits of the value (optional sign); a present, non-numeric value gives 0;
// a missing key gives def.
int32_t GetPrivateProfileInt(const char* section, const char* key, int32_t def,
                             const char* fileName);
// key null deletes the section; value null deletes the key; otherwise sets the value (adding
// section and key at their ends when missing). Creates the file when needed. False on failure.
bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* fileName);

// WIN.INI forms: the same over "WIN.INI" in WindowsDir().
uint32_t GetProfileString(const char* section, const char* key, const char* def, char* out,
                          uint32_t size);
int32_t GetProfileInt(const char* section, const char* key, int32_t def);
bool WriteProfileString(const char* section, const char* key, const char* value);

}  // namespace ktw::platform
