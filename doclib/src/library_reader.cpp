// The report library reader: opening and checking, the document's block cache, record chains,
// the directory look-up and the report list, and the library error texts.
// Divisions, in order: the file-call seam; the block cache and its write-back in the crash-safe
// order; opening, creating and closing; record chains; the directory and the report list;
// the error texts.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <numeric>
#include <string>

#include "doclib/KvDoc.h"
#include "doclib/KvStrings.h"
#include "platform/bytes.h"
#include "platform/fsutil.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace plat = ktw::platform;

namespace {

// A cache smaller than this evicts by use alone: keeping the three commit blocks must leave
// the two entries a chain write works in.
constexpr size_t kMinCacheForKeeping = 5;

// Blocks read from the file at once on a cache miss.
constexpr uint32_t kReadAheadBlocks = 128;

bool ValidRecordSize(uint32_t s) { return s == 32 || s == 64 || s == 128 || s == 256 || s == 512; }

int64_t DefaultReadAt(plat::File& f, uint64_t offset, std::span<uint8_t> out) {
  return f.ReadAt(offset, out);
}
int64_t DefaultWriteAt(plat::File& f, uint64_t offset, std::span<const uint8_t> data) {
  return f.WriteAt(offset, data);
}
bool DefaultSync(plat::File& f) { return f.Sync(); }
bool DefaultPublish(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  return plat::RenameNoReplace(from, to, ec);
}

}  // namespace

bool KvDefaultTruncate(plat::File& file, uint64_t size) { return file.Truncate(size); }

std::string KvDirectoryNameKey(const char* name, size_t n) {
  return plat::FoldCaseAscii(std::string_view(name, n));
}

const KvFileCalls& KvDefaultFileCalls() {
  static constexpr KvFileCalls calls{DefaultReadAt, DefaultWriteAt, DefaultSync, DefaultPublish,
                                     KvDefaultTruncate};
  return calls;
}

// ---------------------------------------------------------------------------------------------
// Block cache

int CKvDoc::AllocLibraryCache(int entries) {
  if (entries < 1) entries = KV_LIB_CACHE_ENTRIES;
  try {
    m_cache.assign(static_cast<size_t>(entries), KvCacheEntry{});
  } catch (const std::bad_alloc&) {
    m_cache.clear();
    m_libError = LIBERR_NO_MEMORY;
    return 1;
  }
  ResetLibraryCache();
  return 0;
}

void CKvDoc::FreeLibraryCache() {
  m_cache.clear();
  m_cache.shrink_to_fit();
}

void CKvDoc::ResetLibraryCache() {
  for (auto& e : m_cache) {
    e.dirty = 0;
    e.stamp = 0;
    e.owner = KV_CACHE_FREE;
  }
  m_cacheSpare.dirty = 0;
  m_cacheSpare.stamp = 0;
  m_cacheSpare.owner = KV_CACHE_FREE;
  m_cacheCounter = 0;
}

KvLibrary* CKvDoc::LibraryByOwner(uint32_t owner) const {
  for (KvLibrary* lib : m_openLibraries)
    if (lib->ownerId == owner) return lib;
  return nullptr;
}

void CKvDoc::RenumberStamps() {
  std::vector<size_t> order(m_cache.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return m_cache[a].stamp < m_cache[b].stamp; });
  uint32_t n = 0;
  for (size_t i : order) m_cache[i].stamp = ++n;
  m_cacheCounter = n + 1;
}

bool CKvDoc::WriteFileBlocks(KvLibrary* lib, uint32_t first, const uint8_t* data, uint32_t count,
                             uint32_t zeros) {
  if (!lib->file || lib->writeStopped) return false;
  size_t bytes = size_t{count + zeros} * KV_LIB_BLOCK_SIZE;
  if (m_fileCalls->writeAt(*lib->file, uint64_t{first} * KV_LIB_BLOCK_SIZE, {data, bytes}) !=
      static_cast<int64_t>(bytes))
    return false;
  // Keep the read-ahead window coherent with what is in the file now.
  uint32_t lo = std::max(first, lib->aheadFirst);
  uint32_t hi = std::min(first + count, lib->aheadFirst + lib->aheadCount);
  for (uint32_t b = lo; b < hi; ++b)
    std::memcpy(lib->ahead.data() + size_t{b - lib->aheadFirst} * KV_LIB_BLOCK_SIZE,
                data + size_t{b - first} * KV_LIB_BLOCK_SIZE, KV_LIB_BLOCK_SIZE);
  lib->fileBlocks = std::max(lib->fileBlocks, first + count);
  lib->fileEnd = std::max(lib->fileEnd, first + count + zeros);
  if (zeros) lib->grownAhead = true;
  return true;
}

