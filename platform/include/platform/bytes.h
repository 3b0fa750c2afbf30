// Bounded little-endian readers and writers for the byte layouts the system reads and writes
// (persisted property streams and the like). A reader never reads past its span: a read that
// does not fit fails, leaves the position where it was and makes the reader fail from then on.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ktw::platform {

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  [[nodiscard]] bool U8(uint8_t& out);
  [[nodiscard]] bool U16(uint16_t& out);
  [[nodiscard]] bool U32(uint32_t& out);
  [[nodiscard]] bool I16(int16_t& out);
  [[nodiscard]] bool I32(int32_t& out);
  // count bytes as text (no terminator expected).
  [[nodiscard]] bool Text(size_t count, std::string& out);

  size_t position() const { return pos_; }
  size_t remaining() const { return failed_ ? 0 : bytes_.size() - pos_; }
  bool failed() const { return failed_; }

 private:
  bool Take(size_t count, const uint8_t*& at);
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
  bool failed_ = false;
};

class ByteWriter {
 public:
  void U8(uint8_t v) { out_.push_back(v); }
  void U16(uint16_t v);
  void U32(uint32_t v);
  void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void Bytes(std::string_view text) { out_.insert(out_.end(), text.begin(), text.end()); }

  const std::vector<uint8_t>& bytes() const { return out_; }
  std::vector<uint8_t> Take() { return std::move(out_); }

 private:
  std::vector<uint8_t> out_;
};

}  // namespace ktw::platform
