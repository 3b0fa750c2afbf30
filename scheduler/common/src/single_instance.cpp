// The instance lock (an OFD lock on a file) and the raise socket beside it.
#include "scheduler/common/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sodium.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/roots.h"

namespace ktw::scheduler {
namespace {

constexpr mode_t kDirMode = 0700;
constexpr size_t kRootHashBytes = 8;
constexpr char kRaiseMessage[] = "raise\n";
// A first instance that has the lock but has not bound its socket yet is given this long.
constexpr int kConnectAttempts = 200;
constexpr auto kConnectPause = std::chrono::milliseconds(10);

std::string RootHash() {
  std::error_code ec;
  auto root = std::filesystem::weakly_canonical(platform::Root(), ec);
  if (ec) root = platform::Root();
  const std::string text = root.string();
  unsigned char hash[kRootHashBytes];
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(text.data()),
                     text.size(), nullptr, 0);
  char hex[kRootHashBytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
  return hex;
}

bool MakePrivateDir(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir.parent_path(), ec);
  if (::mkdir(dir.c_str(), kDirMode) != 0 && errno != EEXIST) return false;
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
    return false;
  return (st.st_mode & 07777) == kDirMode || ::chmod(dir.c_str(), kDirMode) == 0;
}

// A socket address for the path. Deep settings roots give paths longer than sun_path holds;
// those are reached through the folder's descriptor in /proc, which the kernel resolves.
struct SocketAddress {
  sockaddr_un addr{};
  int dirFd = -1;
  explicit SocketAddress(const std::filesystem::path& path) {
    addr.sun_family = AF_UNIX;
    std::string text = path.string();
    if (text.size() >= sizeof addr.sun_path) {
      dirFd = ::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      text = "/proc/self/fd/" + std::to_string(dirFd) + "/" + path.filename().string();
    }
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", text.c_str());
  }
  ~SocketAddress() {
    if (dirFd >= 0) ::close(dirFd);
  }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&addr); }
};

std::filesystem::path LockPath(std::string_view program) {
  return InstanceDir() / (std::string(program) + ".lock");
}
std::filesystem::path SocketPath(std::string_view program) {
  return InstanceDir() / (std::string(program) + ".sock");
}

}  // namespace

std::filesystem::path InstanceDir() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) return std::filesystem::path(runtime) / ("ktw-" + RootHash());
  return platform::Root() / "run";
}

std::unique_ptr<InstanceLock> InstanceLock::Acquire(std::string_view program, std::string* error) {
  if (sodium_init() < 0 || !MakePrivateDir(InstanceDir())) {
    if (error) *error = "cannot make the instance folder " + InstanceDir().string();
    return nullptr;
  }
  const auto lockPath = LockPath(program);
  const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    if (error) *error = "cannot open " + lockPath.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  // An open-file-description lock goes with the descriptor, so it ends with the process
  // however it ends, and a second open in the same process does not inherit it.
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
    if (error) error->clear();
    ::close(fd);
    return nullptr;
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) == 0) (void)!::write(fd, pid.data(), pid.size());

  // Only the lock's holder touches the socket, so a file left by a crashed instance can go.
  const auto socketPath = SocketPath(program);
  ::unlink(socketPath.c_str());
  const int listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  SocketAddress address(socketPath);
  if (listenFd < 0 || ::bind(listenFd, address.get(), sizeof address.addr) != 0 ||
      ::listen(listenFd, 8) != 0) {
    // Still the only instance; it just cannot be raised.
    if (listenFd >= 0) ::close(listenFd);
    return std::unique_ptr<InstanceLock>(new InstanceLock(fd, -1, socketPath));
  }
  return std::unique_ptr<InstanceLock>(new InstanceLock(fd, listenFd, socketPath));
}

InstanceLock::~InstanceLock() {
  if (listenFd_ >= 0) {
    ::close(listenFd_);
    ::unlink(socket_.c_str());
  }
  ::close(lockFd_);
}

int InstanceLock::TakeRequests() {
  if (listenFd_ < 0) return 0;
  int n = 0;
  while (true) {
    const int c = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) break;
    char buf[sizeof kRaiseMessage] = {};
    pollfd p{c, POLLIN, 0};
    if (::poll(&p, 1, 1000) == 1 && ::read(c, buf, sizeof buf - 1) > 0 &&
        std::strcmp(buf, kRaiseMessage) == 0)
      ++n;
    ::close(c);
  }
  return n;
}

bool InstanceLock::WaitForRequest(int timeoutMs) {
  if (listenFd_ < 0) return false;
  pollfd p{listenFd_, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) != 1) return false;
  return TakeRequests() > 0;
}

bool RequestRaise(std::string_view program) {
  const auto socketPath = SocketPath(program);
  for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    SocketAddress address(socketPath);
    if (::connect(fd, address.get(), sizeof address.addr) == 0) {
      const bool sent = ::send(fd, kRaiseMessage, sizeof kRaiseMessage - 1, MSG_NOSIGNAL) ==
                        static_cast<ssize_t>(sizeof kRaiseMessage - 1);
      ::close(fd);
      return sent;
    }
    ::close(fd);
    std::this_thread::sleep_for(kConnectPause);
  }
  return false;
}

}  // namespace ktw::scheduler
