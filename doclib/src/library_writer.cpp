// The report library writer: creating libraries, allocating records, writing record chains
// and adding directory entries. Nothing here renames, deletes or frees a report or a record.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <system_error>

#include "doclib/KvDoc.h"
#include "platform/bytes.h"
#include "platform/fsutil.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace plat = ktw::platform;

namespace {

constexpr int kTempNameAttempts = 16;

// ".<name>.<random>.new" beside the library to be made.
std::filesystem::path TempNameBeside(const std::filesystem::path& target) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(rng()));
  return target.parent_path() / ("." + target.filename().string() + "." + suffix + ".new");
}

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
  if (pathOut) plat::CopyToBuffer(path, pathOut, CKvDoc::kWorkPathSize);
  std::filesystem::path host = plat::HostPath(path);
  std::error_code ec;
  if (std::filesystem::exists(host, ec)) return Fail(LIBERR_OPEN), nullptr;
  auto* lib = new (std::nothrow) KvLibrary();
  if (!lib) return Fail(LIBERR_NO_MEMORY), nullptr;
  // The library is made under a name of its own in the same directory and takes its real name
  // only once its first blocks are written: a creation that is killed half-way leaves no file
  // of that name to refuse the next one.
  std::optional<plat::File> file;
  std::filesystem::path temp;
  for (int attempt = 0; attempt < kTempNameAttempts && !file; ++attempt) {
    temp = TempNameBeside(host);
    plat::FileError err = plat::FileError::None;
    file = plat::File::Open(temp, plat::FileAccess::ReadWrite, share, plat::FileCreate::CreateNew,
                            &err);
    if (!file && err != plat::FileError::AlreadyExists) break;
  }
  if (!file) {
    delete lib;
    return Fail(LIBERR_OPEN), nullptr;
  }
  lib->file = std::move(*file);
  lib->writable = true;
  lib->durable = m_durableLibraries;
  lib->ownerId = m_nextOwnerId++;
  try {
    m_openLibraries.push_back(lib);
  } catch (const std::bad_alloc&) {
    delete lib;
    std::filesystem::remove(temp, ec);
    return Fail(LIBERR_NO_MEMORY), nullptr;
  }
  m_activeLibrary = lib;
  InitLibraryHeader(libraryType, size);
  int32_t code = m_libError;
  if (!code && !m_fileCalls->publish(temp, host)) code = LIBERR_OPEN;  // made meanwhile
  if (!code && lib->durable && !plat::SyncDirectory(host.parent_path())) code = LIBERR_DISK_FULL;
  if (code) {
    CloseLibrary(lib);
    // The file under the temporary name is ours: a half-made library is not left behind.
    std::filesystem::remove(temp, ec);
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
  // One record per block: the directory record needs a block of its own. Both new blocks
  // reach the file with the header's commit, the directory block first.
  if (recordSize == KV_LIB_BLOCK_SIZE && (!GetLibraryBlock(0) || !GetLibraryBlock(1))) return 1;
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
  if (lib->freeHead != 0 && (lib->freeHead >= lib->nextRecord || lib->freeHead == lib->dirRecord ||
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
  MarkDirty(e);
  lib->curRecord = r;
  lib->curOffset = 3;
  lib->headerDirty = true;
  return r;
}

uint32_t CKvDoc::StartRecordChain(KvLibrary* cb) {
  m_activeLibrary = cb;
  m_libError = 0;
  if (!cb) return Fail(LIBERR_OPEN), 0;
  // The header that hands the record out is written by the commit that makes it used.
  return AllocRecord();
}

int CKvDoc::WriteRecordChain(KvLibrary* cb, uint32_t count, const void* bytes, int flush,
                             int follow) {
  m_activeLibrary = cb;
  m_libError = 0;
  if (!cb) return Fail(LIBERR_CHAIN_END), 1;
  // The header changed by allocations is written by the next commit (AddDirEntry, close),
  // after the blocks it counts.
  auto done = [&]() -> int { return flush && FlushLibraryCache(0) ? 1 : 0; };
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
      MarkDirty(e);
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
    MarkDirty(e);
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
  lib->appendingDirectory = true;
  int failed = WriteRecordChain(lib, static_cast<uint32_t>(entry.size()), entry.data(), 0, 0);
  lib->appendingDirectory = false;
  if (failed) return 1;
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
  std::string key = KvDirectoryNameKey(name, std::strlen(name));
  if (lib->dirMemo) {
    // Nothing but this writer changed the directory since the scan that made the memo.
    if (lib->dirMemo->names.count(key)) {
      m_libError = LIBERR_NAME_IN_USE;
      return 1;
    }
    m_dirCount = lib->dirMemo->count;
    lib->curRecord = lib->dirMemo->endRecord;
    lib->curOffset = lib->dirMemo->endOffset;
  } else {
    KvLibrary::DirectoryMemo memo;
    if (ScanDirectory(name, &memo.names) == 0) {
      m_libError = LIBERR_NAME_IN_USE;
      return 1;
    }
    if (m_libError) return 1;
    memo.count = m_dirCount;
    memo.endRecord = lib->curRecord;
    memo.endOffset = lib->curOffset;
    try {
      lib->dirMemo = std::move(memo);
    } catch (const std::bad_alloc&) {
      // Without a memo the next add scans again.
    }
  }
  // The scan left the position just after the last entry.
  uint32_t endRecord = 0;
  uint16_t endOffset = 0;
  bool written = WriteDirEntry(node) == 0;
  if (written) {
    endRecord = lib->curRecord;
    endOffset = lib->curOffset;
  }
  if (!written || CommitDirectoryCount(lib, m_dirCount)) {
    // The count in the file is the old one (or, after a failed count write, nothing more is
    // written): the entry is not there, also not for the next scan.
    if (written) --m_dirCount;
    lib->dirMemo.reset();
    return 1;
  }
  if (lib->dirMemo) {
    try {
      lib->dirMemo->names.insert(std::move(key));
      lib->dirMemo->count = m_dirCount;
      lib->dirMemo->endRecord = endRecord;
      lib->dirMemo->endOffset = endOffset;
    } catch (const std::bad_alloc&) {
      lib->dirMemo.reset();
    }
  }
  return 0;
}

int CKvDoc::CommitDirectoryCount(KvLibrary* lib, uint16_t count) {
  if (lib->writeStopped) return Fail(LIBERR_DISK_FULL), 1;
  const uint32_t countBlock = lib->dirRecord / lib->recsPerBlock;
  // 1. The report's records and the directory blocks that name the new entry.
  const uint32_t keep[] = {0, countBlock};
  if (WriteBackInOrder(lib, keep)) return 1;
  if (!SyncIfDurable(lib)) return Fail(LIBERR_DISK_FULL), 1;
  // 2. The header that hands those records out and counts their blocks, on its own when the
  //    count lies in another block.
  if (countBlock != 0 && lib->headerDirty && WriteHeaderBlock(lib)) return 1;
  // 3. The count, the one change that makes the entry visible (with the header when they
  //    share block 0).
  uint8_t* rec = nullptr;
  KvCacheEntry* e = GetRecordSlot(lib->dirRecord, &rec);
  if (!e) return 1;
  std::span<uint8_t> first(rec, lib->recordSize);
  if (!plat::WriteU16LE(first, kvlib::kLinkSize, count)) return Fail(LIBERR_DIRECTORY), 1;
  e->dirty = 1;
  if (countBlock == 0 && lib->headerDirty) return WriteHeaderBlock(lib) ? (StopWriting(lib), 1) : 0;
  if (WriteBackCacheEntry(e) || !FlushTail(lib) || !SyncIfDurable(lib)) {
    StopWriting(lib);
    return Fail(LIBERR_DISK_FULL), 1;
  }
  return 0;
}

int CKvDoc::AddReportEntry(KvLibrary* cb, const KvDirEntry* node) {
  if (!cb || !node) {
    m_libError = LIBERR_DIRECTORY;
    return 1;
  }
  m_activeLibrary = cb;
  return AddDirEntry(node, 0);
}
