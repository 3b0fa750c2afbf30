// Small file-system helpers every layer uses: case-insensitive name lookup and atomic rewrite.
#pragma once
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace ktw::platform {

// The entry of `dir` whose name equals `name` exactly, else the first (in sorted order) that
// equals it without regard to ASCII case; nullopt when there is none.
std::optional<std::filesystem::path> FindCaseInsensitive(const std::filesystem::path& dir,
                                                         std::string_view name);

// `path` itself when it exists, else the path whose every component was matched without regard
// to ASCII case (FindCaseInsensitive per component); when some component has no match, the
// components from there on are kept as given. Never fails.
std::filesystem::path ResolveCaseInsensitive(const std::filesystem::path& path);

// Replaces `path` with `content`: writes a temporary file in the same directory, fsyncs it and
// renames it over the target (keeping the old file's mode when there was one). On failure the
// old file is untouched and the temporary file is removed.
bool AtomicWriteFile(const std::filesystem::path& path, std::string_view content,
                     std::error_code& ec);

// Rewrites a user's file with `content` the way the user expects of it: a symbolic link stays a
// link and the file it names is rewritten; an existing file keeps its mode, owner and group,
// and its hard links. Normally through a temporary file beside the target (fsync, rename), so
// that a failure leaves the old text; where that would change the file's identity (an owner we
// cannot give the new file, more than one link) or the directory takes no temporary file, the
// file is rewritten in place instead, which the caller must only ask for once every check of
// the new text has passed. A file that does not exist yet is created (0666 less the umask).
// False (with ec) when the file cannot be written; ec is then what failed.
bool RewriteFile(const std::filesystem::path& path, std::string_view content, std::error_code& ec);

// Gives the file `from` the name `to` in one step, unless `to` exists: then nothing changes and
// ec is file_exists. Both names must be on one file system. Where the file system cannot rename
// without replacing, a hard link and the removal of `from` do the same.
bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to,
                     std::error_code& ec);

// Makes the entries of `dir` (a creation or rename in it) durable; false when it cannot.
bool SyncDirectory(const std::filesystem::path& dir);

// Whole file into a string; nullopt (with ec) when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, std::error_code& ec);

}  // namespace ktw::platform
