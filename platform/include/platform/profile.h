// Private-profile (INI) files with the semantics of the original platform's profile API.
//
// Sections and keys match without regard to ASCII case; the first occurrence of a section or a
// key wins; enumerations keep file order; a bare file name ("KTW.INI") lives in WindowsDir(); the
// file itself is found case-insensitively. Writes keep the rest of the file, use CR LF, and
// replace the file atomically. Texts are bytes (Windows-1252), never converted.
//
// Reading rules (IniDocument): lines end at LF (a CR before it, and CR LF files, are fine); a
// line whose first non-blank character is ";" is a comment; "[name]" (up to the last "]" of the
// line, the name trimmed) starts a section; inside a section a line with "=" is a key, its name
// the trimmed text before the first "=" and its value the trimmed text after it; any other line
// (no "=", an empty name, or before the first section) is kept but is not a key. Only the first
// section of a name is seen, and in it only the first key of a name.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ktw::platform {

// One INI text in memory: lookups with the rules above and edits that keep every other line.
class IniDocument {
 public:
  IniDocument() = default;
  // Never fails: whatever the bytes, the result is what the reading rules make of them.
  static IniDocument Parse(std::string_view text);

  // The raw value (trimmed, quotes kept), or nullopt when the section or key is missing.
  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  bool HasSection(std::string_view section) const;
  // First occurrences, in file order; empty names are not listed.
  std::vector<std::string> SectionNames() const;
  std::vector<std::string> KeyNames(std::string_view section) const;

  // Edits. Set replaces the first key's line, or inserts the key after the last non-blank line
  // of the section, or appends the section at the end. DeleteKey removes the first key's line;
  // DeleteSection the first section's header and every line up to the next section. Each
  // returns whether the text changed. Names are trimmed as the reader trims them.
  bool Set(std::string_view section, std::string_view key, std::string_view value);
  bool DeleteKey(std::string_view section, std::string_view key);
  bool DeleteSection(std::string_view section);

  // The text with CR LF after every line.
  std::string Text() const;

 private:
  struct Line {
    enum Kind : uint8_t { Other, Section, Key } kind = Other;
    std::string text;   // the line as read (without its line end)
    std::string name;   // section or key name, trimmed
    std::string value;  // key value, trimmed
  };
  static Line Classify(std::string text, bool inSection);
  // Index of the header line of the first section named `section`, or npos.
  size_t FindSection(std::string_view section) const;
  // Index of the first key line named `key` after the header at `sec`, or npos.
  size_t FindKey(size_t sec, std::string_view key) const;
  size_t SectionEnd(size_t sec) const;  // index of the next section header, or size()

  std::vector<Line> lines_;
  bool bom_ = false;  // the text began with a UTF-8 byte-order mark, kept on writing
};

// The host path of a profile name: a name without any separator lies in WindowsDir(), matched
// case-insensitively; any other name is mapped by HostPath (drive table, either separator,
// letter case).
// A null or empty name is "WIN.INI".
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
// def when missing, null def = "", trailing blanks of def removed as the original removes
// them). Returns the number of characters copied, not counting the final NUL. A value that does
// not fit is cut to size - 1 characters (result size - 1); a list that does not fit is cut and
// closed with two NULs (result size - 2). size 0 copies nothing.
uint32_t GetPrivateProfileString(const char* section, const char* key, const char* def, char* out,
                                 uint32_t size, const char* fileName);
// Leading decimal digits of the value (optional sign, wrapping like the original's 32-bit
// conversion); a present, non-numeric value gives 0; a missing key, or a present but empty
// value, gives def.
int32_t GetPrivateProfileInt(const char* section, const char* key, int32_t def,
                             const char* fileName);
// key null deletes the section; value null deletes the key; otherwise sets the value (adding
// section and key at their ends when missing). Creates the file when needed. False on failure,
// and for names or values that the file could not hold (a CR or LF anywhere; a key that is
// empty, holds "=" or begins with ";" or "["), which would otherwise read back as other lines.
// Deleting what is not there succeeds without touching the file.
bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* fileName);

// WIN.INI forms: the same over "WIN.INI" in WindowsDir().
uint32_t GetProfileString(const char* section, const char* key, const char* def, char* out,
                          uint32_t size);
int32_t GetProfileInt(const char* section, const char* key, int32_t def);
bool WriteProfileString(const char* section, const char* key, const char* value);

}  // namespace ktw::platform
