// Feeds arbitrary bytes to the registry reader; the written form must read back to itself.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/registry.h"

using ktw::platform::Registry;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Registry r = Registry::Parse(text, "/nonexistent/registry.reg");
  std::string once = r.Text();
  Registry again = Registry::Parse(once, "/nonexistent/registry.reg");
  if (again.Text() != once) std::abort();
  for (const std::string& root : again.SubKeyNames("HKEY_LOCAL_MACHINE"))
    for (const auto& [name, value] : again.Values("HKEY_LOCAL_MACHINE\\" + root))
      if (!again.GetValue("HKEY_LOCAL_MACHINE\\" + root, name)) std::abort();
  return 0;
}
