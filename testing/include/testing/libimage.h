// Test-only builder of report library files, byte by byte. It places records and links by
// explicit number and writes header fields as given, independent of the library writer, so
// that well-formed and malformed files (bad sizes, wrong revision, long names, cycles,
// truncation) can be made.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ktw::testing {

class LibImage {
 public:
  // A library of the given record size and type: header marker 1, revision 3, directory
  // record 1 holding an empty directory. Unless set explicitly, the block count is the number
  // of blocks the image holds and the next new record the highest record placed + 1.
  explicit LibImage(uint16_t recordSize = 512, uint16_t libType = 8);

  // Raw header fields (record 0).
  LibImage& Marker(uint8_t v) { return Byte(3, v); }
  LibImage& Revision(uint8_t v) { return Byte(4, v); }
  LibImage& FreeHead(uint32_t v) { return U32(5, v); }
  LibImage& DirRecord(uint32_t v) { return U32(9, v); }
  LibImage& NextRecord(uint32_t v) {
    nextRecordSet_ = true;
    return U32(13, v);
  }
  LibImage& BlockCount(uint16_t v) {
    blockCountSet_ = true;
    return U16(17, v);
  }
  LibImage& RecordSizeField(uint16_t v) { return U16(19, v); }
  LibImage& LibType(uint16_t v) { return U16(21, v); }

  // The bytes of record r (the image grows to hold its block). Placement uses the record size
  // given to the constructor, whatever the header field says.
  uint8_t* Rec(uint32_t r);
  void Link(uint32_t r, uint32_t next);
  // Lays bytes out as a chain over the given records, in order: the payload of each from
  // byte 3, each linked to the next, the last linked to `lastLink` (0 ends the chain).
  void Chain(const std::vector<uint32_t>& records, std::span<const uint8_t> bytes,
             uint32_t lastLink = 0);
  // Convenience: a chain over consecutive records from `first`; returns the records used.
  std::vector<uint32_t> ChainFrom(uint32_t first, std::span<const uint8_t> bytes);

  // The finished file image (automatic fields filled in).
  std::vector<uint8_t> Bytes() const;
  // Writes the image, optionally cut to `cutTo` bytes.
  void Save(const std::filesystem::path& path, std::optional<size_t> cutTo = {}) const;

  uint16_t recordSize() const { return size_; }
  uint32_t payload() const { return size_ - 3u; }

 private:
  LibImage& Byte(size_t off, uint8_t v);
  LibImage& U16(size_t off, uint16_t v);
  LibImage& U32(size_t off, uint32_t v);
  uint16_t size_;
  std::vector<uint8_t> bytes_;
  uint32_t highest_ = 1;
  bool nextRecordSet_ = false, blockCountSet_ = false;
};

// One directory entry as stored: a name length byte (the name's length unless overridden),
// the first record, the name bytes.
struct DirEntrySpec {
  std::string name;
  uint32_t first = 0;
  std::optional<uint8_t> lengthByte = {};
};
// The directory chain's bytes: a u16 count (the number of entries unless overridden), then
// the entries.
std::vector<uint8_t> DirectoryBytes(const std::vector<DirEntrySpec>& entries,
                                    std::optional<uint16_t> count = {});

// A report record as framed in a chain: u16 type, u16 length, data.
std::vector<uint8_t> ReportRecord(uint16_t type, std::span<const uint8_t> data);
std::vector<uint8_t> ReportRecord(uint16_t type, const std::string& data);
// A small report: a header record (type 1), the `body` records, then the end record (type 2).
std::vector<uint8_t> MinimalReport(const std::vector<std::vector<uint8_t>>& body = {});

}  // namespace ktw::testing
