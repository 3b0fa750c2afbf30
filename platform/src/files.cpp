#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace ktw::platform {
namespace fs = std::filesystem;

namespace {

// Share-mode marks: one byte each, far past any data a file of ours holds.
constexpr off_t kMarkBase = static_cast<off_t>(0x7fffffff00000000LL);
enum Mark : off_t { kHasRead = 0, kHasWrite = 1, kDeniesRead = 2, kDeniesWrite = 3 };

bool PlaceMark(int fd, off_t mark) {
  struct flock fl {};
  fl.l_type = F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kMarkBase + mark;
  fl.l_len = 1;
  int rc;
  do rc = fcntl(fd, F_OFD_SETLK, &fl);
  while (rc != 0 && errno == EINTR);
  return rc == 0;
}

// True when an open other than this one (in any process) holds the mark.
bool OtherHolds(int fd, off_t mark) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kMarkBase + mark;
  fl.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return true;  // cannot tell: treat as a conflict
  return fl.l_type != F_UNLCK;
}

FileError FromErrno(int err, const fs::path& path) {
  switch (err) {
    case ENOENT: {
      // A missing directory on the way is a bad path; a missing file in a directory that is
      // there is "not found".
      std::error_code ec;
      fs::path dir = path.parent_path();
      if (!dir.empty() && !fs::is_directory(dir, ec)) return FileError::BadPath;
      return FileError::NotFound;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return FileError::BadPath;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case ENXIO:  // a socket, or a device with nothing behind it
      return FileError::AccessDenied;
    case EEXIST:
      return FileError::AlreadyExists;
    case ENOSPC:
    case EDQUOT:
      return FileError::DiskFull;
    default:
      return FileError::Generic;
  }
}

}  // namespace

bool IsReadOnlyFile(const fs::path& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
}

std::optional<File> File::Open(const fs::path& path, FileAccess access, FileShare share,
                               FileCreate create, FileError* error) {
  FileError dummy;
  FileError& err = error ? *error : dummy;
  err = FileError::None;
  const bool writable = access == FileAccess::ReadWrite;
  // Truncation needs a descriptor open for writing even when the caller only reads.
  int flags =
      O_CLOEXEC | O_NONBLOCK | (writable || create == FileCreate::CreateAlways ? O_RDWR : O_RDONLY);
  if (path.empty()) {
    err = FileError::BadPath;
    return std::nullopt;
  }
  int fd = -1;
  bool created = false;
  switch (create) {
    case FileCreate::OpenExisting:
      fd = open(path.c_str(), flags);
      break;
    case FileCreate::CreateNew:
      fd = open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
      created = fd >= 0;
      break;
    case FileCreate::CreateAlways:
    case FileCreate::OpenAlways:
      // Open first and create only when missing, so that the read-only check below is made
      // on a file that was there and never on the one just created.
      for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
        fd = open(path.c_str(), flags);
        if (fd >= 0 || errno != ENOENT) break;
        fd = open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
        created = fd >= 0;
        if (fd < 0 && errno != EEXIST) break;
      }
      break;
  }
  if (fd < 0) {
    err = FromErrno(errno, path);
    return std::nullopt;
  }
  File file(fd, writable);  // closes on every failure below
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    err = FileError::Generic;
    return std::nullopt;
  }
  // A FIFO or socket would block or make no sense as a file; a directory is not a file.
  if (!S_ISREG(st.st_mode) && !S_ISCHR(st.st_mode)) {
    err = FileError::AccessDenied;
    return std::nullopt;
  }
  // The read-only attribute holds even for root, whom the kernel would let write.
  if (!created && (flags & O_RDWR) && (st.st_mode & 0222) == 0) {
    err = FileError::AccessDenied;
    return std::nullopt;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);

  // Marks first, checks second: of two opens racing each other at least one sees the other,
  // so two conflicting opens never both succeed.
  const bool deniesRead = share == FileShare::DenyRead || share == FileShare::Exclusive;
  const bool deniesWrite = share == FileShare::DenyWrite || share == FileShare::Exclusive;
  std::vector<off_t> marks{kHasRead};
  if (writable) marks.push_back(kHasWrite);
  if (deniesRead) marks.push_back(kDeniesRead);
  if (deniesWrite) marks.push_back(kDeniesWrite);
  for (off_t m : marks) {
    if (!PlaceMark(fd, m)) {
      err = FileError::Generic;
      return std::nullopt;
    }
  }
  bool conflict = OtherHolds(fd, kDeniesRead) ||  // every open reads
                  (writable && OtherHolds(fd, kDeniesWrite)) ||
                  (deniesRead && OtherHolds(fd, kHasRead)) ||
                  (deniesWrite && OtherHolds(fd, kHasWrite));
  if (conflict) {
    err = FileError::SharingViolation;
    return std::nullopt;
  }
  if (create == FileCreate::CreateAlways && !created && ftruncate(fd, 0) != 0) {
    err = FromErrno(errno, path);
    return std::nullopt;
  }
  return std::optional<File>(std::move(file));
}

File::File(File&& o) noexcept : fd_(o.fd_), writable_(o.writable_) { o.fd_ = -1; }

File& File::operator=(File&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) close(fd_);
    fd_ = o.fd_;
    writable_ = o.writable_;
    o.fd_ = -1;
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) close(fd_);
}

int64_t File::Read(std::span<uint8_t> out) {
  ssize_t n;
  do n = read(fd_, out.data(), out.size());
  while (n < 0 && errno == EINTR);
  return n;
}

int64_t File::Write(std::span<const uint8_t> data) {
  if (!writable_) {
    errno = EBADF;
    return -1;
  }
  ssize_t n;
  do n = write(fd_, data.data(), data.size());
  while (n < 0 && errno == EINTR);
  return n;
}

int64_t File::ReadAt(uint64_t offset, std::span<uint8_t> out) {
  if (offset > static_cast<uint64_t>(INT64_MAX)) {
    errno = EINVAL;
    return -1;
  }
  ssize_t n;
  do n = pread(fd_, out.data(), out.size(), static_cast<off_t>(offset));
  while (n < 0 && errno == EINTR);
  return n;
}

int64_t File::WriteAt(uint64_t offset, std::span<const uint8_t> data) {
  if (!writable_) {
    errno = EBADF;
    return -1;
  }
  // Data never reaches the share-mode marks.
  if (offset >= static_cast<uint64_t>(kMarkBase) ||
      data.size() > static_cast<uint64_t>(kMarkBase) - offset) {
    errno = EFBIG;
    return -1;
  }
  ssize_t n;
  do n = pwrite(fd_, data.data(), data.size(), static_cast<off_t>(offset));
  while (n < 0 && errno == EINTR);
  return n;
}

bool File::Seek(uint64_t offset) {
  if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
  return lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

std::optional<uint64_t> File::Size() const {
  struct stat st {};
  if (fstat(fd_, &st) != 0) return std::nullopt;
  return static_cast<uint64_t>(st.st_size);
}

bool File::Truncate(uint64_t size) {
  if (!writable_ || size > static_cast<uint64_t>(INT64_MAX)) return false;
  return ftruncate(fd_, static_cast<off_t>(size)) == 0;
}

bool File::Sync() { return fsync(fd_) == 0; }

}  // namespace ktw::platform
