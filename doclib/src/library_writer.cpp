// The report library writer: creating libraries, allocating records, writing record chains
// and adding directory entries. Nothing here renames, deletes or frees a report or a record.
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#include "doclib/KvDoc.h"
#include "platform/bytes.h"
#include "platform/paths.h"

namespace plat = ktw::platform;

namespace {
uint16_t RecordSizeFromHint(uint16_t hint) {
  if (hint < 64) return 32;
  if (hint < 128) return 64;
  if (hint < 256) return 128;
  if (hint < 512) return 256;
  return 512;
}
}  // namespace

KvLibrary* CKvDoc::CreateLibrary(const char* path, plat::FileShare share, char* pathOut,
                                 uint16_t libraryType, uint16_t sizeHint) {
  if (m_cache.empty() && AllocLibraryCache(KV_LIB_CACHE_ENTRIES)) return nullptr;
  uint16_t size = RecordSizeFromHint(sizeHint);
  m_libError = 0;
  if (!path) return Fail(LIBERR_OPEN), nullptr;
  if (pathOut) {
    size_t n = std::min<size_t>(std::strlen(path), 260);
    std::memcpy(pathOut, path, n);
    pathOut[n] = 0;
  }
  std::filesystem::path host = plat::HostPath(path);
  std::error_code ec;
  if (std::filesystem::exists(host, ec)) return Fail(LIBERR_OPEN), nullptr;
  auto* lib = new (std::nothrow) KvLibrary();
  if (!lib) return Fail(LIBERR_NO_MEMORY), nullptr;
  plat::FileError err = plat::FileError::None;
  auto file = plat::File::Open(host, plat::FileAccess::ReadWrite, share,
                               plat::FileCreate::CreateNew, &err);
  if (!file) {
    delete lib;
    return Fail(LIBERR_OPEN), nullptr;
  }
  lib->file = std::move(*file);
  lib->writable = true;
  lib->ownerId = m_nextOwnerId++;
  try {
    m_openLibraries.push_back(lib);
  } catch (const std::bad_alloc&) {
    delete lib;
    std::filesystem::remove(host, ec);
    return Fail(LIBERR_NO_MEMORY), nullptr;
  }
  m_activeLibrary = lib;
  InitLibraryHeader(libraryType, size);
  if (m_libError) {
    int32_t code = m_libError;
    CloseLibrary(lib);
    // The file is ours (it did not exist a moment ago): a half-made library is not left behind.
    std::filesystem::remove(host, ec);
    m_libError = code;
    return nullptr;
  }
  return lib;
}

int CKvDoc::InitLibraryHeader(uint16_t libraryType, uint16_t recordSize) {
  KvLibrary* lib = m_activeLibrary;
  if (!lib) {
    m_libError = LIBERR_OPEN;
    return 1;
  }
  m_libError = 0;
  lib->freeHead = 0;
  lib->curRecord = 0;
  lib->curOffset = 0;
  lib->blockCount = 0;
  lib->dirRecord = 1;
  lib->nextRecord = 2;
  lib->libType = libraryType;
  lib->recordSize = recordSize;
  lib->recsPerBlock = static_cast<uint8_t>(KV_LIB_BLOCK_SIZE / recordSize);
  if (recordSize == KV_LIB_BLOCK_SIZE) {
    // One record per block: the directory record needs a block of its own.
    if (!GetLibraryBlock(0)) return 1;
    KvCacheEntry* dir = GetLibraryBlock(1);
    if (!dir) return 1;
    if (WriteBackCacheEntry(dir)) {
      m_libError = LIBERR_DISK_FULL;
      return 1;
    }
  }
  lib->headerDirty = true;
  return WriteLibraryHeader();
}

uint32_t CKvDoc::AllocRecord() {
  KvLibrary* lib = m_activeLibrary;
  if (!lib) {
    m_libError = LIBERR_OPEN;
    return 0;
  }
  uint32_t r;
  uint8_t* rec = nullptr;
  KvCacheEntry* e;
  // A free-list head that was handed out already, that is the directory, or that lies at or
  // above the never-used records would give one record to two owners. Such a list is dropped
  // (its records stay unused) and records are appended instead.
  if (lib->freeHead != 0 &&
      (lib->freeHead >= lib->nextRecord || lib->freeHead == lib->dirRecord ||
       lib->freeTaken.count(lib->freeHead))) {
    lib->freeHead = 0;
    lib->headerDirty = true;
  }
  if (lib->freeHead != 0) {
    r = lib->freeHead;
    e = GetRecordSlot(r, &rec);
    if (!e) return 0;
    try {
      lib->freeTaken.insert(r);
    } catch (const std::bad_alloc&) {
      m_libError = LIBERR_NO_MEMORY;
      return 0;
    }
    lib->freeHead = GetRecordLink(rec);
  } else {
    r = lib->nextRecord;
    if (r > KV_LIB_MAX_RECORD) {
      m_libError = LIBERR_FULL;
      return 0;
    }
    // Record 0 is the header: a damaged header must not hand it out.
    if (r == 0) {
      m_libError = LIBERR_RECORD_RANGE;
      return 0;
    }
    lib->nextRecord++;
    e = GetRecordSlot(r, &rec);
    if (!e) {
      lib->nextRecord--;
      return 0;
    }
  }
  SetRecordLink(rec, 0);
  e->dirty = 1;
  lib->curRecord = r;
  lib->curOffset = 3;
  lib->headerDirty = true;
  return r;
}

