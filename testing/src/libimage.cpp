// The library image builder. It knows the format from its description only and shares no
// code with the library reader or writer.
#include "testing/libimage.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "platform/bytes.h"

namespace ktw::testing {

namespace plat = ktw::platform;

namespace {
// Builds a library file's bytes in memory and can save them whole or cut short. Every record is
// reached through Rec, which grows the image by whole blocks and notes the highest record touched;
// the chain functions spread data over linked records with it. The block count and next record
// number are filled in only when the bytes are taken out, unless already set.
constexpr size_t kBlock = 512;
// A field placed outside the image is a fault of the test that asked for it.
void Fits(bool fitted) {
  if (!fitted) throw std::out_of_range("field outside the library image");
}
}  // namespace

LibImage::LibImage(uint16_t recordSize, uint16_t libType) : size_(recordSize) {
  // Four bytes hold the three-byte link and one byte of data. A size that divides 512 keeps a
  // record from straddling two blocks, which Rec relies on.
  if (recordSize < 4 || recordSize > kBlock || kBlock % recordSize)
    throw std::invalid_argument("record size must divide 512");
  // The records must exist first, because the field writers below do not grow the image.
  Rec(0);
  Rec(1);
  Marker(1).Revision(3).FreeHead(0).DirRecord(1);
  U16(19, recordSize).LibType(libType);
}

// Returns the start of record r, adding zeroed blocks when needed. With 128-byte records, record 5
// is the second in block 1, at offset 640, so the image grows to 1024 bytes. Growth can move the
// buffer, so a pointer from an earlier call must not be kept.
uint8_t* LibImage::Rec(uint32_t r) {
  size_t perBlock = kBlock / size_;
  size_t block = r / perBlock;
  if (bytes_.size() < (block + 1) * kBlock) bytes_.resize((block + 1) * kBlock, 0);
  highest_ = std::max(highest_, r);
  return bytes_.data() + block * kBlock + (r % perBlock) * size_;
}

// The high byte comes first, then the low word in little-endian order: 0x012345 is stored as 01 45
// 23.
void LibImage::Link(uint32_t r, uint32_t next) {
  std::span<uint8_t> link(Rec(r), 3);
  link[0] = static_cast<uint8_t>(next >> 16);
  Fits(plat::WriteU16LE(link, 1, static_cast<uint16_t>(next)));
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
  // Rounds up, so 126 bytes at a payload of 125 take two records; empty input still takes one.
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
  Fits(plat::WriteU16LE(bytes_, off, v));
  return *this;
}
LibImage& LibImage::U32(size_t off, uint32_t v) {
  Fits(plat::WriteU32LE(bytes_, off, v));
  return *this;
}

std::vector<uint8_t> LibImage::Bytes() const {
  // The totals go into a copy, so the image can still grow and be read again with new ones.
  std::vector<uint8_t> out = bytes_;
  if (!blockCountSet_) Fits(plat::WriteU16LE(out, 17, static_cast<uint16_t>(out.size() / kBlock)));
  if (!nextRecordSet_) Fits(plat::WriteU32LE(out, 13, highest_ + 1));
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
  std::vector<uint8_t> out;
  plat::AppendU16LE(out, count ? *count : static_cast<uint16_t>(entries.size()));
  for (const auto& e : entries) {
    // An overriding length byte changes only this byte: the name still follows in full, without a
    // terminator.
    out.push_back(e.lengthByte ? *e.lengthByte : static_cast<uint8_t>(e.name.size()));
    plat::AppendU32LE(out, e.first);
    out.insert(out.end(), e.name.begin(), e.name.end());
  }
  return out;
}

std::vector<uint8_t> ReportRecord(uint16_t type, std::span<const uint8_t> data) {
  std::vector<uint8_t> out;
  out.reserve(4 + data.size());
  plat::AppendU16LE(out, type);
  plat::AppendU16LE(out, static_cast<uint16_t>(data.size()));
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
