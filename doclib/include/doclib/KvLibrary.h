// The report library file: a paged file of 512-byte blocks cut into fixed-size records linked
// through 3-byte record links. Constants, error codes and the in-memory structures that the
// reader and the writer (members of CKvDoc) work on.
#pragma once
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

#include "platform/files.h"

// Library types, as kept in the header (u16 at offset 21).
enum : uint16_t {
  LIBTYPE_RP1 = 0,  // DOS xBase reports
  LIBTYPE_RP2 = 1,  // worksheet reports
  LIBTYPE_RP3 = 2,  // DOS SQL reports (texts in the OEM character set)
  LIBTYPE_RP4 = 4,  // Paradox reports
  LIBTYPE_RP5 = 5,  // Windows xBase reports
  LIBTYPE_RP6 = 8,  // Windows SQL reports
};

// Library error codes: the document's m_libError after an operation (0 for none).
enum : int32_t {
  LIBERR_NONE = 0,
  LIBERR_RECORD_RANGE = 256,  // record number above 0xFFFFFF or above the next new record
  LIBERR_CHAIN_END = 257,     // a chain ended before the bytes asked for
  LIBERR_NO_MEMORY = 258,
  LIBERR_BLOCK_RANGE = 259,   // block beyond the end of the file
  LIBERR_DISK = 260,          // seeking or reading a block failed
  LIBERR_DISK_FULL = 261,     // writing a block failed
  LIBERR_OPEN = 262,          // cannot open (or, creating, the file exists)
  LIBERR_FULL = 263,          // no record number or block left
  LIBERR_REVISION = 264,      // not a library: marker, revision or record size invalid
  LIBERR_DIRECTORY = 512,     // directory unreadable or a name longer than 80
  LIBERR_NAME_IN_USE = 513,
  LIBERR_NO_SUCH_NAME = 514,
};

inline constexpr uint32_t KV_LIB_BLOCK_SIZE = 512;
inline constexpr uint32_t KV_LIB_MAX_RECORD = 0xFFFFFF;
inline constexpr uint32_t KV_LIB_MAX_BLOCKS = 0xFFFF;  // the block count is a u16
inline constexpr uint32_t KV_LIB_MAX_NAME = 80;         // longest report name in a directory
inline constexpr int KV_LIB_CACHE_ENTRIES = 6;
inline constexpr uint32_t KV_CACHE_FREE = 0xFFFFFFFF;   // owner of a cache entry holding nothing

namespace kvlib {
inline constexpr size_t kLinkSize = 3;  // the record link at the start of every record
}

// Byte offsets of the header fields within record 0.
namespace kvlibhdr {
inline constexpr int kMarker = 3, kRevision = 4, kFreeHead = 5, kDirRecord = 9, kNextRecord = 13,
                     kBlockCount = 17, kRecordSize = 19, kLibType = 21, kEnd = 23;
}

// One open library (the library control block).
struct KvLibrary {
  std::optional<ktw::platform::File> file;
  uint32_t ownerId = 0;       // names this library in the block cache's owner field
  uint32_t freeHead = 0;      // head of the free-record list, 0 = empty
  uint32_t dirRecord = 0;     // first record of the directory chain
  uint32_t nextRecord = 0;    // records at and above it have never been used
  uint16_t blockCount = 0;
  uint32_t curRecord = 0;     // chain position: record and offset within it
  uint16_t curOffset = 0;
  uint16_t libType = 0;
  uint16_t recordSize = 0;    // S: 32, 64, 128, 256 or 512
  uint8_t recsPerBlock = 0;   // K = 512 / S
  bool headerDirty = false;   // the header must be written (file growth, allocation)
  bool writable = false;
  // Records handed out from the free list while open: the list comes from the file, and one
  // that leads back to any of them is damaged.
  std::unordered_set<uint32_t> freeTaken;
  // Blocks read ahead of the cache so that a sequential walk costs one read per window; kept
  // coherent with every write of this library.
  std::vector<uint8_t> ahead;
  uint32_t aheadFirst = 0, aheadCount = 0;
  uint32_t lastMiss = 0xFFFFFFF0;  // block of the last cache miss (sequential-walk detection)
};

// One entry of the document's block cache.
struct KvCacheEntry {
  uint8_t dirty = 0;
  uint32_t block = 0;
  uint32_t stamp = 0;               // use stamp: the least recent is evicted first
  uint32_t owner = KV_CACHE_FREE;   // KvLibrary::ownerId, or KV_CACHE_FREE
  uint8_t data[KV_LIB_BLOCK_SIZE] = {};
};

// A directory entry: the look-up record FindReport returns, and the node the writer adds.
// Allocated with CKvDoc::MemAlloc, freed with CKvDoc::MemFree.
struct KvDirEntry {
  uint32_t firstRecord = 0;
  char name[KV_LIB_MAX_NAME + 1] = {};
};

// What the report list keeps of a report's header record (type 1), filled by
// CKvRepIO::FillReportListInfo: the u16 at [2] widened (-1 when there is no usable header),
// bytes [4..5], bytes [6..8] and the text from [9].
struct KvReportHeaderInfo {
  int32_t headerWord = -1;
  uint8_t bytes4to5[2] = {};
  uint8_t bytes6to8[3] = {};
  char text[701] = {};
};

// One report of a library's directory, in directory order (built by CKvDoc::ListReports,
// freed with CKvDoc::FreeReportList together with its header information and description).
struct KvReportListEntry {
  KvReportListEntry* next = nullptr;
  uint32_t firstRecord = 0;
  KvReportHeaderInfo* headerInfo = nullptr;  // MemAlloc'd, or null
  char* description = nullptr;               // MemAlloc'd, or null
  char dataSource[32] = {};                  // filled by the report picker
  char name[KV_LIB_MAX_NAME + 1] = {};
};
