// The report document set: CKvDoc (open libraries with their block cache, regional settings,
// work buffer, default printer), CKvComposite (report-model state kept between calls) and
// CKvRepIO (state of reading one report's record stream). Built in an SQL flavour
// (KTW_DOCLIB_SQL, the runtime library) and an xBase flavour (KTW_DOCLIB_XBASE, the converters).
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "doclib/KvIntl.h"
#include "doclib/KvLibrary.h"
#include "platform/files.h"

#if !defined(KTW_DOCLIB_SQL) && !defined(KTW_DOCLIB_XBASE)
#error "link doclib_sql or doclib_xbase: one of KTW_DOCLIB_SQL / KTW_DOCLIB_XBASE must be set"
#endif

namespace ktw::platform {
class CompoundFile;
class CompoundStream;
}  // namespace ktw::platform

// Whoever owns a document set (in the runtime, a report or table handle). Opaque here: only the
// owner's layer defines it.
struct KvDocOwner;
class CKvComposite;
class CKvRepIO;
#if defined(KTW_DOCLIB_SQL)
// The data-source layer's connection state; created and deleted by that layer only.
struct KvDataSourceState;
#else
// The xBase index reader's state; created and deleted by that reader only.
struct KvIndexState;
// The database-container lists; created and deleted by the container reader only.
struct KvDbcState;
#endif

class CKvDoc {
 public:
  // Size and field offsets of the runtime's work buffer.
  static constexpr size_t kWorkBufferSize = 1826;
  static constexpr size_t kWorkLibraryPath = 0;   // up to 260 characters
  static constexpr size_t kWorkReportPath = 261;  // up to 260 characters
  static constexpr size_t kWorkTitle = 522;       // up to 259 characters
  static constexpr size_t kWorkPathSize = 261;
  static constexpr size_t kWorkTitleSize = 260;

  CKvDoc();
  ~CKvDoc();  // deletes m_tempFileName when set; deletes neither companion nor the buffer
  CKvDoc(const CKvDoc&) = delete;
  CKvDoc& operator=(const CKvDoc&) = delete;

  static const char* ClassName() { return "CKvDoc"; }

  // ---- owners and companions (set by the document-set creator) ----
  KvDocOwner* m_owner = nullptr;
  std::string m_tempFileName;  // deleted (host path via the path mapper) at destruction
  CKvComposite* m_composite = nullptr;
  CKvRepIO* m_repIO = nullptr;

  // ---- library state ----
  int32_t m_libError = 0;
  KvLibrary* m_curLibrary = nullptr;     // library whose chains the record reader reads
  KvLibrary* m_activeLibrary = nullptr;  // library the current operation works on
  std::vector<KvCacheEntry> m_cache;     // empty until the first library is opened
  KvCacheEntry m_cacheSpare;
  uint32_t m_cacheCounter = 0;
  char m_defaultExt[4] = {};
  char m_libErrorText[81] = {};
  // The report picked in a library (by the picker or a look-up): its first record and name.
  uint32_t m_reportFirstRecord = 0;
  char m_reportName[KV_LIB_MAX_NAME + 1] = {};
  // Directory scan state of the last look-up or listing.
  uint16_t m_dirCount = 0;
  uint32_t m_dirEntryRecord = 0;
  uint16_t m_dirEntryOffset = 0;
  uint8_t m_dirNameLen = 0;
  uint32_t m_dirFirstRecord = 0;
  uint32_t m_dirDeleted = 0;
  // The calls made on library files (tests put in their own to inject faults).
  const KvFileCalls* m_fileCalls = &KvDefaultFileCalls();
  // Libraries created or opened from now on sync each step of a commit (KvLibrary::durable).
  bool m_durableLibraries = false;

  // ---- regional settings and printer ----
  CKvIntlSettings m_intl;
  char m_printerDriver[81] = {};
  char m_printerPort[81] = {};
  char m_printerDevice[81] = {};