bool CKvDoc::FlushTail(KvLibrary* lib) {
  if (lib->tailCount == 0) return true;
  // A run that passes the file's end takes the zeros up to the next growth step with it, in the
  // same write, so that a kill can only leave a prefix of it. Step by step syncing would write
  // those zeros to the disk as well, so a durable library grows by its runs only.
  const uint32_t end = lib->tailFirst + lib->tailCount;
  uint32_t zeros = 0;
  if (!lib->durable && end > lib->fileEnd) {
    const uint32_t room =
        static_cast<uint32_t>(lib->tail.size() / KV_LIB_BLOCK_SIZE) - lib->tailCount;
    zeros = std::min((end + KV_LIB_GROW_BLOCKS - 1) / KV_LIB_GROW_BLOCKS * KV_LIB_GROW_BLOCKS - end,
                     room);
    std::memset(lib->tail.data() + size_t{lib->tailCount} * KV_LIB_BLOCK_SIZE, 0,
                size_t{zeros} * KV_LIB_BLOCK_SIZE);
  }
  if (!WriteFileBlocks(lib, lib->tailFirst, lib->tail.data(), lib->tailCount, zeros)) return false;
  lib->tailCount = 0;
  return true;
}

bool CKvDoc::SyncIfDurable(KvLibrary* lib) {
  return !lib->durable || (lib->file && m_fileCalls->sync(*lib->file));
}

void CKvDoc::MarkDirty(KvCacheEntry* e) {
  e->dirty = 1;
  if (m_activeLibrary && m_activeLibrary->appendingDirectory) e->directory = 1;
}

void CKvDoc::StopWriting(KvLibrary* lib) {
  // What the file holds is unknown now; nothing of this library may reach it any more, and
  // its blocks must not hold the cache's slots waiting for a write that never comes.
  lib->writeStopped = true;
  lib->tailCount = 0;
  for (auto& e : m_cache)
    if (e.owner == lib->ownerId) e.dirty = e.directory = 0;
}

int CKvDoc::WriteBackCacheEntry(KvCacheEntry* entry) {
  KvLibrary* lib = LibraryByOwner(entry->owner);
  if (!lib || !lib->file || lib->writeStopped) return 1;
  const uint32_t b = entry->block;
  auto inTail = [&] {
    return lib->tailCount && b >= lib->tailFirst && b < lib->tailFirst + lib->tailCount;
  };
  auto extendsTail = [&] {
    return lib->tailCount && b == lib->tailFirst + lib->tailCount &&
           lib->tailCount < KV_LIB_TAIL_BLOCKS;
  };
  bool staged = false;
  if (b >= lib->fileBlocks) {
    // A block new to the file waits in the write-behind run, so that appending costs one
    // write per run instead of one per block.
    if (!inTail() && !extendsTail() && lib->tailCount && !FlushTail(lib)) return 1;
    if (b >= lib->fileBlocks) {
      try {
        // Room for the run and for the zeros that may grow the file ahead with it.
        constexpr size_t kTailBytes =
            size_t{KV_LIB_TAIL_BLOCKS + KV_LIB_GROW_BLOCKS} * KV_LIB_BLOCK_SIZE;
        if (lib->tail.size() < kTailBytes) lib->tail.resize(kTailBytes);
        if (lib->tailCount == 0) lib->tailFirst = b;
        std::memcpy(lib->tail.data() + size_t{b - lib->tailFirst} * KV_LIB_BLOCK_SIZE, entry->data,
                    KV_LIB_BLOCK_SIZE);
        lib->tailCount = std::max(lib->tailCount, b - lib->tailFirst + 1);
        staged = true;
      } catch (const std::bad_alloc&) {
        // Without a run buffer the block is written on its own below.
      }
    }
  }
  if (!staged && !WriteFileBlocks(lib, b, entry->data, 1)) return 1;
  entry->dirty = 0;
  entry->directory = 0;
  return 0;
}

