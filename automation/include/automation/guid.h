// Class, interface and library identifiers, written "{96DFA105-9D01-11CF-BD27-10005AE6AFFA}".
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ktw::automation {

// The first three groups of the text become integers; the last two become data4, eight bytes in
// the order written.
struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0, data3 = 0;
  std::array<uint8_t, 8> data4{};

  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with its braces, hex digits in either case;
  // nullopt for anything else.
  static constexpr std::optional<Guid> Parse(std::string_view text);
  // Upper-case, with braces: the registry's form.
  std::string ToString() const;
  bool operator==(const Guid&) const = default;
};

namespace guid_detail {
constexpr int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace guid_detail

constexpr std::optional<Guid> Guid::Parse(std::string_view t) {
  // The length is tested first, and the short-circuit keeps the fixed positions after it inside a
  // shorter text.
  if (t.size() != 38 || t[0] != '{' || t[37] != '}' || t[9] != '-' || t[14] != '-' ||
      t[19] != '-' || t[24] != '-')
    return std::nullopt;
  uint8_t bytes[16] = {};
  int n = 0;
  // Two digits make one byte, and the ++i at the end of the body steps over the second. The four
  // checked dashes leave 32 places, so n never passes 16.
  for (size_t i = 1; i < 37; ++i) {
    if (t[i] == '-') continue;
    int hi = guid_detail::Hex(t[i]), lo = guid_detail::Hex(t[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes[n++] = static_cast<uint8_t>(hi * 16 + lo);
    ++i;
  }
  Guid g;
  // Most significant byte first: the bytes 00 02 04 00 of IID_IDispatch give 0x00020400, whatever
  // the machine's byte order.
  g.data1 = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
            bytes[3];
  g.data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
  g.data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
  for (int i = 0; i < 8; ++i) g.data4[i] = bytes[8 + i];
  return g;
}

// A compile-time identifier; a malformed text does not compile.
consteval Guid operator""_guid(const char* text, size_t size) {
  auto g = Guid::Parse(std::string_view(text, size));
  // Reaching a throw is not a constant expression, which is what turns a bad literal into a
  // compile error.
  if (!g) throw "malformed identifier";
  return *g;
}

inline constexpr Guid IID_IUnknown = "{00000000-0000-0000-C000-000000000046}"_guid;
inline constexpr Guid IID_IDispatch = "{00020400-0000-0000-C000-000000000046}"_guid;
inline constexpr Guid IID_IClassFactory = "{00000001-0000-0000-C000-000000000046}"_guid;

}  // namespace ktw::automation
