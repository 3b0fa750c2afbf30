// One instance per program and settings root: a lock file held for the program's life, and
// beside it a Unix-domain socket on which a second instance asks the first to come forward.
// The lock folder is $XDG_RUNTIME_DIR/ktw-<hash of the settings root>/, or Root()/run/ when
// XDG_RUNTIME_DIR is unset (both 0700).
#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ktw::scheduler {

std::filesystem::path InstanceDir();

class InstanceLock {
 public:
  // The lock of `program`, when no other process holds it; nullopt otherwise or when the
  // folder cannot be made (*error then says which).
  static std::unique_ptr<InstanceLock> Acquire(std::string_view program, std::string* error);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Raise requests that have arrived, without waiting (0 when none).
  int TakeRequests();
  // Waits up to timeoutMs for one request; true when one came.
  bool WaitForRequest(int timeoutMs);

 private:
  InstanceLock(int lockFd, int listenFd, std::filesystem::path socket)
      : lockFd_(lockFd), listenFd_(listenFd), socket_(std::move(socket)) {}
  int lockFd_;
  int listenFd_;
  std::filesystem::path socket_;
};

// Asks the instance holding the lock of `program` to come forward. It may still be starting,
// so a refused connection is tried again for a short while. False when nobody answered.
bool RequestRaise(std::string_view program);

}  // namespace ktw::scheduler