  // ---- work buffer (runtime only; allocated by the creator, kWorkBufferSize bytes) ----
  uint8_t* m_workBuffer = nullptr;
  char* WorkLibraryPath() { return WorkField(kWorkLibraryPath); }
  char* WorkReportPath() { return WorkField(kWorkReportPath); }
  char* WorkTitle() { return WorkField(kWorkTitle); }

#if defined(KTW_DOCLIB_XBASE)
  KvDbcState* m_dbcState = nullptr;
#endif

  // ---- heap (no document state used; null on failure, never throw) ----
  // A zero-filled block; flags have the shape of global-memory flags and are ignored.
  static void* MemAlloc(uint32_t flags, size_t size);
  // The block resized, growth zero-filled; null (block untouched) on failure.
  static void* MemReAlloc(void* block, size_t size);
  static void MemFree(void* block);

  // ---- document services ----
  // The display title of a file copied into the work buffer's title field; null when the
  // path is null or empty or there is no work buffer.
  char* GetDocFileTitle(const char* path);
  // Copies the default printer's driver, port and device names; 0 when there is none
  // (clearing the device name when clearWhenNone).
  int LoadDefaultPrinter(int clearWhenNone);

  // ---- library reader ----
  // Opens an existing library; a name without extension gets "." and the default extension.
  KvLibrary* OpenLibrary(const char* name, ktw::platform::FileShare share,
                         ktw::platform::FileAccess access, uint16_t* libraryType);
  // The runtime library's open: deny-write, RP6 (or RP3 when read-only) only. Returns 1 or 0.
  // The name buffer is emptied only when the file itself could not be opened.
  int OpenReportLibrary(char* nameBuf, KvLibrary** controlBlock, int writeFlag, uint32_t* oemFlag);
  // Writes back and forgets the library's blocks (and header), closes it and frees the block.
  // 0, or 1 when something could not be written (the library is closed all the same).
  int CloseLibrary(KvLibrary* cb);
  void SeekRecordChain(KvLibrary* cb, uint32_t record);
  int ReadRecordChain(KvLibrary* cb, uint32_t count, void* buffer);
  KvCacheEntry* GetRecordSlot(uint32_t record, uint8_t** address);
  KvCacheEntry* GetLibraryBlock(uint32_t block);
  static uint32_t GetRecordLink(const uint8_t* record);
  static void SetRecordLink(uint8_t* record, uint32_t n);
  // 0 writes back the active library's dirty blocks, 1 also forgets them, 2 writes back all.
  // Returns 1 (code 261) when a write failed.
  int FlushLibraryCache(int mode);
  int WriteBackCacheEntry(KvCacheEntry* entry);
  int AllocLibraryCache(int entries);
  void FreeLibraryCache();
  void ResetLibraryCache();
  int WriteLibraryHeader();
  // Looks the name (in the buffer, at least 81 bytes) up in the active library's directory;
  // 0 when found (the stored spelling is copied back), 1 when not found or on failure.
  int FindDirEntry(char* name);
  KvDirEntry* FindReport(KvLibrary* cb, const char* name);  // caller MemFree's the result
  KvReportListEntry* ListReports(KvLibrary* cb);
  static void FreeReportList(KvReportListEntry* list);
  const char* GetLibraryErrorText();
  void SetDefaultLibraryExt(const char* ext);

  // ---- library writer ----
  KvLibrary* CreateLibrary(const char* path, ktw::platform::FileShare share, char* pathOut,
                           uint16_t libraryType, uint16_t sizeHint);
  int InitLibraryHeader(uint16_t libraryType, uint16_t recordSize);
  uint32_t AllocRecord();
  uint32_t StartRecordChain(KvLibrary* cb);
  int WriteRecordChain(KvLibrary* cb, uint32_t count, const void* bytes, int flush, int follow);
  int WriteDirEntry(const KvDirEntry* node);
  int AddDirEntry(const KvDirEntry* node, int emptyName);
  int AddReportEntry(KvLibrary* cb, const KvDirEntry* node);

