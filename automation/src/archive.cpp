#include "automation/archive.h"

#include <cstdint>

namespace ktw::automation {
namespace {

constexpr size_t kShortLimit = 0xFF;   // a one-byte length is below this
constexpr size_t kWordLimit = 0xFFFE;  // a 16-bit length is below this
constexpr uint8_t kLongerPrefix = 0xFF;
constexpr uint16_t kWideMarker = 0xFFFE;  // a wide-character string follows
constexpr uint16_t kLongestPrefix = 0xFFFF;

}  // namespace

void WriteArchiveText(platform::ByteWriter& w, std::string_view text) {
  const size_t n = text.size();
  if (n < kShortLimit) {
    w.U8(static_cast<uint8_t>(n));
  } else if (n < kWordLimit) {
    w.U8(kLongerPrefix);
    w.U16(static_cast<uint16_t>(n));
  } else {
    w.U8(kLongerPrefix);
    w.U16(kLongestPrefix);
    w.U32(static_cast<uint32_t>(n));
  }
  w.Bytes(text);
}

bool ReadArchiveText(platform::ByteReader& r, std::string& text) {
  uint8_t b = 0;
  if (!r.U8(b)) return false;
  size_t n = b;
  if (b == kLongerPrefix) {
    uint16_t w = 0;
    if (!r.U16(w)) return false;
    if (w == kWideMarker) return false;
    n = w;
    if (w == kLongestPrefix) {
      uint32_t d = 0;
      if (!r.U32(d)) return false;
      n = d;
    }
  }
  // The length is checked against what is there before anything is allocated.
  if (n > r.remaining()) return false;
  return r.Text(n, text);
}

}  // namespace ktw::automation
