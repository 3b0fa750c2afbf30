// Decodes and renders arbitrary bytes as a compiled filter of either id width.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "kvfilter/filter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ktw::filter;
  if (size == 0) return 0;
  bool wide = data[0] & 1;
  Decoded d = DecodeFilter({data + 1, size - 1}, wide);
  RenderContext ctx;
  ctx.fieldName = [](uint32_t id) -> std::optional<std::string> {
    if (id % 3 == 0) return std::nullopt;
    return "F" + std::to_string(id);
  };
  ctx.formatDate = [](int32_t d) { return std::to_string(d); };
  // Any double reaches here, also one no integer type holds.
  ctx.formatTime = [](double t) {
    char b[32];
    std::snprintf(b, sizeof b, "%.6g", t);
    return std::string(b);
  };
  std::string text = RenderFilter(d.tokens, ctx);
  if (text.size() > kMaxFilterText) __builtin_trap();
  return 0;
}
