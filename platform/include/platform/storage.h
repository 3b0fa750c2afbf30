// OLE compound files (structured storage): the container of a single report file and of any
// other streams and storages a tool keeps beside it.
//
// A CompoundFile is transacted: it is read whole when opened, changed in memory, and written
// only by Commit, which writes a complete new file beside the old one and renames it over it;
// Revert (or closing without Commit) drops the changes. The file is held open through the
// platform's files (files.h) with its share mode for as long as it is open, so two of the
// project's programs cannot change it at once. Results are the
// original platform's storage status numbers (StgStatus), so callers can map them to their
// messages unchanged.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ktw::platform {

// A storage status: 0 for success, else one of the STG_E_ numbers below.
using StgStatus = uint32_t;

inline constexpr StgStatus STG_OK = 0;
inline constexpr StgStatus STG_E_INVALIDFUNCTION = 0x80030001;
inline constexpr StgStatus STG_E_FILENOTFOUND = 0x80030002;
inline constexpr StgStatus STG_E_PATHNOTFOUND = 0x80030003;
inline constexpr StgStatus STG_E_TOOMANYOPENFILES = 0x80030004;
inline constexpr StgStatus STG_E_ACCESSDENIED = 0x80030005;
inline constexpr StgStatus STG_E_INSUFFICIENTMEMORY = 0x80030008;
inline constexpr StgStatus STG_E_INVALIDPOINTER = 0x80030009;
inline constexpr StgStatus STG_E_WRITEFAULT = 0x8003001D;
inline constexpr StgStatus STG_E_READFAULT = 0x8003001E;
inline constexpr StgStatus STG_E_SHAREVIOLATION = 0x80030020;
inline constexpr StgStatus STG_E_LOCKVIOLATION = 0x80030021;
inline constexpr StgStatus STG_E_FILEALREADYEXISTS = 0x80030050;
inline constexpr StgStatus STG_E_INVALIDPARAMETER = 0x80030057;
inline constexpr StgStatus STG_E_MEDIUMFULL = 0x80030070;
inline constexpr StgStatus STG_E_INVALIDHEADER = 0x800300FB;
inline constexpr StgStatus STG_E_INVALIDNAME = 0x800300FC;
inline constexpr StgStatus STG_E_INUSE = 0x80030100;
inline constexpr StgStatus STG_E_REVERTED = 0x80030102;
inline constexpr StgStatus STG_E_SHAREREQUIRED = 0x80030106;
inline constexpr StgStatus STG_E_NOTFILEBASEDSTORAGE = 0x80030107;
inline constexpr StgStatus STG_E_DOCFILECORRUPT = 0x80030109;

// Access to a file or an element.
enum class StgAccess { Read, ReadWrite };
// Who else may open the file meanwhile: nobody (Exclusive), readers only (DenyWrite), anyone.
enum class StgShare { Exclusive, DenyWrite, DenyNone };

// True when the file starts with the compound-file signature and is long enough to hold a
// header: the structured-storage test. False for a missing file, an empty path or any other
// file.
bool IsCompoundFile(const std::filesystem::path& path);

// One element of a storage as listed.
struct StgElement {
  std::string name;
  bool isStorage = false;
  uint64_t size = 0;  // bytes of a stream; 0 for a storage
};

namespace storage_detail {
struct FileState;
struct Node;
}  // namespace storage_detail

// An open stream: a byte sequence with a seek position. Writing past the end extends it.
// Reads and writes fail with STG_E_REVERTED once its file was reverted or closed.
class CompoundStream {
 public:
  enum class Origin { Begin, Current, End };
  ~CompoundStream();
  CompoundStream(const CompoundStream&) = delete;
  CompoundStream& operator=(const CompoundStream&) = delete;

  // Copies up to out.size() bytes from the position; *done gets the count (0 at the end).
  StgStatus Read(std::span<uint8_t> out, size_t* done);
  StgStatus Write(std::span<const uint8_t> data, size_t* done = nullptr);
  StgStatus Seek(int64_t offset, Origin origin, uint64_t* newPosition = nullptr);
  StgStatus SetSize(uint64_t size);
  uint64_t Size() const;
  uint64_t Position() const { return position_; }
  const std::string& Name() const;
  bool Writable() const { return writable_; }

