// The report library file: a paged file of 512-byte blocks cut into fixed-size records linked
// through 3-byte record links. Constants, error codes and the in-memory structures that the
// reader and the writer (members of CKvDoc) work on.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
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
  LIBERR_BLOCK_RANGE = 259,  // block beyond the end of the file
  LIBERR_DISK = 260,         // seeking or reading a block failed
  LIBERR_DISK_FULL = 261,    // writing a block failed
  LIBERR_OPEN = 262,         // cannot open (or, creating, the file exists)
  LIBERR_FULL = 263,         // no record number or block left
  LIBERR_REVISION = 264,     // not a library: marker, revision or record size invalid
  LIBERR_DIRECTORY = 512,    // directory unreadable or a name longer than 80
  LIBERR_NAME_IN_USE = 513,
  LIBERR_NO_SUCH_NAME = 514,
};

inline constexpr uint32_t KV_LIB_BLOCK_SIZE = 512;
inline constexpr uint32_t KV_LIB_MAX_RECORD = 0xFFFFFF;
inline constexpr uint32_t KV_LIB_MAX_BLOCKS = 0xFFFF;  // the block count is a u16
inline constexpr uint32_t KV_LIB_MAX_NAME = 80;        // longest report name in a directory
inline constexpr int KV_LIB_CACHE_ENTRIES = 6;
inline constexpr uint32_t KV_LIB_TAIL_BLOCKS = 128;  // blocks new to the file written at once
// A library that is not synced step by step grows its file ahead in steps of this many blocks
// (64 KB), zeros past the counted blocks. The kernel caches a file that grows by the small,
// unaligned runs a commit writes in small pages, which costs about twice as much as the data
// itself; grown in large aligned steps, the runs land in pages that already exist.
inline constexpr uint32_t KV_LIB_GROW_BLOCKS = 128;
inline constexpr uint32_t KV_CACHE_FREE = 0xFFFFFFFF;  // owner of a cache entry holding nothing

namespace kvlib {
inline constexpr size_t kLinkSize = 3;  // the record link at the start of every record
}

// Byte offsets of the header fields within record 0.
namespace kvlibhdr {
inline constexpr int kMarker = 3, kRevision = 4, kFreeHead = 5, kDirRecord = 9, kNextRecord = 13,
                     kBlockCount = 17, kRecordSize = 19, kLibType = 21, kEnd = 23;
}

// The calls the library code makes on library files, in one table so that a test can fail or
// stop any of them at a chosen point (the way SQLite tests its I/O faults). The document uses
// KvDefaultFileCalls() unless told otherwise.
bool KvDefaultTruncate(ktw::platform::File& file, uint64_t size);
struct KvFileCalls {
  int64_t (*readAt)(ktw::platform::File& file, uint64_t offset, std::span<uint8_t> out);
  int64_t (*writeAt)(ktw::platform::File& file, uint64_t offset, std::span<const uint8_t> data);
  bool (*sync)(ktw::platform::File& file);
  // Gives a new library its name; false, changing nothing, when `to` exists.
  bool (*publish)(const std::filesystem::path& from, const std::filesystem::path& to);
  // Cuts the file to size bytes (the blocks grown ahead, at the close).
  bool (*truncate)(ktw::platform::File& file, uint64_t size) = KvDefaultTruncate;
};
const KvFileCalls& KvDefaultFileCalls();

// Directory names are compared without regard to case, folding A-Z as the look-up does:
// the form under which the writer remembers a name in use.
std::string KvDirectoryNameKey(const char* name, size_t n);

// One open library (the library control block).
//
// Rules of the writer that keep the file consistent at every moment, whatever write is the last
// to reach it (a killed writer, a failing disk):
// - Every block image the document holds may be written at any time: until a commit, its
//   changes are invisible (records no entry points to, directory bytes past the entry count,
//   the link of the directory's last record).
// - Two changes make things visible: the header (free-list head, next new record, block count)
//   and the directory's entry count. They are put into their blocks only by a commit, after
//   every block they depend on is in the file: the records first, then the directory blocks,
//   then the header, then the count (one write when they share block 0).
struct KvLibrary {
  std::optional<ktw::platform::File> file;
  uint32_t ownerId = 0;     // names this library in the block cache's owner field
  uint32_t freeHead = 0;    // head of the free-record list, 0 = empty
  uint32_t dirRecord = 0;   // first record of the directory chain
  uint32_t nextRecord = 0;  // records at and above it have never been used
  uint16_t blockCount = 0;
  uint32_t curRecord = 0;  // chain position: record and offset within it
  uint16_t curOffset = 0;
  uint16_t libType = 0;
  uint16_t recordSize = 0;   // S: 32, 64, 128, 256 or 512
  uint8_t recsPerBlock = 0;  // K = 512 / S
  bool headerDirty = false;  // the header must be written (file growth, allocation)
  bool writable = false;
  // Records handed out from the free list while open: the list comes from the file, and one
  // that leads back to any of them is damaged.
  std::unordered_set<uint32_t> freeTaken;
  // Blocks read ahead of the cache so that a sequential walk costs one read per window; kept
  // coherent with every write of this library.
  std::vector<uint8_t> ahead;
  uint32_t aheadFirst = 0, aheadCount = 0;
  uint32_t lastMiss = 0xFFFFFFF0;  // block of the last cache miss (sequential-walk detection)
  // Blocks the file holds (found at open, at most the counted ones, or written since); blocks
  // at and above it are new.
  uint32_t fileBlocks = 0;
  // Blocks the file's length covers: fileBlocks and the zeros it was grown ahead by
  // (KV_LIB_GROW_BLOCKS), which the close cuts off again.
  uint32_t fileEnd = 0;
  // The file holds blocks past the counted ones (grown ahead here, or left by a writer that
  // was killed): the close cuts them off.
  bool grownAhead = false;
  // Write-behind of new blocks evicted from the cache: one contiguous run, written with one
  // call when it is full, when a block outside it must be written, and by every flush, so that
  // a new block is written once.
  std::vector<uint8_t> tail;
  uint32_t tailFirst = 0, tailCount = 0;
  // The caller asks for durability: each step of a commit is synced before the next starts.
  bool durable = false;
  // A directory entry is being appended: the blocks it dirties are written after the records.
  bool appendingDirectory = false;
  // A count write failed, so what the file holds is unknown: nothing more is written to it.
  bool writeStopped = false;
  // What the writer knows of the directory since its first scan in this open: the names in
  // use (lower-cased), the entry count and the position after the last entry. Adding a report
  // then checks its name without reading the whole directory again; any failure forgets it.
  struct DirectoryMemo {
    std::unordered_set<std::string> names;
    uint16_t count = 0;
    uint32_t endRecord = 0;
    uint16_t endOffset = 0;
  };
  std::optional<DirectoryMemo> dirMemo;
};

// One entry of the document's block cache.
struct KvCacheEntry {
  uint8_t dirty = 0;
  uint8_t directory = 0;  // dirtied by a directory append (written after the records)
  uint32_t block = 0;
  uint32_t stamp = 0;              // use stamp: the least recent is evicted first
  uint32_t owner = KV_CACHE_FREE;  // KvLibrary::ownerId, or KV_CACHE_FREE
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
