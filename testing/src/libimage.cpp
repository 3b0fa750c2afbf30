// The library image builder. It knows the format from its description only and shares no
// code with the library reader or writer.
#include "testing/libimage.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace ktw::testing {

namespace {
constexpr size_t kBlock = 512;
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
}  // namespace

LibImage::LibImage(uint16_t recordSize, uint16_t libType) : size_(recordSize) {
  if (recordSize < 4 || recordSize > kBlock || kBlock % recordSize)
    throw std::invalid_argument("record size must divide 512");
  Rec(0);
  Rec(1);
  Marker(1).Revision(3).FreeHead(0).DirRecord(1);
  U16(19, recordSize).LibType(libType);
}

uint8_t* LibImage::Rec(uint32_t r) {
  size_t perBlock = kBlock / size_;
  size_t block = r / perBlock;
  if (bytes_.size() < (block + 1) * kBlock) bytes_.resize((block + 1) * kBlock, 0);
  highest_ = std::max(highest_, r);
  return bytes_.data() + block * kBlock + (r % perBlock) * size_;
}

void LibImage::Link(uint32_t r, uint32_t next) {
  uint8_t* p = Rec(r);
  p[0] = static_cast<uint8_t>(next >> 16);
  Put16(p + 1, static_cast<uint16_t>(next));
}

void LibImage::Chain(const std::vector<uint32_t>& records, std::span<const uint8_t> bytes,
                     uint32_t lastLink) {
  size_t pos = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    uint8_t* p = Rec(records[i]);
    size_t n = std::min<size_t>(payload(), bytes.size() - pos);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(pos), n, p + 3);
    pos += n;
    Link(records[i], i + 1 < records.size() ? records[i + 1] : lastLink);
  }
  if (pos < bytes.size()) throw std::invalid_argument("chain too short for its bytes");
}

std::vector<uint32_t> LibImage::ChainFrom(uint32_t first, std::span<const uint8_t> bytes) {
  size_t n = std::max<size_t>(1, (bytes.size() + payload() - 1) / payload());
  std::vector<uint32_t> recs(n);
  for (size_t i = 0; i < n; ++i) recs[i] = first + static_cast<uint32_t>(i);
  Chain(recs, bytes);
  return recs;
}

LibImage& LibImage::Byte(size_t off, uint8_t v) {
  bytes_[off] = v;
  return *this;
}
LibImage& LibImage::U16(size_t off, uint16_t v) {
  Put16(bytes_.data() + off, v);
  return *this;
}
LibImage& LibImage::U32(size_t off, uint32_t v) {
  Put32(bytes_.data() + off, v);
  return *this;
}

std::vector<uint8_t> LibImage::Bytes() const {
  std::vector<uint8_t> out = bytes_;
  if (!blockCountSet_) Put16(out.data() + 17, static_cast<uint16_t>(out.size() / kBlock));
  if (!nextRecordSet_) Put32(out.data() + 13, highest_ + 1);
  return out;
}

void LibImage::Save(const std::filesystem::path& path, std::optional<size_t> cutTo) const {
  std::vector<uint8_t> out = Bytes();
  if (cutTo && *cutTo < out.size()) out.resize(*cutTo);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  if (!f) throw std::runtime_error("cannot write " + path.string());
}

std::vector<uint8_t> DirectoryBytes(const std::vector<DirEntrySpec>& entries,
                                    std::optional<uint16_t> count) {
  std::vector<uint8_t> out(2);
  Put16(out.data(), count ? *count : static_cast<uint16_t>(entries.size()));
  for (const auto& e : entries) {
    out.push_back(e.lengthByte ? *e.lengthByte : static_cast<uint8_t>(e.name.size()));
    uint8_t first[4];
    Put32(first, e.first);
    out.insert(out.end(), first, first + 4);
    out.insert(out.end(), e.name.begin(), e.name.end());
  }
  return out;
}

std::vector<uint8_t> ReportRecord(uint16_t type, std::span<const uint8_t> data) {
  std::vector<uint8_t> out;
  out.reserve(4 + data.size());
  uint8_t head[4];
  Put16(head, type);
  Put16(head + 2, static_cast<uint16_t>(data.size()));
  for (uint8_t b : head) out.push_back(b);
  for (uint8_t b : data) out.push_back(b);
  return out;
}

std::vector<uint8_t> ReportRecord(uint16_t type, const std::string& data) {
  return ReportRecord(type, std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
}

std::vector<uint8_t> MinimalReport(const std::vector<std::vector<uint8_t>>& body) {
  const std::vector<uint8_t> header = {7, 1, 0, 0, 0, 0, 0, 0, 0, 'W', 'I', 'N', 0};
  std::vector<uint8_t> out = ReportRecord(1, header);
  for (const auto& r : body) out.insert(out.end(), r.begin(), r.end());
  auto end = ReportRecord(2, std::span<const uint8_t>{});
  out.insert(out.end(), end.begin(), end.end());
  return out;
}

}  // namespace ktw::testing
