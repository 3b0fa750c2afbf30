#include "platform/bytes.h"

namespace ktw::platform {

bool ByteReader::Take(size_t count, const uint8_t*& at) {
  if (failed_ || count > bytes_.size() - pos_) {
    failed_ = true;
    return false;
  }
  at = bytes_.data() + pos_;
  pos_ += count;
  return true;
}

bool ByteReader::U8(uint8_t& out) {
  const uint8_t* p;
  if (!Take(1, p)) return false;
  out = p[0];
  return true;
}

bool ByteReader::U16(uint16_t& out) {
  const uint8_t* p;
  if (!Take(2, p)) return false;
  out = static_cast<uint16_t>(p[0] | (p[1] << 8));
  return true;
}

bool ByteReader::U32(uint32_t& out) {
  const uint8_t* p;
  if (!Take(4, p)) return false;
  out = uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
  return true;
}

bool ByteReader::I16(int16_t& out) {
  uint16_t v;
  if (!U16(v)) return false;
  out = static_cast<int16_t>(v);
  return true;
}

bool ByteReader::I32(int32_t& out) {
  uint32_t v;
  if (!U32(v)) return false;
  out = static_cast<int32_t>(v);
  return true;
}

bool ByteReader::Text(size_t count, std::string& out) {
  const uint8_t* p;
  if (!Take(count, p)) return false;
  out.assign(reinterpret_cast<const char*>(p), count);
  return true;
}

void ByteWriter::U16(uint16_t v) {
  out_.push_back(static_cast<uint8_t>(v));
  out_.push_back(static_cast<uint8_t>(v >> 8));
}

void ByteWriter::U32(uint32_t v) {
  for (int i = 0; i < 4; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace ktw::platform
