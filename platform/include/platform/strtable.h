// Numbered string resources of a module, read like the platform's LoadString.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace ktw::platform {

class StringTable {
 public:
  StringTable(std::initializer_list<std::pair<uint32_t, std::string_view>> entries);
  // Copies the text of id (at most size - 1 characters) and a NUL; returns the characters
  // copied. A missing id or size 0 gives 0 (and an empty buffer when size > 0).
  int LoadString(uint32_t id, char* buf, int size) const;
  // The text of id, cut to 255 characters as a 256-byte LoadString buffer would hold; "" when
  // missing.
  std::string Load(uint32_t id) const;
  bool Has(uint32_t id) const;

 private:
  std::unordered_map<uint32_t, std::string> texts_;
};

}  // namespace ktw::platform