int CKvDoc::WriteBackInOrder(KvLibrary* lib, std::span<const uint32_t> keep) {
  if (lib->writeStopped) {
    m_libError = LIBERR_DISK_FULL;
    return 1;
  }
  std::vector<KvCacheEntry*> order;
  for (auto& e : m_cache)
    if (e.owner == lib->ownerId && e.dirty &&
        std::find(keep.begin(), keep.end(), e.block) == keep.end())
      order.push_back(&e);
  // The report's records before the directory blocks that name them; block order within each
  // group, so that new blocks join one run.
  std::sort(order.begin(), order.end(), [](const KvCacheEntry* a, const KvCacheEntry* b) {
    return a->directory != b->directory ? a->directory < b->directory : a->block < b->block;
  });
  for (KvCacheEntry* e : order) {
    if (e->directory && !FlushTail(lib)) break;
    if (WriteBackCacheEntry(e)) break;
  }
  bool failed = std::any_of(order.begin(), order.end(), [](auto* e) { return e->dirty != 0; });
  if (failed || !FlushTail(lib)) {
    m_libError = LIBERR_DISK_FULL;
    return 1;
  }
  return 0;
}

bool CKvDoc::ReadBlockFromFile(KvLibrary* lib, uint32_t block, uint8_t* out) {
  bool sequential = block == lib->lastMiss + 1;
  lib->lastMiss = block;
  bool inWindow = block >= lib->aheadFirst && block < lib->aheadFirst + lib->aheadCount;
  // Only blocks already in the file are read ahead: newer ones live in the cache or the run.
  uint32_t inFile = std::min<uint32_t>(lib->blockCount, lib->fileBlocks);
  if (!inWindow && sequential && block < inFile) {
    // A walk through consecutive blocks: read a window at once. Scattered misses (a directory
    // chain between reports) read their one block only.
    lib->aheadCount = 0;
    uint32_t want = std::min<uint32_t>(kReadAheadBlocks, inFile - block);
    try {
      if (lib->ahead.size() < size_t{kReadAheadBlocks} * KV_LIB_BLOCK_SIZE)
        lib->ahead.resize(size_t{kReadAheadBlocks} * KV_LIB_BLOCK_SIZE);
      int64_t got = m_fileCalls->readAt(*lib->file, uint64_t{block} * KV_LIB_BLOCK_SIZE,
                                        {lib->ahead.data(), size_t{want} * KV_LIB_BLOCK_SIZE});
      if (got >= static_cast<int64_t>(KV_LIB_BLOCK_SIZE)) {
        lib->aheadFirst = block;
        lib->aheadCount = static_cast<uint32_t>(got / KV_LIB_BLOCK_SIZE);
        inWindow = true;
      }
    } catch (const std::bad_alloc&) {
      // Without a window the block is read on its own below.
    }
  }
  if (inWindow) {
    std::memcpy(out, lib->ahead.data() + size_t{block - lib->aheadFirst} * KV_LIB_BLOCK_SIZE,
                KV_LIB_BLOCK_SIZE);
    return true;
  }
  return m_fileCalls->readAt(*lib->file, uint64_t{block} * KV_LIB_BLOCK_SIZE,
                             {out, KV_LIB_BLOCK_SIZE}) == static_cast<int64_t>(KV_LIB_BLOCK_SIZE);
}

