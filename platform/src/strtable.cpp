#include "platform/strtable.h"

#include <string_view>

#include "platform/text.h"

namespace ktw::platform {

StringTable::StringTable(std::initializer_list<std::pair<uint32_t, std::string_view>> entries) {
  // The first text given for an id is the one kept, as a resource compiler would refuse the rest.
  for (const auto& [id, text] : entries) texts_.emplace(id, std::string(text));
}

int StringTable::LoadString(uint32_t id, char* buf, int size) const {
  if (!buf || size <= 0) return 0;
  auto it = texts_.find(id);
  const std::string_view text =
      it == texts_.end() ? std::string_view() : std::string_view(it->second).substr(0, size - 1);
  CopyToBuffer(text, buf, static_cast<size_t>(size));
  return static_cast<int>(text.size());
}

std::string StringTable::Load(uint32_t id) const {
  auto it = texts_.find(id);
  if (it == texts_.end()) return {};
  return it->second.substr(0, 255);
}

bool StringTable::Has(uint32_t id) const { return texts_.count(id) != 0; }

}  // namespace ktw::platform
