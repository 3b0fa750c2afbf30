#include "platform/ipc.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <set>
#include <string>
#include <utility>

namespace ktw::platform {
namespace {

// Where the host keeps both kinds of object; semaphores carry a "sem." prefix there.
constexpr const char* kShmDir = "/dev/shm/";
constexpr std::size_t kMaxNameLength = 240;  // leaves room for "sem." within NAME_MAX

std::error_code LastError() { return {errno, std::generic_category()}; }

// True when the host file behind an existing object belongs to this user.
bool OwnedByMe(const std::string& hostFile) {
  struct stat st {};
  return ::lstat(hostFile.c_str(), &st) == 0 && st.st_uid == ::geteuid();
}

// The owner's hold on a run: a write lock on the whole shared block, on the creator's own open
// of it. The kernel drops it when that open goes, however the owner ends.
bool TryRunLock(int fd) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;
  int rc;
  do {
    rc = ::fcntl(fd, F_OFD_SETLK, &fl);
  } while (rc < 0 && errno == EINTR);
  return rc == 0;
}

// Links the complete object open on `fd` under `hostFile`; EEXIST when the name is taken.
bool LinkAs(int fd, const std::string& hostFile) {
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, hostFile.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// Creates the shared-memory file `hostFile` exclusively: made nameless (or under a temporary
// name), set to 0600 and `size` bytes and locked, and only then given its name, so that no
// other process ever sees it unlocked or half made. Returns the open descriptor, or -1 with
// errno set.
int CreateLockedObject(const std::string& hostFile, std::size_t size) {
  int fd = ::open(kShmDir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  std::string temp;
  if (fd < 0) {
    // No unnamed files here: a temporary name, removed again at once.
    std::string tmpl = std::string(kShmDir) + ".ktw-XXXXXX";
    fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    temp = tmpl;
  }
  auto fail = [&] {
    int err = errno;
    if (!temp.empty()) ::unlink(temp.c_str());
    ::close(fd);
    errno = err;
    return -1;
  };
  // The umask may have narrowed the mode; make it exactly owner read-write.
  if (::fchmod(fd, 0600) != 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0) return fail();
  if (!TryRunLock(fd)) return fail();
  bool linked = temp.empty() ? LinkAs(fd, hostFile) : ::link(temp.c_str(), hostFile.c_str()) == 0;
  if (!linked) return fail();
  if (!temp.empty()) ::unlink(temp.c_str());
  return fd;
}

timespec DeadlineAfter(int ms) {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  ts.tv_sec += ms / 1000;
  ts.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  if (ts.tv_nsec >= 1000000000L) {
    ts.tv_sec += 1;
    ts.tv_nsec -= 1000000000L;
  }
  return ts;
}

}  // namespace

std::string KernelObjectName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength) return {};
  for (char c : name)
    if (c == '/' || c == '\0') return {};
  if (name == "." || name == "..") return {};
  return "/" + std::string(name);
}