KvCacheEntry* CKvDoc::GetLibraryBlock(uint32_t block) {
  KvLibrary* lib = m_activeLibrary;
  if (!lib || !lib->file) return Fail(LIBERR_DISK);
  if (m_cache.empty() && AllocLibraryCache(KV_LIB_CACHE_ENTRIES)) return nullptr;

  auto stamp = [&](KvCacheEntry& e) {
    e.stamp = m_cacheCounter++;
    if (m_cacheCounter > 0x80000000u) RenumberStamps();
  };
  for (auto& e : m_cache) {
    if (e.owner == lib->ownerId && e.block == block) {
      stamp(e);
      return &e;
    }
  }

  // A writer asks for the header block, the block with the entry count and the directory's last
  // block at every add, and streams a report's new blocks through the cache in between: those
  // three stay, so that an add does not read back what the last one wrote. The stream needs
  // two entries at most.
  const uint32_t k = lib->recsPerBlock ? lib->recsPerBlock : 1;
  const uint32_t countBlock = lib->dirRecord / k;
  const uint32_t dirEnd = lib->dirMemo ? lib->dirMemo->endRecord / k : countBlock;
  auto committing = [&](const KvCacheEntry& e) {
    return lib->writable && e.owner == lib->ownerId &&
           (e.block == 0 || e.block == countBlock || e.block == dirEnd);
  };
  KvCacheEntry* victim = nullptr;
  for (auto& e : m_cache)
    if (!committing(e) && (!victim || e.stamp < victim->stamp)) victim = &e;
  if (!victim || m_cache.size() < kMinCacheForKeeping) {
    victim = &m_cache[0];
    for (auto& e : m_cache)
      if (e.stamp < victim->stamp) victim = &e;
  }
  // A block that cannot be written back stays cached and dirty, and the caller hears of it:
  // dropping it would lose data silently.
  if (victim->dirty && WriteBackCacheEntry(victim)) return Fail(LIBERR_DISK_FULL);
  // Until the block is really in, the entry belongs to nobody, so that a failed read can
  // never be served later as data.
  victim->owner = KV_CACHE_FREE;
  victim->dirty = 0;
  victim->directory = 0;
  stamp(*victim);

  if (block > lib->blockCount) return Fail(LIBERR_BLOCK_RANGE);
  bool inTail =
      lib->tailCount && block >= lib->tailFirst && block < lib->tailFirst + lib->tailCount;
  if (block == lib->blockCount) {
    // Only a library open for writing grows; read-only, the block is simply not in the file.
    if (!lib->writable) return Fail(LIBERR_BLOCK_RANGE);
    // The block count is 16-bit: one more block would wrap it and overwrite block 0.
    if (lib->blockCount >= KV_LIB_MAX_BLOCKS) return Fail(LIBERR_FULL);
    // The new block reaches the file once, with its data, when it is written back; the header
    // that counts it is written only after that.
    std::memset(victim->data, 0, KV_LIB_BLOCK_SIZE);
    victim->dirty = 1;
    lib->blockCount++;
    lib->headerDirty = true;
  } else if (inTail) {
    std::memcpy(victim->data, lib->tail.data() + size_t{block - lib->tailFirst} * KV_LIB_BLOCK_SIZE,
                KV_LIB_BLOCK_SIZE);
  } else if (!ReadBlockFromFile(lib, block, victim->data)) {
    std::memset(victim->data, 0, KV_LIB_BLOCK_SIZE);
    return Fail(LIBERR_DISK);
  }
  victim->block = block;
  victim->owner = lib->ownerId;
  return victim;
}

KvCacheEntry* CKvDoc::GetRecordSlot(uint32_t record, uint8_t** address) {
  m_libError = 0;
  KvLibrary* lib = m_activeLibrary;
  if (!lib) return Fail(LIBERR_DISK);
  if (record > KV_LIB_MAX_RECORD || record > lib->nextRecord) return Fail(LIBERR_RECORD_RANGE);
  uint32_t k = lib->recsPerBlock;
  KvCacheEntry* e = GetLibraryBlock(record / k);
  if (!e) return nullptr;
  if (address) *address = e->data + size_t{lib->recordSize} * (record % k);
  return e;
}

uint32_t CKvDoc::GetRecordLink(const uint8_t* record) {
  std::span<const uint8_t> link(record, kvlib::kLinkSize);
  return (uint32_t{link[0]} << 16) | *plat::ReadU16LE(link, 1);
}

void CKvDoc::SetRecordLink(uint8_t* record, uint32_t n) {
  std::span<uint8_t> link(record, kvlib::kLinkSize);
  link[0] = static_cast<uint8_t>((n >> 16) & 0xFF);
  // The link's low half always fits its two bytes.
  (void)plat::WriteU16LE(link, 1, static_cast<uint16_t>(n & 0xFFFF));
}

int CKvDoc::FlushLibraryCache(int mode) {
  int failed = 0;
  for (KvLibrary* lib : m_openLibraries) {
    if (mode != 2 && lib != m_activeLibrary) continue;
    if (lib->writeStopped) {
      failed = 1;
    } else if (WriteBackInOrder(lib, {})) {
      failed = 1;
    }
  }
  if (mode == 1 && m_activeLibrary) {
    for (auto& e : m_cache) {
      if (e.owner != m_activeLibrary->ownerId) continue;
      e.owner = KV_CACHE_FREE;
      e.stamp = 0;
      e.dirty = 0;
      e.directory = 0;
    }
  }
  if (failed) m_libError = LIBERR_DISK_FULL;
  return failed;
}

