// The fixed widths, in characters, of the names and paths the runtime keeps, cuts or bounds.
// They are the system's own limits (a caller's buffer is sized by them), so each is named once
// here and every cut says which one it is. A buffer for a text holds one more byte, its NUL.
#pragma once
#include <cstddef>

namespace ktw::rt {

// A short name: the database part of a table name, a DBMS name, a platform name, a report's
// data-source name inside a library, a driver's entry in odbc.ini.
inline constexpr size_t kShortNameWidth = 31;
// A data-source (connection) name.
inline constexpr size_t kDataSourceNameWidth = 32;
// An identifier: the owner, table or directory part of a table name, a driver name, and the
// data-source lists of a DBMS profile.
inline constexpr size_t kIdentifierWidth = 127;
// A connect string, and a string-table entry as one load holds it.
inline constexpr size_t kConnectStringWidth = 255;
inline constexpr size_t kLoadedStringWidth = 255;
// A path or file name as the library's own fields hold it (RI_REPORT, a database name).
inline constexpr size_t kPathWidth = 260;
// A path as a system path buffer of 260 bytes holds it with its NUL: a chosen directory, a
// chosen report name, a display title, the connection's current database.
inline constexpr size_t kSystemPathWidth = 259;
// A message or a formatted text.
inline constexpr size_t kMessageWidth = 1023;

// The bytes of a buffer that holds width characters and the NUL.
constexpr size_t BufferSize(size_t width) { return width + 1; }

}  // namespace ktw::rt