  // Libraries opened or created through this document and not closed yet.
  const std::vector<KvLibrary*>& OpenLibraries() const { return m_openLibraries; }

 private:
  char* WorkField(size_t offset) {
    return m_workBuffer ? reinterpret_cast<char*>(m_workBuffer + offset) : nullptr;
  }
  KvLibrary* LibraryByOwner(uint32_t owner) const;
  bool ReadBlockFromFile(KvLibrary* lib, uint32_t block, uint8_t* out);
  void RenumberStamps();
  // data holds count blocks and then `zeros` blocks of zeros, written with them to grow the
  // file ahead; only the count blocks are the file's blocks.
  bool WriteFileBlocks(KvLibrary* lib, uint32_t first, const uint8_t* data, uint32_t count,
                       uint32_t zeros = 0);
  bool FlushTail(KvLibrary* lib);
  bool SyncIfDurable(KvLibrary* lib);
  void MarkDirty(KvCacheEntry* e);
  // Writes back the library's dirty blocks, records before directory blocks, leaving out
  // `keep` (KV_CACHE_FREE for none); then the write-behind run. 1 on failure (code 261).
  int WriteBackInOrder(KvLibrary* lib, std::span<const uint32_t> keep);
  // Puts the header fields into block 0's image and writes it (no ordering of its own).
  int WriteHeaderBlock(KvLibrary* lib);
  int CommitHeader(KvLibrary* lib);
  void StopWriting(KvLibrary* lib);
  // FindDirEntry's walk; with `names`, the lower-cased names of the live entries are collected.
  int ScanDirectory(char* name, std::unordered_set<std::string>* names);
  int CommitDirectoryCount(KvLibrary* lib, uint16_t count);
  KvCacheEntry* Fail(int32_t code) {
    m_libError = code;
    return nullptr;
  }

  std::vector<KvLibrary*> m_openLibraries;
  uint32_t m_nextOwnerId = 1;
};

class CKvComposite {
 public:
  explicit CKvComposite(CKvDoc* doc) : m_doc(doc) {}
  ~CKvComposite() = default;  // owns none of the layer states below
  CKvComposite(const CKvComposite&) = delete;
  CKvComposite& operator=(const CKvComposite&) = delete;
  static const char* ClassName() { return "CKvComposite"; }

  CKvDoc* m_doc;
#if defined(KTW_DOCLIB_SQL)
  KvDataSourceState* m_dataSource = nullptr;  // the data-source layer's; never deleted here
#else
  KvIndexState* m_indexState = nullptr;  // the index reader's; never deleted here
#endif
};

class CKvRepIO {
 public:
  explicit CKvRepIO(CKvDoc* doc) : m_doc(doc) {}
  ~CKvRepIO() = default;  // the opener closes the storage and stream (CloseReportFile)
  CKvRepIO(const CKvRepIO&) = delete;
  CKvRepIO& operator=(const CKvRepIO&) = delete;
  static const char* ClassName() { return "CKvRepIO"; }

  CKvDoc* m_doc;
  // The open report compound file and its "Contents" stream; null while the report is a
  // library entry (a non-null storage selects stream reading).
  ktw::platform::CompoundFile* m_storage = nullptr;
  ktw::platform::CompoundStream* m_stream = nullptr;
  uint32_t m_oemText = 0;      // 1 when the report's texts are in the OEM character set
  uint32_t m_writerMajor = 0;  // writer version from the header record
  uint32_t m_writerMinor = 0;

  // Record reading of the report list (defined with the record framing): the next record into
  // a framing buffer (header + up to 700 data bytes), returning its type or 0xFFFF.
  uint16_t ReadListRecord(uint8_t* buffer, uint16_t* length);
  // Fills each entry's header information and description; 0, or 1 with the library error.
  int FillReportListInfo(KvReportListEntry* list);
};