int CKvDoc::WriteHeaderBlock(KvLibrary* lib) {
  KvCacheEntry* e = GetLibraryBlock(0);
  if (!e) return 1;
  std::span<uint8_t> h(e->data, lib->recordSize);
  bool fits = plat::WriteU32LE(h, kvlibhdr::kFreeHead, lib->freeHead) &&
              plat::WriteU32LE(h, kvlibhdr::kNextRecord, lib->nextRecord) &&
              plat::WriteU16LE(h, kvlibhdr::kBlockCount, lib->blockCount) &&
              plat::WriteU32LE(h, kvlibhdr::kDirRecord, lib->dirRecord) &&
              plat::WriteU8(h, kvlibhdr::kMarker, 1) &&
              plat::WriteU16LE(h, kvlibhdr::kRecordSize, lib->recordSize) &&
              plat::WriteU16LE(h, kvlibhdr::kLibType, lib->libType);
  if (!fits) return Fail(LIBERR_REVISION), 1;
  if (h[kvlibhdr::kRevision] != 2) h[kvlibhdr::kRevision] = 3;
  e->dirty = 1;
  if (WriteBackCacheEntry(e) || !FlushTail(lib) || !SyncIfDurable(lib)) {
    m_libError = LIBERR_DISK_FULL;
    return 1;
  }
  lib->headerDirty = false;
  return 0;
}

int CKvDoc::CommitHeader(KvLibrary* lib) {
  if (!lib->headerDirty) return 0;
  // The header counts blocks and hands out records: everything it speaks of goes first.
  const uint32_t keep[] = {0};
  if (WriteBackInOrder(lib, keep)) return 1;
  if (!SyncIfDurable(lib)) return Fail(LIBERR_DISK_FULL), 1;
  return WriteHeaderBlock(lib);
}

int CKvDoc::WriteLibraryHeader() {
  KvLibrary* lib = m_activeLibrary;
  if (!lib || !lib->headerDirty) return 0;
  return CommitHeader(lib);
}

// ---------------------------------------------------------------------------------------------
// Opening and closing

