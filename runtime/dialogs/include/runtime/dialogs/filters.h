// Filter lists of the file and directory dialogs: texts such as
// "Report Files (*.KTW;*.RP6)|*.KTW;*.RP6|" whose last character is the separator.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace ktw::dialogs {

// The text with every occurrence of its last character turned into NUL (a filter list as the
// file dialogs take it, ending in two NULs when the text ends with its separator).
std::string LoadFilterString(std::string_view text);
// The entries of a NUL-separated filter list (description, pattern, ...), up to the first
// empty one.
std::vector<std::string> FilterEntries(std::string_view list);
// The 1-based number of the first filter whose description holds a parenthesised list of
// "*.ext" patterns (separated by ";") naming extension, comparing at most three characters
// without regard to case; 1 when none does. filterText is the text before LoadFilterString.
int FilterIndexForExtension(std::string_view extension, std::string_view filterText);

}  // namespace ktw::dialogs
