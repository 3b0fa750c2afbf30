// Filter lists.
#include "runtime/dialogs/filters.h"

#include <algorithm>

#include "platform/text.h"

namespace ktw::dialogs {

namespace {
// Turns a filter text into separate entries and finds the entry pair that covers a file extension.
// FilterIndexForExtension ties the steps together: LoadFilterString turns separators into NULs,
// FilterEntries cuts the text there, and the patterns inside each description's parentheses are
// compared with the extension through SameExtension.
constexpr size_t kExtensionLength = 3;

// strnicmp over three characters: the texts up to a NUL or their third character.
bool SameExtension(std::string_view a, std::string_view b) {
  const auto head = [](std::string_view s) {
    return s.substr(0, std::min(s.find('\0'), kExtensionLength));
  };
  return platform::EqualsNoCaseAscii(head(a), head(b));
}
}  // namespace

// The text's own last character is the separator, so "Data (*.dat)|*.dat|" yields two entries; a
// text must therefore end with its separator.
std::string LoadFilterString(std::string_view text) {
  std::string out(text);
  if (out.empty()) return out;
  char sep = out.back();
  for (char& c : out)
    if (c == sep) c = '\0';
  return out;
}

std::vector<std::string> FilterEntries(std::string_view list) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < list.size()) {
    size_t end = list.find('\0', i);
    std::string_view e =
        list.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
    // An empty entry ends the list, so whatever follows two NULs in a row is not read.
    if (e.empty()) break;
    out.emplace_back(e);
    if (end == std::string_view::npos) break;
    i = end + 1;
  }
  return out;
}

int FilterIndexForExtension(std::string_view extension, std::string_view filterText) {
  std::vector<std::string> entries = FilterEntries(LoadFilterString(filterText));
  // Entries come as description and pattern in turn; a match at k = 2 returns the one-based index
  // 2.
  for (size_t k = 0; k < entries.size(); k += 2) {
    std::string_view desc = entries[k];
    size_t open = desc.find('(');
    if (open == std::string_view::npos) continue;
    size_t close = desc.find(')', open);
    std::string_view patterns = desc.substr(
        open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
    size_t p = 0;
    while (p <= patterns.size()) {
      size_t semi = patterns.find(';', p);
      std::string_view pat =
          patterns.substr(p, semi == std::string_view::npos ? std::string_view::npos : semi - p);
      if (pat.size() >= 2 && pat[0] == '*' && pat[1] == '.' &&
          SameExtension(pat.substr(2), extension))
        return static_cast<int>(k / 2) + 1;
      if (semi == std::string_view::npos) break;
      p = semi + 1;
    }
  }
  // Without a match the first filter is chosen.
  return 1;
}

}  // namespace ktw::dialogs
