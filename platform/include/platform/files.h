// Files opened the way the system's programs open them: share modes become advisory locks held
// between the project's own programs (a conflict is a sharing violation), and a file without a
// write bit refuses a read-write open even for root.
//
// Share modes follow the original rules: an open fails when an open already there denies the
// access it asks for, or when it denies an access an open already there has; this holds between
// processes and between two opens in one process. The marks are open-file-description locks on
// bytes far beyond any data (they do not touch what flock() or other fcntl() locks do), so only
// programs that open through File see them. Only regular files (and character devices) open:
// a directory, FIFO or socket is AccessDenied.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>

namespace ktw::platform {

enum class FileAccess { Read, ReadWrite };
enum class FileShare { DenyNone, DenyWrite, DenyRead, Exclusive };
enum class FileCreate { OpenExisting, CreateAlways, CreateNew, OpenAlways };

// Reasons an open fails, as the original's file class reports them.
enum class FileError {
  None,
  NotFound,
  AccessDenied,
  SharingViolation,
  AlreadyExists,
  DiskFull,
  BadPath,
  Generic
};

// True when the file exists and has no write permission bit at all (the read-only attribute).
bool IsReadOnlyFile(const std::filesystem::path& path);

class File {
 public:
  static std::optional<File> Open(const std::filesystem::path& path, FileAccess access,
                                  FileShare share, FileCreate create, FileError* error);
  File(File&&) noexcept;
  File& operator=(File&&) noexcept;
  ~File();  // closes, releasing the lock

  // Exactly like read(2)/write(2) at the current position, retrying EINTR; -1 on error (also
  // for a write through a file opened for reading).
  int64_t Read(std::span<uint8_t> out);
  int64_t Write(std::span<const uint8_t> data);
  // Reads/writes at an offset without moving the position; all-or-nothing is the caller's check.
  int64_t ReadAt(uint64_t offset, std::span<uint8_t> out);
  int64_t WriteAt(uint64_t offset, std::span<const uint8_t> data);
  bool Seek(uint64_t offset);
  std::optional<uint64_t> Size() const;
  bool Truncate(uint64_t size);
  bool Sync();
  int fd() const { return fd_; }

 private:
  File(int fd, bool writable) : fd_(fd), writable_(writable) {}
  int fd_ = -1;
  bool writable_ = false;
};

}  // namespace ktw::platform