 private:
  friend class CompoundStorage;
  CompoundStream(std::shared_ptr<storage_detail::FileState> file,
                 std::shared_ptr<storage_detail::Node> node, bool writable);
  StgStatus Check(bool forWrite) const;

  std::shared_ptr<storage_detail::FileState> file_;
  std::shared_ptr<storage_detail::Node> node_;
  uint64_t generation_;
  uint64_t position_ = 0;
  bool writable_;
};

// A storage (directory) of a compound file: the root or one nested below it. Element names
// are compared without regard to case, hold 1 to 31 characters and none of "\ / : !".
class CompoundStorage {
 public:
  ~CompoundStorage();
  CompoundStorage(const CompoundStorage&) = delete;
  CompoundStorage& operator=(const CompoundStorage&) = delete;

  std::vector<StgElement> List() const;
  bool Has(std::string_view name) const;

  // An existing stream; a stream may be open only once at a time (else STG_E_ACCESSDENIED).
  // ReadWrite needs a file opened for writing.
  std::unique_ptr<CompoundStream> OpenStream(std::string_view name, StgAccess access,
                                             StgStatus* status = nullptr);
  // A new, empty stream; an existing element of that name (stream or storage) is replaced.
  std::unique_ptr<CompoundStream> CreateStream(std::string_view name, StgStatus* status = nullptr);
  std::unique_ptr<CompoundStorage> OpenStorage(std::string_view name, StgStatus* status = nullptr);
  // A new, empty storage; an existing element of that name is replaced.
  std::unique_ptr<CompoundStorage> CreateStorage(std::string_view name,
                                                 StgStatus* status = nullptr);
  StgStatus DestroyElement(std::string_view name);

  // The 16-byte class id of this storage (zero when none was set).
  std::vector<uint8_t> ClassId() const;
  StgStatus SetClassId(std::span<const uint8_t, 16> clsid);

 private:
  friend class CompoundFile;
  CompoundStorage(std::shared_ptr<storage_detail::FileState> file,
                  std::shared_ptr<storage_detail::Node> node);
  StgStatus Check(bool forWrite) const;

  std::shared_ptr<storage_detail::FileState> file_;
  std::shared_ptr<storage_detail::Node> node_;
  uint64_t generation_;
};

// An open compound file (its root storage).
class CompoundFile {
 public:
  // Opens an existing file. A file that is not a compound file gives
  // STG_E_NOTFILEBASEDSTORAGE; one with the signature but a broken structure
  // STG_E_DOCFILECORRUPT; a lock held by another opener STG_E_SHAREVIOLATION.
  static std::unique_ptr<CompoundFile> Open(const std::filesystem::path& path, StgAccess access,
                                            StgShare share, StgStatus* status = nullptr);
  // Creates a new, empty compound file (written at once), open for reading and writing.
  // replace false refuses an existing file with STG_E_FILEALREADYEXISTS.
  static std::unique_ptr<CompoundFile> Create(const std::filesystem::path& path, bool replace,
                                              StgShare share, StgStatus* status = nullptr);
  ~CompoundFile();  // drops uncommitted changes and releases the lock
  CompoundFile(const CompoundFile&) = delete;
  CompoundFile& operator=(const CompoundFile&) = delete;

  CompoundStorage& Root() { return *root_; }
  const CompoundStorage& Root() const { return *root_; }

  // Writes every change to disk: a complete new file in the same directory, synced and renamed
  // over the old one; the lock moves with it. Nothing is written when nothing changed.
  StgStatus Commit();
  // Drops every change since the last commit; open streams and storages become reverted.
  StgStatus Revert();

  bool Writable() const;
  const std::filesystem::path& Path() const;

 private:
  explicit CompoundFile(std::shared_ptr<storage_detail::FileState> file);
  std::shared_ptr<storage_detail::FileState> file_;
  std::unique_ptr<CompoundStorage> root_;
};

// Serialises a tree without touching any file: the bytes of a compound file holding the
// given root-level streams (name, bytes), in that order. For tools and fixtures.
std::vector<uint8_t> BuildCompoundFileBytes(
    const std::vector<std::pair<std::string, std::vector<uint8_t>>>& streams);

}  // namespace ktw::platform