namespace {

// Unlinks the events of one run; counts what went.
int UnlinkEvents(std::span<const std::string_view> eventPrefixes, std::string_view suffix) {
  int removed = 0;
  for (std::string_view prefix : eventPrefixes) {
    std::string host = "/" + std::string(prefix) + std::string(suffix);
    if (::sem_unlink(host.c_str()) == 0) ++removed;
  }
  return removed;
}

// The run of `suffix` when its block is there: removed only when its lock can be taken (the
// owner is gone) and the name still holds the block that was locked.
int RemoveIfUnlocked(std::string_view mapPrefix, std::span<const std::string_view> eventPrefixes,
                     std::string_view suffix) {
  std::string file = std::string(kShmDir) + std::string(mapPrefix) + std::string(suffix);
  if (!OwnedByMe(file)) return 0;
  int fd = ::open(file.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return 0;
  int removed = 0;
  struct stat locked {
  }, named{};
  if (TryRunLock(fd) && ::fstat(fd, &locked) == 0 && ::lstat(file.c_str(), &named) == 0 &&
      locked.st_dev == named.st_dev && locked.st_ino == named.st_ino) {
    // While the lock is ours and the name holds this block, no run can own the suffix.
    removed += UnlinkEvents(eventPrefixes, suffix);
    if (::unlink(file.c_str()) == 0) ++removed;
  }
  ::close(fd);
  return removed;
}

// Events whose block is missing: a stand-in block, locked, claims the suffix while they go.
int RemoveOrphanEvents(std::string_view mapPrefix, std::span<const std::string_view> eventPrefixes,
                       std::string_view suffix) {
  std::string file = std::string(kShmDir) + std::string(mapPrefix) + std::string(suffix);
  int fd = CreateLockedObject(file, 0);
  if (fd < 0) return 0;  // a block is there after all: its run decides
  int removed = UnlinkEvents(eventPrefixes, suffix);
  ::unlink(file.c_str());
  ::close(fd);
  return removed;
}

}  // namespace

int RemoveStaleObjects(std::string_view mapPrefix,
                       std::span<const std::string_view> eventPrefixes) {
  if (mapPrefix.empty()) return 0;
  std::set<std::string> blocks, orphans;
  if (DIR* dir = ::opendir(kShmDir)) {
    while (dirent* e = ::readdir(dir)) {
      std::string_view entry = e->d_name;
      if (entry.starts_with("sem.")) {
        std::string_view name = entry.substr(4);
        for (std::string_view prefix : eventPrefixes) {
          if (name.size() > prefix.size() && name.starts_with(prefix) &&
              OwnedByMe(std::string(kShmDir) + std::string(entry))) {
            orphans.emplace(name.substr(prefix.size()));
            break;
          }
        }
      } else if (entry.size() > mapPrefix.size() && entry.starts_with(mapPrefix)) {
        blocks.emplace(entry.substr(mapPrefix.size()));
      }
    }
    ::closedir(dir);
  }
  int removed = 0;
  for (const std::string& suffix : blocks) {
    removed += RemoveIfUnlocked(mapPrefix, eventPrefixes, suffix);
    orphans.erase(suffix);
  }
  for (const std::string& suffix : orphans)
    removed += RemoveOrphanEvents(mapPrefix, eventPrefixes, suffix);
  return removed;
}

// ---------------------------------------------------------------------------------------------

std::optional<SharedMemory> SharedMemory::Create(std::string_view name, std::size_t size,
                                                 std::error_code& ec) {
  ec.clear();
  std::string host = KernelObjectName(name);
  if (host.empty() || size == 0) {
    ec = std::make_error_code(std::errc::invalid_argument);
    return std::nullopt;
  }
  int fd = CreateLockedObject(kShmDir + host.substr(1), size);
  if (fd < 0) {
    ec = LastError();
    return std::nullopt;
  }
  return SharedMemory(fd, nullptr, size, std::move(host), true);
}

std::optional<SharedMemory> SharedMemory::Open(std::string_view name, std::size_t size,
                                               std::error_code& ec) {
  ec.clear();
  std::string host = KernelObjectName(name);
  if (host.empty() || size == 0) {
    ec = std::make_error_code(std::errc::invalid_argument);
    return std::nullopt;
  }
  int fd = ::shm_open(host.c_str(), O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) {
    ec = LastError();
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ec = LastError();
    ::close(fd);
    return std::nullopt;
  }
  if (st.st_size < 0 || static_cast<std::size_t>(st.st_size) < size) {
    ec = std::make_error_code(std::errc::invalid_argument);
    ::close(fd);
    return std::nullopt;
  }
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    ec = LastError();
    ::close(fd);
    return std::nullopt;
  }
  return SharedMemory(fd, static_cast<std::uint8_t*>(p), size, std::move(host), false);
}

SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      hostName_(std::move(other.hostName_)),
      owner_(std::exchange(other.owner_, false)) {}

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
  if (this != &other) {
    Reset();
    fd_ = std::exchange(other.fd_, -1);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    hostName_ = std::move(other.hostName_);
    owner_ = std::exchange(other.owner_, false);
  }
  return *this;
}

SharedMemory::~SharedMemory() { Reset(); }

void SharedMemory::Reset() {
  if (data_) ::munmap(data_, size_);
  // The name goes before the descriptor: the run lock must outlast the name it guards.
  if (owner_) ::shm_unlink(hostName_.c_str());
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  data_ = nullptr;
  size_ = 0;
  owner_ = false;
}

bool SharedMemory::HasItsSize(std::error_code& ec) const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
    ec = fd_ < 0 ? std::make_error_code(std::errc::bad_file_descriptor) : LastError();
    return false;
  }
  if (st.st_size < 0 || static_cast<std::size_t>(st.st_size) != size_) {
    ec = std::make_error_code(std::errc::io_error);
    return false;
  }
  return true;
}