uint32_t CKvDoc::StartRecordChain(KvLibrary* cb) {
  m_activeLibrary = cb;
  m_libError = 0;
  if (!cb) return Fail(LIBERR_OPEN), 0;
  uint32_t r = AllocRecord();
  if (r == 0) return 0;
  if (WriteLibraryHeader()) return 0;
  return r;
}

int CKvDoc::WriteRecordChain(KvLibrary* cb, uint32_t count, const void* bytes, int flush,
                             int follow) {
  m_activeLibrary = cb;
  m_libError = 0;
  if (!cb) return Fail(LIBERR_CHAIN_END), 1;
  auto done = [&]() -> int {
    if (cb->headerDirty && WriteLibraryHeader()) return 1;
    if (flush && FlushLibraryCache(0)) return 1;
    return 0;
  };
  if (count == 0) return flush && FlushLibraryCache(0) ? 1 : 0;
  if (cb->curRecord == 0) {
    m_libError = LIBERR_CHAIN_END;
    return 1;
  }
  auto* in = static_cast<const uint8_t*>(bytes);
  uint32_t left = count;
  bool following = follow != 0;
  for (;;) {
    uint8_t* rec = nullptr;
    KvCacheEntry* e = GetRecordSlot(cb->curRecord, &rec);
    if (!e) return 1;
    if (cb->curOffset < cb->recordSize && left > 0) {
      uint32_t n = std::min<uint32_t>(cb->recordSize - cb->curOffset, left);
      std::memcpy(rec + cb->curOffset, in, n);
      e->dirty = 1;
      in += n;
      left -= n;
      cb->curOffset = static_cast<uint16_t>(cb->curOffset + n);
    }
    if (left == 0) return done();
    uint32_t link = GetRecordLink(rec);
    if (following && link != 0) {
      cb->curRecord = link;
      cb->curOffset = 3;
      continue;
    }
    following = false;
    uint32_t full = cb->curRecord;
    uint32_t next = AllocRecord();  // leaves the new record as the chain position
    if (next == 0) return 1;
    // AllocRecord may have evicted the full record's block: locate it again.
    e = GetRecordSlot(full, &rec);
    if (!e) return 1;
    SetRecordLink(rec, next);
    e->dirty = 1;
    cb->curRecord = next;
    cb->curOffset = 3;
  }
}

int CKvDoc::WriteDirEntry(const KvDirEntry* node) {
  KvLibrary* lib = m_activeLibrary;
  size_t len = strnlen(node->name, sizeof node->name);
  // A longer name would make the whole directory unreadable; the u16 count must not wrap.
  if (len > KV_LIB_MAX_NAME) {
    m_libError = LIBERR_DIRECTORY;
    return 1;
  }
  if (m_dirCount == 0xFFFF) {
    m_libError = LIBERR_FULL;
    return 1;
  }
  std::vector<uint8_t> entry;
  entry.reserve(5 + len);
  plat::AppendU8(entry, static_cast<uint8_t>(len));
  plat::AppendU32LE(entry, node->firstRecord);
  entry.insert(entry.end(), node->name, node->name + len);
  if (WriteRecordChain(lib, static_cast<uint32_t>(entry.size()), entry.data(), 0, 0)) return 1;
  ++m_dirCount;
  return 0;
}

int CKvDoc::AddDirEntry(const KvDirEntry* node, int emptyName) {
  m_libError = 0;
  KvLibrary* lib = m_activeLibrary;
  if (!lib) {
    m_libError = LIBERR_DIRECTORY;
    return 1;
  }
  char name[KV_LIB_MAX_NAME + 1] = {};
  if (!emptyName) {
    size_t len = strnlen(node->name, sizeof node->name);
    if (len > KV_LIB_MAX_NAME) {
      m_libError = LIBERR_DIRECTORY;
      return 1;
    }
    std::memcpy(name, node->name, len);
  }
  if (FindDirEntry(name) == 0) {
    m_libError = LIBERR_NAME_IN_USE;
    return 1;
  }
  if (m_libError) return 1;
  // The scan left the position just after the last entry.
  if (WriteDirEntry(node)) return 1;
  std::vector<uint8_t> count;
  plat::AppendU16LE(count, m_dirCount);
  SeekRecordChain(lib, lib->dirRecord);
  return WriteRecordChain(lib, 2, count.data(), 1, 1);
}

int CKvDoc::AddReportEntry(KvLibrary* cb, const KvDirEntry* node) {
  if (!cb || !node) {
    m_libError = LIBERR_DIRECTORY;
    return 1;
  }
  m_activeLibrary = cb;
  return AddDirEntry(node, 0);
}
