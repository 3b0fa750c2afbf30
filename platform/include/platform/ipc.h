// Named kernel objects shared between two processes: a file mapping (POSIX shared memory) and
// auto-reset events (named POSIX semaphores), plus the wait on "event or process end" that a
// caller blocks in while keeping its windows painted.
//
// Names are the system's own texts ("K&VStart0000abcd01"); the host object is the same text after
// a leading "/". Objects are created exclusively with mode 0600. The creator unlinks the names
// when its owner object dies; a process that opened them keeps using them after that.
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

// True when `name` embeds, right after `prefix`, eight hexadecimal digits of a process id that
// no longer runs. Used to tell a stale object left by a dead process from one in use.
bool NamesDeadProcess(std::string_view name, std::string_view prefix);

// Removes the shared-memory objects and semaphores of this user whose names start with one of
// `prefixes` followed by the "%08x" process id of a process that has ended. Returns how many
// were removed. Objects of live processes and of other users are never touched.
int RemoveStaleObjects(std::span<const std::string_view> prefixes);

// A named file mapping of a fixed size, mapped read-write.
class SharedMemory {
 public:
  // Creates the object exclusively (mode 0600), zero-filled, and maps all of it. An existing
  // object of that name makes the call fail with EEXIST, unless replaceLeftover is set and it
  // belongs to this user: a caller whose names embed its own process id knows that such an
  // object was left by a dead process that had the same id, and has it removed first. The name
  // is unlinked on destruction.
  static std::optional<SharedMemory> Create(std::string_view name, std::size_t size,
                                            std::error_code& ec, bool replaceLeftover = false);
  // Opens an existing object and maps `size` bytes of it (checked against the object's size).
  static std::optional<SharedMemory> Open(std::string_view name, std::size_t size,
                                          std::error_code& ec);
  SharedMemory(SharedMemory&& other) noexcept;
  SharedMemory& operator=(SharedMemory&& other) noexcept;
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;
  ~SharedMemory();

  std::span<std::uint8_t> bytes() const { return {data_, size_}; }
  const std::string& name() const { return hostName_; }

 private:
  SharedMemory(std::uint8_t* data, std::size_t size, std::string hostName, bool owner)
      : data_(data), size_(size), hostName_(std::move(hostName)), owner_(owner) {}
  void Reset();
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
  // Same creation rules as SharedMemory::Create.
  static std::optional<NamedEvent> Create(std::string_view name, std::error_code& ec,
                                          bool replaceLeftover = false);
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
// none), the end of the child `pid` is looked at instead; with neither, only the event ends
// the wait.
WaitResult WaitForEventOrProcess(NamedEvent& event, int pidfd,
                                 const std::function<void()>& pump = {},
                                 int pumpIntervalMs = 20, pid_t pid = -1);

}  // namespace ktw::platform
