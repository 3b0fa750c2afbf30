// What the Joins and Parameters pages share: override slots keyed by the report's alias or
// parameter name, the edit rule that fills them, and the list text they write.
#pragma once
#include <array>
#include <string>

namespace ktw::control::pages {

// The slot whose key equals key exactly, or -1.
template <size_t N>
int FindOverride(const std::array<std::string, N>& keys, const std::string& key) {
  for (size_t i = 0; i < N; ++i)
    if (!keys[i].empty() && keys[i] == key) return static_cast<int>(i);
  return -1;
}

enum class OverrideEdit { Unchanged, Stored, NoRoom };

// The edit field of the row whose report key and value are given now reads text: an existing
// override with a value takes a different text; otherwise a text other than the report's own
// value goes into the existing slot or the first one without a key, which gets the key.
template <size_t N>
OverrideEdit EditOverride(std::array<std::string, N>& keys, std::array<std::string, N>& values,
                          const std::string& key, const std::string& reportValue,
                          const std::string& text) {
  const int at = FindOverride(keys, key);
  if (at >= 0 && !values[static_cast<size_t>(at)].empty()) {
    if (values[static_cast<size_t>(at)] == text) return OverrideEdit::Unchanged;
    values[static_cast<size_t>(at)] = text;
    return OverrideEdit::Stored;
  }
  if (text == reportValue) return OverrideEdit::Unchanged;
  int slot = at;
  for (size_t i = 0; slot < 0 && i < N; ++i)
    if (keys[i].empty()) slot = static_cast<int>(i);
  if (slot < 0) return OverrideEdit::NoRoom;
  keys[static_cast<size_t>(slot)] = key;
  values[static_cast<size_t>(slot)] = text;
  return OverrideEdit::Stored;
}

// "key=value;" for each slot up to the first without a key.
template <size_t N>
std::string OverrideListText(const std::array<std::string, N>& keys,
                             const std::array<std::string, N>& values) {
  std::string text;
  for (size_t i = 0; i < N && !keys[i].empty(); ++i) text += keys[i] + "=" + values[i] + ";";
  return text;
}

}  // namespace ktw::control::pages
