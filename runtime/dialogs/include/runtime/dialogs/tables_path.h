// Shortens a long path for a dialog's label, keeping its drive, the start and the end of its
// directory, and its file name: D:\DATA\SALES\2024\REPORTS\X.DBF reads D:\DATA\...\REPORTS\X.DBF.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace ktw::dialogs {

// The shortened path, cut to outSize - 1 characters (the room of a caller's buffer with its
// NUL). A path without a directory part keeps none.
std::string ShortenPath(std::string_view path, size_t outSize);

// The same into out (outSize bytes, NUL-terminated); nothing is written when outSize is 0.
void ShortenPath(std::string_view path, char* out, size_t outSize);

}  // namespace ktw::dialogs