KvLibrary* CKvDoc::OpenLibrary(const char* name, plat::FileShare share, plat::FileAccess access,
                               uint16_t* libraryType) {
  m_libError = 0;
  if (m_cache.empty() && AllocLibraryCache(KV_LIB_CACHE_ENTRIES)) return nullptr;
  auto* lib = new (std::nothrow) KvLibrary();
  if (!lib) return Fail(LIBERR_NO_MEMORY), nullptr;

  std::string path = name ? name : "";
  size_t lastSep = path.find_last_of("\\/");
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (lastSep != std::string::npos && dot < lastSep))
    path += std::string(".") + m_defaultExt;

  plat::FileError err = plat::FileError::None;
  auto file =
      plat::File::Open(plat::HostPath(path), access, share, plat::FileCreate::OpenExisting, &err);
  if (!file) {
    delete lib;
    m_libError = LIBERR_OPEN;
    switch (err) {
      case plat::FileError::NotFound:
        errno = ENOENT;
        break;
      case plat::FileError::AccessDenied:
      case plat::FileError::SharingViolation:
        errno = EACCES;
        break;
      default:
        errno = EIO;
        break;
    }
    return nullptr;
  }
  lib->file = std::move(*file);
  lib->writable = access == plat::FileAccess::ReadWrite;
  lib->durable = m_durableLibraries;
  const uint64_t fileSize = lib->file->Size().value_or(0);
  lib->fileBlocks = static_cast<uint32_t>(
      std::min<uint64_t>(fileSize / KV_LIB_BLOCK_SIZE, KV_LIB_MAX_BLOCKS + 1));
  lib->fileEnd = static_cast<uint32_t>(std::min<uint64_t>(
      (fileSize + KV_LIB_BLOCK_SIZE - 1) / KV_LIB_BLOCK_SIZE, KV_LIB_MAX_BLOCKS + 1));
  lib->ownerId = m_nextOwnerId++;
  lib->nextRecord = 1;
  lib->blockCount = 1;
  lib->recordSize = 32;
  lib->recsPerBlock = 16;
  try {
    m_openLibraries.push_back(lib);
  } catch (const std::bad_alloc&) {
    delete lib;
    return Fail(LIBERR_NO_MEMORY), nullptr;
  }
  m_activeLibrary = lib;

  uint8_t* h = nullptr;
  if (!GetRecordSlot(0, &h)) {
    int32_t code = m_libError ? m_libError : LIBERR_DISK;
    CloseLibrary(lib);
    m_libError = code;
    return nullptr;
  }
  // Record 0 is read with the provisional 32-byte geometry: every header field lies inside it.
  std::span<const uint8_t> hdr(h, kvlibhdr::kEnd);
  uint16_t size = *plat::ReadU16LE(hdr, kvlibhdr::kRecordSize);
  if (size == 0) size = 32;
  uint16_t blocks = *plat::ReadU16LE(hdr, kvlibhdr::kBlockCount);
  // A record size outside the five the format knows would make records per block 0 (or
  // records straddle blocks), and a block count of 0 would let the first append overwrite
  // the header: such a file is not a library.
  if (h[kvlibhdr::kMarker] != 1 || (h[kvlibhdr::kRevision] != 2 && h[kvlibhdr::kRevision] != 3) ||
      !ValidRecordSize(size) || blocks == 0) {
    CloseLibrary(lib);
    m_libError = LIBERR_REVISION;
    return nullptr;
  }
  lib->freeHead = *plat::ReadU32LE(hdr, kvlibhdr::kFreeHead);
  lib->dirRecord = *plat::ReadU32LE(hdr, kvlibhdr::kDirRecord);
  lib->nextRecord = *plat::ReadU32LE(hdr, kvlibhdr::kNextRecord);
  lib->blockCount = blocks;
  // Blocks past the count (zeros a killed writer grew the file by) are not the library's: new
  // blocks there join the write-behind run like any new block.
  lib->fileBlocks = std::min<uint32_t>(lib->fileBlocks, blocks);
  // Those zeros go at the close as the writer's own do, even when no write here passes them.
  lib->grownAhead = lib->writable && lib->fileEnd > blocks;
  lib->libType = *plat::ReadU16LE(hdr, kvlibhdr::kLibType);
  lib->recordSize = size;
  lib->recsPerBlock = static_cast<uint8_t>(KV_LIB_BLOCK_SIZE / size);
  lib->curRecord = 0;
  lib->curOffset = 0;
  lib->headerDirty = false;
  // Record 0 was read with the provisional geometry; a different one maps block 0 the same way.
  if (libraryType) *libraryType = lib->libType;
  return lib;
}

int CKvDoc::OpenReportLibrary(char* nameBuf, KvLibrary** controlBlock, int writeFlag,
                              uint32_t* oemFlag) {
  if (controlBlock) *controlBlock = nullptr;
  if (!nameBuf || !*nameBuf) return 0;
  uint16_t type = 0;
  KvLibrary* lib =
      OpenLibrary(nameBuf, plat::FileShare::DenyWrite,
                  writeFlag == 1 ? plat::FileAccess::ReadWrite : plat::FileAccess::Read, &type);
  if (!lib) {
    // Only a file that would not open loses its name; a library of the wrong type keeps it,
    // so the caller can tell "not a library of ours" from "cannot open".
    nameBuf[0] = 0;
    return 0;
  }
  bool ok = type == LIBTYPE_RP6 || (type == LIBTYPE_RP3 && writeFlag != 1);
  if (!ok) {
    CloseLibrary(lib);
    return 0;
  }
  uint32_t oem = type == LIBTYPE_RP3 ? 1 : 0;
  if (oemFlag) *oemFlag = oem;
  if (m_repIO) m_repIO->m_oemText = oem;
  m_curLibrary = lib;
  if (controlBlock) *controlBlock = lib;
  return 1;
}

