// Little-endian fields of the system's byte layouts (library files, report records, compiled
// filters), read and written with bounds: a field that does not lie wholly inside the bytes is
// refused, so a short or damaged input can never be read or written past its end.
//
//   ReadU16LE({0x34, 0x12, 0xFF}, 0)  => 0x1234
//   ReadU16LE({0x34, 0x12, 0xFF}, 2)  => nullopt (the field would end past the bytes)
//   WriteU32LE(span of 3 bytes, 0, v) => false, nothing written
#pragma once
#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ktw::platform {

// True when a field of `width` bytes at `offset` lies inside `size` bytes (no overflow for
// any offset).
constexpr bool FieldFits(size_t size, size_t offset, size_t width) {
  return offset <= size && width <= size - offset;
}

namespace bytes_detail {

template <std::integral T>
constexpr std::optional<T> Read(std::span<const uint8_t> in, size_t offset) {
  if (!FieldFits(in.size(), offset, sizeof(T))) return std::nullopt;
  using U = std::make_unsigned_t<T>;
  U v = 0;
  for (size_t i = sizeof(T); i-- > 0;) v = static_cast<U>((v << 8) | in[offset + i]);
  return static_cast<T>(v);
}

template <std::integral T>
constexpr bool Write(std::span<uint8_t> out, size_t offset, T value) {
  if (!FieldFits(out.size(), offset, sizeof(T))) return false;
  using U = std::make_unsigned_t<T>;
  U v = static_cast<U>(value);
  for (size_t i = 0; i < sizeof(T); ++i) out[offset + i] = static_cast<uint8_t>(v >> (8 * i));
  return true;
}

template <std::integral T>
void Append(std::vector<uint8_t>& out, T value) {
  using U = std::make_unsigned_t<T>;
  U v = static_cast<U>(value);
  for (size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace bytes_detail

// Reads: the field at `offset`, or nullopt when it does not lie wholly inside `in`.
constexpr std::optional<uint8_t> ReadU8(std::span<const uint8_t> in, size_t offset) {
  return bytes_detail::Read<uint8_t>(in, offset);
}
constexpr std::optional<uint16_t> ReadU16LE(std::span<const uint8_t> in, size_t offset) {
  return bytes_detail::Read<uint16_t>(in, offset);
}
constexpr std::optional<uint32_t> ReadU32LE(std::span<const uint8_t> in, size_t offset) {
  return bytes_detail::Read<uint32_t>(in, offset);
}
constexpr std::optional<uint64_t> ReadU64LE(std::span<const uint8_t> in, size_t offset) {
  return bytes_detail::Read<uint64_t>(in, offset);
}
constexpr std::optional<int16_t> ReadI16LE(std::span<const uint8_t> in, size_t offset) {
  return bytes_detail::Read<int16_t>(in, offset);
}
constexpr std::optional<int32_t> ReadI32LE(std::span<const uint8_t> in, size_t offset) {
  return bytes_detail::Read<int32_t>(in, offset);
}

// Writes into a span: false, with nothing written, when the field does not fit.
[[nodiscard]] constexpr bool WriteU8(std::span<uint8_t> out, size_t offset, uint8_t v) {
  return bytes_detail::Write(out, offset, v);
}
[[nodiscard]] constexpr bool WriteU16LE(std::span<uint8_t> out, size_t offset, uint16_t v) {
  return bytes_detail::Write(out, offset, v);
}
[[nodiscard]] constexpr bool WriteU32LE(std::span<uint8_t> out, size_t offset, uint32_t v) {
  return bytes_detail::Write(out, offset, v);
}
[[nodiscard]] constexpr bool WriteU64LE(std::span<uint8_t> out, size_t offset, uint64_t v) {
  return bytes_detail::Write(out, offset, v);
}
[[nodiscard]] constexpr bool WriteI16LE(std::span<uint8_t> out, size_t offset, int16_t v) {
  return bytes_detail::Write(out, offset, v);
}
[[nodiscard]] constexpr bool WriteI32LE(std::span<uint8_t> out, size_t offset, int32_t v) {
  return bytes_detail::Write(out, offset, v);
}

// The text at `offset` up to its first NUL, or to the end of the bytes when none follows; empty
// when `offset` lies at or past the end. ({'a', 'b', 0, 'c'}, 0) => "ab"; (…, 3) => "c".
inline std::string ReadNulText(std::span<const uint8_t> in, size_t offset) {
  if (offset >= in.size()) return {};
  const auto begin = in.begin() + static_cast<std::ptrdiff_t>(offset);
  return std::string(begin, std::find(begin, in.end(), uint8_t{0}));
}

// Appends to a growing layout.
inline void AppendU8(std::vector<uint8_t>& out, uint8_t v) { out.push_back(v); }
inline void AppendU16LE(std::vector<uint8_t>& out, uint16_t v) { bytes_detail::Append(out, v); }
inline void AppendU32LE(std::vector<uint8_t>& out, uint32_t v) { bytes_detail::Append(out, v); }
inline void AppendU64LE(std::vector<uint8_t>& out, uint64_t v) { bytes_detail::Append(out, v); }
inline void AppendI16LE(std::vector<uint8_t>& out, int16_t v) { bytes_detail::Append(out, v); }
inline void AppendI32LE(std::vector<uint8_t>& out, int32_t v) { bytes_detail::Append(out, v); }

// A cursor over a byte layout read field after field (persisted property streams). A read that
// does not fit fails, and the reader fails from then on: a damaged input cannot be half-read
// into something plausible.
class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  [[nodiscard]] bool U8(uint8_t& out) { return Next(ReadU8(bytes_, pos_), out); }
  [[nodiscard]] bool U16(uint16_t& out) { return Next(ReadU16LE(bytes_, pos_), out); }
  [[nodiscard]] bool U32(uint32_t& out) { return Next(ReadU32LE(bytes_, pos_), out); }
  [[nodiscard]] bool I16(int16_t& out) { return Next(ReadI16LE(bytes_, pos_), out); }
  [[nodiscard]] bool I32(int32_t& out) { return Next(ReadI32LE(bytes_, pos_), out); }
  // count bytes as text (no terminator expected).
  [[nodiscard]] bool Text(size_t count, std::string& out);

  size_t position() const { return pos_; }
  size_t remaining() const { return failed_ ? 0 : bytes_.size() - pos_; }
  bool failed() const { return failed_; }

 private:
  template <class T>
  bool Next(std::optional<T> v, T& out) {
    if (failed_ || !v) {
      failed_ = true;
      return false;
    }
    out = *v;
    pos_ += sizeof(T);
    return true;
  }
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
  bool failed_ = false;
};

// The writing side: fields appended one after another.
class ByteWriter {
 public:
  void U8(uint8_t v) { AppendU8(out_, v); }
  void U16(uint16_t v) { AppendU16LE(out_, v); }
  void U32(uint32_t v) { AppendU32LE(out_, v); }
  void I16(int16_t v) { AppendI16LE(out_, v); }
  void I32(int32_t v) { AppendI32LE(out_, v); }
  void Bytes(std::string_view text) { out_.insert(out_.end(), text.begin(), text.end()); }

  const std::vector<uint8_t>& bytes() const { return out_; }
  std::vector<uint8_t> Take() { return std::move(out_); }

 private:
  std::vector<uint8_t> out_;
};

}  // namespace ktw::platform