bool SharedMemory::ReadAt(std::size_t offset, std::span<std::uint8_t> out,
                          std::error_code& ec) const {
  ec.clear();
  if (offset > size_ || out.size() > size_ - offset) {
    ec = std::make_error_code(std::errc::invalid_argument);
    return false;
  }
  if (!HasItsSize(ec)) return false;
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t n =
        ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ec = LastError();
      return false;
    }
    if (n == 0) {  // shrunk since the size was looked at
      ec = std::make_error_code(std::errc::io_error);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool SharedMemory::WriteAt(std::size_t offset, std::span<const std::uint8_t> data,
                           std::error_code& ec) {
  ec.clear();
  if (offset > size_ || data.size() > size_ - offset) {
    ec = std::make_error_code(std::errc::invalid_argument);
    return false;
  }
  if (!HasItsSize(ec)) return false;
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n =
        ::pwrite(fd_, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ec = n < 0 ? LastError() : std::make_error_code(std::errc::io_error);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------

std::optional<NamedEvent> NamedEvent::Create(std::string_view name, std::error_code& ec) {
  ec.clear();
  std::string host = KernelObjectName(name);
  if (host.empty()) {
    ec = std::make_error_code(std::errc::invalid_argument);
    return std::nullopt;
  }
  sem_t* sem = ::sem_open(host.c_str(), O_CREAT | O_EXCL, 0600, 0);
  if (sem == SEM_FAILED) {
    ec = LastError();
    return std::nullopt;
  }
  // sem_open applies the umask, and a narrowed mode would lock the other side out. /dev/shm
  // is sticky, so the name still holds the semaphore made a moment ago.
  std::string file = std::string(kShmDir) + "sem." + host.substr(1);
  if (::chmod(file.c_str(), 0600) != 0) {
    ec = LastError();
    ::sem_close(sem);
    ::sem_unlink(host.c_str());
    return std::nullopt;
  }
  return NamedEvent(sem, std::move(host), true);
}

std::optional<NamedEvent> NamedEvent::Open(std::string_view name, std::error_code& ec) {
  ec.clear();
  std::string host = KernelObjectName(name);
  if (host.empty()) {
    ec = std::make_error_code(std::errc::invalid_argument);
    return std::nullopt;
  }
  sem_t* sem = ::sem_open(host.c_str(), 0);
  if (sem == SEM_FAILED) {
    ec = LastError();
    return std::nullopt;
  }
  return NamedEvent(sem, std::move(host), false);
}

NamedEvent::NamedEvent(NamedEvent&& other) noexcept
    : sem_(std::exchange(other.sem_, nullptr)),
      hostName_(std::move(other.hostName_)),
      owner_(std::exchange(other.owner_, false)) {}

NamedEvent& NamedEvent::operator=(NamedEvent&& other) noexcept {
  if (this != &other) {
    Reset();
    sem_ = std::exchange(other.sem_, nullptr);
    hostName_ = std::move(other.hostName_);
    owner_ = std::exchange(other.owner_, false);
  }
  return *this;
}

NamedEvent::~NamedEvent() { Reset(); }

void NamedEvent::Reset() {
  if (sem_) ::sem_close(sem_);
  if (owner_) ::sem_unlink(hostName_.c_str());
  sem_ = nullptr;
  owner_ = false;
}

bool NamedEvent::Set() {
  if (!sem_) return false;
  int value = 0;
  if (::sem_getvalue(sem_, &value) == 0 && value > 0) return true;  // already signalled
  return ::sem_post(sem_) == 0;
}

bool NamedEvent::Wait(int timeoutMs) {
  if (!sem_) return false;
  for (;;) {
    int rc;
    if (timeoutMs < 0) {
      rc = ::sem_wait(sem_);
    } else if (timeoutMs == 0) {
      rc = ::sem_trywait(sem_);
    } else {
      timespec deadline = DeadlineAfter(timeoutMs);
      // Monotonic, so a change of the wall clock neither stretches nor cuts a wait.
      rc = ::sem_clockwait(sem_, CLOCK_MONOTONIC, &deadline);
    }
    if (rc == 0) return true;
    if (errno != EINTR) return false;
  }
}

// ---------------------------------------------------------------------------------------------

WaitResult WaitForEventOrProcess(NamedEvent& event, int pidfd, const std::function<void()>& pump,
                                 int pumpIntervalMs, pid_t pid) {
  if (pumpIntervalMs <= 0) pumpIntervalMs = 20;
  for (;;) {
    // A semaphore cannot be polled together with a descriptor, so the wait is sliced: each
    // slice ends at once when the event comes, and the process end is looked at between slices.
    if (event.Wait(pumpIntervalMs)) return WaitResult::Event;
    if (errno != ETIMEDOUT && errno != EAGAIN && errno != EINTR) return WaitResult::Failed;
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      int rc = ::poll(&p, 1, 0);
      if (rc < 0 && errno != EINTR) return WaitResult::Failed;
      if (rc > 0) {
        if (p.revents & (POLLNVAL)) return WaitResult::Failed;
        // The event may have been set just before the end: it wins.
        return event.Wait(0) ? WaitResult::Event : WaitResult::ProcessEnded;
      }
    } else if (pid > 0) {
      // A child's end, seen without reaping it (its owner does that); a process that is not
      // our child is gone once its pid is.
      siginfo_t info{};
      bool ended = false;
      if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
        ended = info.si_pid != 0;
      } else if (errno == ECHILD) {
        ended = ::kill(pid, 0) != 0 && errno == ESRCH;
      } else if (errno != EINTR) {
        return WaitResult::Failed;
      }
      if (ended) return event.Wait(0) ? WaitResult::Event : WaitResult::ProcessEnded;
    }
    if (pump) pump();
  }
}

}  // namespace ktw::platform