int CKvDoc::CloseLibrary(KvLibrary* cb) {
  if (!cb) return 0;
  auto it = std::find(m_openLibraries.begin(), m_openLibraries.end(), cb);
  int failed = 0;
  if (it != m_openLibraries.end()) {
    m_activeLibrary = cb;
    if (cb->writable && cb->headerDirty && !cb->writeStopped) failed |= CommitHeader(cb);
    failed |= FlushLibraryCache(1);
    // The zeros grown ahead go again: the file ends with its last counted block.
    const uint64_t counted = uint64_t{std::max<uint32_t>(cb->fileBlocks, cb->blockCount)};
    if (cb->writable && cb->grownAhead && cb->file && !cb->writeStopped &&
        !m_fileCalls->truncate(*cb->file, counted * KV_LIB_BLOCK_SIZE))
      failed = 1;
    m_openLibraries.erase(std::find(m_openLibraries.begin(), m_openLibraries.end(), cb));
  }
  if (cb->writeStopped)
    failed = 1;
  else if (cb->file && cb->writable && !m_fileCalls->sync(*cb->file))
    failed = 1;
  if (failed) m_libError = LIBERR_DISK_FULL;
  if (m_activeLibrary == cb) m_activeLibrary = nullptr;
  if (m_curLibrary == cb) m_curLibrary = nullptr;
  delete cb;
  return failed;
}

// ---------------------------------------------------------------------------------------------
// Chains

void CKvDoc::SeekRecordChain(KvLibrary* cb, uint32_t record) {
  m_libError = 0;
  if (!cb) return;
  m_activeLibrary = cb;
  cb->curRecord = record;
  cb->curOffset = 3;
}

