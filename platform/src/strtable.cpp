#include "platform/strtable.h"

#include <algorithm>
#include <cstring>

namespace ktw::platform {

StringTable::StringTable(std::initializer_list<std::pair<uint32_t, std::string_view>> entries) {
  // The first text given for an id is the one kept, as a resource compiler would refuse the rest.
  for (const auto& [id, text] : entries) texts_.emplace(id, std::string(text));
}

int StringTable::LoadString(uint32_t id, char* buf, int size) const {
  if (!buf || size <= 0) return 0;
  auto it = texts_.find(id);
  if (it == texts_.end()) {
    buf[0] = '\0';
    return 0;
  }
  size_t n = std::min(it->second.size(), static_cast<size_t>(size - 1));
  std::memcpy(buf, it->second.data(), n);
  buf[n] = '\0';
  return static_cast<int>(n);
}

std::string StringTable::Load(uint32_t id) const {
  auto it = texts_.find(id);
  if (it == texts_.end()) return {};
  return it->second.substr(0, 255);
}

bool StringTable::Has(uint32_t id) const { return texts_.count(id) != 0; }

}  // namespace ktw::platform
