// Parses arbitrary bytes as a control file; what parses must write back and parse the same.
#include <cstddef>
#include <cstdint>

#include "runtime/ctlfile/ctlfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ktw::ctlfile;
  ParseResult r = ParseControlFile({data, size});
  if (!r.ok()) return 0;
  for (const auto& e : r.entries) {
    if (!IsRepresentable(e.name, e.value)) return 0;
  }
  std::string text = FormatControlFile(r.entries);
  ParseResult back = ParseControlFile({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  if (back.entries.size() != r.entries.size()) __builtin_trap();
  for (size_t i = 0; i < r.entries.size(); ++i) {
    if (back.entries[i].name != r.entries[i].name) __builtin_trap();
    if (back.entries[i].value != r.entries[i].value) __builtin_trap();
  }
  return 0;
}