int CKvDoc::ReadRecordChain(KvLibrary* cb, uint32_t count, void* buffer) {
  m_libError = 0;
  if (count == 0) return 0;
  if (!cb || cb->curRecord == 0) {
    m_libError = LIBERR_CHAIN_END;
    return 1;
  }
  m_activeLibrary = cb;
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t left = count;
  // Each record gives at least 29 bytes, so the walk ends after count / 29 + 1 records even
  // when the links form a cycle.
  for (;;) {
    uint8_t* rec = nullptr;
    if (!GetRecordSlot(cb->curRecord, &rec)) return 1;
    uint32_t avail = cb->curOffset < cb->recordSize ? cb->recordSize - cb->curOffset : 0;
    uint32_t n = std::min(avail, left);
    std::memcpy(out, rec + cb->curOffset, n);
    out += n;
    left -= n;
    cb->curOffset = static_cast<uint16_t>(cb->curOffset + n);
    if (left == 0) break;
    uint32_t link = GetRecordLink(rec);
    if (link == 0) {
      m_libError = LIBERR_CHAIN_END;
      return 1;
    }
    cb->curRecord = link;
    cb->curOffset = 3;
  }
  // A header changed by growth reaches the file with the next commit, after the blocks it
  // counts (see KvLibrary).
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Directory

int CKvDoc::FindDirEntry(char* name) { return ScanDirectory(name, nullptr); }

int CKvDoc::ScanDirectory(char* name, std::unordered_set<std::string>* names) {
  m_libError = 0;
  KvLibrary* lib = m_activeLibrary;
  if (!lib) {
    m_libError = LIBERR_DIRECTORY;
    return 1;
  }
  size_t wantLen = std::strlen(name);
  SeekRecordChain(lib, lib->dirRecord);
  uint8_t countBytes[2];
  if (ReadRecordChain(lib, 2, countBytes)) {
    m_libError = LIBERR_DIRECTORY;
    return 1;
  }
  m_dirCount = *plat::ReadU16LE(countBytes, 0);
  m_dirDeleted = 0;
  for (uint32_t i = 0; i < m_dirCount; ++i) {
    m_dirEntryRecord = lib->curRecord;
    m_dirEntryOffset = lib->curOffset;
    uint8_t head[5];
    char entryName[256];
    if (ReadRecordChain(lib, 5, head) || head[0] > KV_LIB_MAX_NAME ||
        ReadRecordChain(lib, head[0], entryName)) {
      m_libError = LIBERR_DIRECTORY;
      return 1;
    }
    m_dirNameLen = head[0];
    uint32_t first = *plat::ReadU32LE(head, 1);
    if (first == 0) {
      ++m_dirDeleted;
      continue;
    }
    if (names) names->insert(KvDirectoryNameKey(entryName, head[0]));
    if (wantLen <= KV_LIB_MAX_NAME &&
        plat::EqualsNoCaseAscii(std::string_view(entryName, head[0]), name)) {
      std::memcpy(name, entryName, head[0]);
      name[head[0]] = 0;
      m_dirFirstRecord = first;
      return 0;
    }
  }
  return 1;
}

KvDirEntry* CKvDoc::FindReport(KvLibrary* cb, const char* name) {
  m_libError = 0;
  if (!cb || !name) return Fail(LIBERR_NO_SUCH_NAME), nullptr;
  m_activeLibrary = cb;
  auto* entry = static_cast<KvDirEntry*>(MemAlloc(0, sizeof(KvDirEntry)));
  if (!entry) return Fail(LIBERR_NO_MEMORY), nullptr;
  size_t n = std::strlen(name);
  if (n > KV_LIB_MAX_NAME) {
    // No stored name is that long.
    MemFree(entry);
    m_libError = LIBERR_NO_SUCH_NAME;
    return nullptr;
  }
  std::memcpy(entry->name, name, n + 1);
  if (FindDirEntry(entry->name) == 0) {
    entry->firstRecord = m_dirFirstRecord;
    return entry;
  }
  MemFree(entry);
  if (m_libError == 0) m_libError = LIBERR_NO_SUCH_NAME;
  return nullptr;
}

KvReportListEntry* CKvDoc::ListReports(KvLibrary* cb) {
  m_libError = 0;
  if (!cb) return Fail(LIBERR_DIRECTORY), nullptr;
  m_activeLibrary = cb;
  m_dirDeleted = 0;
  SeekRecordChain(cb, cb->dirRecord);
  uint8_t countBytes[2];
  if (ReadRecordChain(cb, 2, countBytes)) return nullptr;  // unreadable: an empty list
  m_dirCount = *plat::ReadU16LE(countBytes, 0);
  KvReportListEntry* head = nullptr;
  KvReportListEntry** tail = &head;
  for (uint32_t i = 0; i < m_dirCount; ++i) {
    uint8_t entryHead[5];
    char entryName[256];
    bool bad = ReadRecordChain(cb, 5, entryHead) != 0;
    if (!bad && entryHead[0] > KV_LIB_MAX_NAME) {
      m_libError = LIBERR_DIRECTORY;
      bad = true;
    }
    if (!bad && ReadRecordChain(cb, entryHead[0], entryName)) bad = true;
    if (bad) {
      FreeReportList(head);
      if (m_libError == 0) m_libError = LIBERR_NO_MEMORY;
      return nullptr;
    }
    uint32_t first = *plat::ReadU32LE(entryHead, 1);
    if (first == 0) {
      ++m_dirDeleted;
      continue;
    }
    auto* e = static_cast<KvReportListEntry*>(MemAlloc(0, sizeof(KvReportListEntry)));
    if (!e) {
      FreeReportList(head);
      m_libError = LIBERR_NO_MEMORY;
      return nullptr;
    }
    e->firstRecord = first;
    std::memcpy(e->name, entryName, entryHead[0]);
    e->name[entryHead[0]] = 0;
    *tail = e;
    tail = &e->next;
  }
  return head;
}

void CKvDoc::FreeReportList(KvReportListEntry* list) {
  while (list) {
    KvReportListEntry* next = list->next;
    MemFree(list->headerInfo);
    MemFree(list->description);
    MemFree(list);
    list = next;
  }
}

// ---------------------------------------------------------------------------------------------
// Error texts and the default extension

const char* CKvDoc::GetLibraryErrorText() {
  using namespace ktw::doclib;
  switch (m_libError) {
    case LIBERR_NO_MEMORY:
    case LIBERR_DISK:
    case LIBERR_DISK_FULL:
    case LIBERR_OPEN:
    case LIBERR_REVISION:
    case LIBERR_NAME_IN_USE:
    case LIBERR_NO_SUCH_NAME: {
      std::string fmt = DocLibString(IDS_LIBERR_TEXT);
      std::string text = DocLibString(IDS_LIBERR_BASE + static_cast<uint32_t>(m_libError));
      std::snprintf(m_libErrorText, sizeof m_libErrorText, fmt.c_str(), text.c_str());
      break;
    }
    default: {
      std::string fmt = DocLibString(IDS_LIBERR_CODE);
      std::snprintf(m_libErrorText, sizeof m_libErrorText, fmt.c_str(),
                    static_cast<unsigned>(m_libError));
      break;
    }
  }
  return m_libErrorText;
}

void CKvDoc::SetDefaultLibraryExt(const char* ext) {
  constexpr size_t kExtensionLength = sizeof m_defaultExt - 1;
  const std::string_view given = ext ? std::string_view(ext) : std::string_view();
  plat::CopyToBufferPadded(plat::UpperCaseAscii(given.substr(0, kExtensionLength)), m_defaultExt,
                           sizeof m_defaultExt);
}
