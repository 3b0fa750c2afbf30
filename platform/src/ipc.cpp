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
#include <climits>
#include <ctime>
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

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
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

bool NamesDeadProcess(std::string_view name, std::string_view prefix) {
  if (name.size() < prefix.size() + 8 || name.substr(0, prefix.size()) != prefix) return false;
  unsigned long pid = 0;
  for (char c : name.substr(prefix.size(), 8)) {
    int d = HexDigit(c);
    if (d < 0) return false;
    pid = pid * 16 + static_cast<unsigned long>(d);
  }
  if (pid == 0 || pid > static_cast<unsigned long>(INT_MAX)) return false;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

int RemoveStaleObjects(std::span<const std::string_view> prefixes) {
  DIR* dir = ::opendir(kShmDir);
  if (!dir) return 0;
  int removed = 0;
  while (dirent* e = ::readdir(dir)) {
    std::string_view entry = e->d_name;
    bool semaphore = entry.starts_with("sem.");
    std::string_view name = semaphore ? entry.substr(4) : entry;
    for (std::string_view prefix : prefixes) {
      if (!NamesDeadProcess(name, prefix)) continue;
      if (!OwnedByMe(std::string(kShmDir) + std::string(entry))) break;
      std::string host = "/" + std::string(name);
      int rc = semaphore ? ::sem_unlink(host.c_str()) : ::shm_unlink(host.c_str());
      if (rc == 0) ++removed;
      break;
    }
  }
  ::closedir(dir);
  return removed;
}

// ---------------------------------------------------------------------------------------------

std::optional<SharedMemory> SharedMemory::Create(std::string_view name, std::size_t size,
                                                 std::error_code& ec, bool replaceLeftover) {
  ec.clear();
  std::string host = KernelObjectName(name);
  if (host.empty() || size == 0) {
    ec = std::make_error_code(std::errc::invalid_argument);
    return std::nullopt;
  }
  int fd = ::shm_open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0 && errno == EEXIST && replaceLeftover && OwnedByMe(kShmDir + host.substr(1))) {
    ::shm_unlink(host.c_str());
    fd = ::shm_open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  }
  if (fd < 0) {
    ec = LastError();
    return std::nullopt;
  }
  // The umask may have narrowed the mode; make it exactly owner read-write.
  if (::fchmod(fd, 0600) != 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    ec = LastError();
    ::close(fd);
    ::shm_unlink(host.c_str());
    return std::nullopt;
  }
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  if (p == MAP_FAILED) {
    ec = LastError();
    ::shm_unlink(host.c_str());
    return std::nullopt;
  }
  return SharedMemory(static_cast<std::uint8_t*>(p), size, std::move(host), true);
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
  ::close(fd);
  if (p == MAP_FAILED) {
    ec = LastError();
    return std::nullopt;
  }
  return SharedMemory(static_cast<std::uint8_t*>(p), size, std::move(host), false);
}

SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      hostName_(std::move(other.hostName_)),
      owner_(std::exchange(other.owner_, false)) {}

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
  if (this != &other) {
    Reset();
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
  if (owner_) ::shm_unlink(hostName_.c_str());
  data_ = nullptr;
  size_ = 0;
  owner_ = false;
}

// ---------------------------------------------------------------------------------------------

std::optional<NamedEvent> NamedEvent::Create(std::string_view name, std::error_code& ec,
                                             bool replaceLeftover) {
  ec.clear();
  std::string host = KernelObjectName(name);
  if (host.empty()) {
    ec = std::make_error_code(std::errc::invalid_argument);
    return std::nullopt;
  }
  // sem_open applies the umask, which can only narrow 0600.
  sem_t* sem = ::sem_open(host.c_str(), O_CREAT | O_EXCL, 0600, 0);
  if (sem == SEM_FAILED && errno == EEXIST && replaceLeftover &&
      OwnedByMe(std::string(kShmDir) + "sem." + host.substr(1))) {
    ::sem_unlink(host.c_str());
    sem = ::sem_open(host.c_str(), O_CREAT | O_EXCL, 0600, 0);
  }
  if (sem == SEM_FAILED) {
    ec = LastError();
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
      // The child's end, seen without reaping it (its owner does that).
      siginfo_t info{};
      if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        if (errno != EINTR) return WaitResult::Failed;
      } else if (info.si_pid != 0) {
        return event.Wait(0) ? WaitResult::Event : WaitResult::ProcessEnded;
      }
    }
    if (pump) pump();
  }
}

}  // namespace ktw::platform
