// Named kernel objects shared between two processes: a file mapping (POSIX shared memory) and
// auto-reset events (named POSIX semaphores), plus the wait on "event or process end" that a
// caller blocks in while keeping its windows painted.
//
// Names are the system's own texts ("K&VStart0000abcd01"); the host object is the same text after
// a leading "/". Objects are created exclusively with mode 0600. The creator unlinks the names
// when its owner object dies; a process that opened them keeps using them after that. A run's
// events go before its shared block (create the block first, destroy it last), which is what
// lets RemoveStaleObjects judge events by their block.
#pragma once
#include <sys/types.h>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include <semaphore.h>

namespace ktw::platform {

// The host name of a kernel object: "/" + name. Empty when the name cannot be one (empty, holds
// a "/" or a NUL, or is longer than the host allows).
std::string KernelObjectName(std::string_view name);

// Removes what runs of this user left behind when their owner ended without cleaning up. A
// run is a shared block named mapPrefix + suffix and the events eventPrefixes[i] + suffix; its
// creator holds a lock on the block for as long as it owns the run (SharedMemory::Create), so
// an unlocked block proves its owner gone, whatever its process id says (another PID namespace
// sharing /dev/shm may have a live process of that id). Events with no block are removed under
// a locked stand-in block of that name, so no new run can take the suffix meanwhile. Objects
// of live runs, and of other users, are never touched. Returns how many objects were removed.
int RemoveStaleObjects(std::string_view mapPrefix, std::span<const std::string_view> eventPrefixes);

// A named file mapping of a fixed size, mapped read-write.
class SharedMemory {
 public:
  // Creates the object exclusively (an existing name, of whatever age, is never taken over:
  // EEXIST), mode 0600 whatever the umask, zero-filled, and holds its run lock (see
  // RemoveStaleObjects) until it goes. The name appears only once the object is complete. The
  // creator does not map it: it reads and writes through ReadAt and WriteAt, so that a peer that
  // shrinks the object cannot make it fault. The name is unlinked on destruction.
  static std::optional<SharedMemory> Create(std::string_view name, std::size_t size,
                                            std::error_code& ec);
  // Opens an existing object and maps `size` bytes of it (checked against the object's size).
  static std::optional<SharedMemory> Open(std::string_view name, std::size_t size,
                                          std::error_code& ec);
  SharedMemory(SharedMemory&& other) noexcept;
  SharedMemory& operator=(SharedMemory&& other) noexcept;
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;
  ~SharedMemory();

  std::size_t size() const { return size_; }
  // The mapped bytes of an opened object; empty for a creator.
  std::span<std::uint8_t> bytes() const { return {data_, data_ ? size_ : 0}; }
  // Copies out / in through the descriptor. False (EINVAL for a range outside size(), EIO when
  // the object no longer holds exactly size() bytes) rather than a fault.
  bool ReadAt(std::size_t offset, std::span<std::uint8_t> out, std::error_code& ec) const;
  bool WriteAt(std::size_t offset, std::span<const std::uint8_t> data, std::error_code& ec);
  const std::string& name() const { return hostName_; }

 private:
  SharedMemory(int fd, std::uint8_t* data, std::size_t size, std::string hostName, bool owner)
      : fd_(fd), data_(data), size_(size), hostName_(std::move(hostName)), owner_(owner) {}
  bool HasItsSize(std::error_code& ec) const;
  void Reset();
  int fd_ = -1;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::string hostName_;
  bool owner_ = false;
};

// A named auto-reset event, initially not signalled: Set() signals it, a successful wait resets
// it. Stands on a named semaphore used as a binary event; Set() on a signalled event leaves it
// signalled once (each event has one setting side in the conversations that use it).
class NamedEvent {
 public:
  // Created exclusively (EEXIST for an existing name), mode 0600 whatever the umask.
  static std::optional<NamedEvent> Create(std::string_view name, std::error_code& ec);
  static std::optional<NamedEvent> Open(std::string_view name, std::error_code& ec);
  NamedEvent(NamedEvent&& other) noexcept;
  NamedEvent& operator=(NamedEvent&& other) noexcept;
  NamedEvent(const NamedEvent&) = delete;
  NamedEvent& operator=(const NamedEvent&) = delete;
  ~NamedEvent();

  bool Set();
  // Waits up to timeoutMs (-1: forever, 0: just test). True when the event was signalled (and
  // is now reset).
  bool Wait(int timeoutMs);
  const std::string& name() const { return hostName_; }

 private:
  NamedEvent(sem_t* sem, std::string hostName, bool owner)
      : sem_(sem), hostName_(std::move(hostName)), owner_(owner) {}
  void Reset();
  sem_t* sem_ = nullptr;
  std::string hostName_;
  bool owner_ = false;
};

enum class WaitResult { Event, ProcessEnded, Failed };

// Waits until `event` is signalled or the process behind `pidfd` ends, with no time limit.
// When both have happened the event wins, so a last message sent just before the end is never
// lost. `pump` (when given) is called about every pumpIntervalMs while waiting, in place of the
// paint messages a waiting caller keeps dispatching. Without a pidfd (-1: a kernel that has
// none), the end of the process `pid` is looked at instead (a child of ours is not reaped); with
// neither, only the event ends the wait.
WaitResult WaitForEventOrProcess(NamedEvent& event, int pidfd,
                                 const std::function<void()>& pump = {}, int pumpIntervalMs = 20,
                                 pid_t pid = -1);

}  // namespace ktw::platform
