// The one clock everything reads the date and time from, replaceable in tests.
#pragma once
#include <chrono>
#include <cstdint>

namespace ktw::platform {

struct LocalTime {
  int year, month, day;  // 1-based month and day
  int hour, minute, second, millisecond;
  int weekday;  // 0 = Sunday
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::system_clock::time_point Now() const = 0;
  // Local time of Now() in the host's time zone.
  LocalTime NowLocal() const;
  // Milliseconds since an arbitrary start, never going back (for timeouts and ticks).
  virtual uint64_t TickMs() const = 0;
  // Waits until TickMs() has moved on by ms: the one way a loop waits for a timer, so that a
  // test's clock makes the wait instant.
  virtual void Sleep(uint64_t ms);
};

Clock& CurrentClock();
// Replaces the clock (nullptr restores the system clock). Not thread-safe, like the system.
void SetClock(Clock* clock);

// A clock that stands still until moved: for tests.
class ManualClock : public Clock {
 public:
  explicit ManualClock(std::chrono::system_clock::time_point start) : now_(start) {}
  std::chrono::system_clock::time_point Now() const override { return now_; }
  uint64_t TickMs() const override { return tick_; }
  void Advance(std::chrono::milliseconds d) {
    now_ += d;
    tick_ += static_cast<uint64_t>(d.count());
  }
  void Set(std::chrono::system_clock::time_point t) { now_ = t; }
  // Waiting moves the clock on.
  void Sleep(uint64_t ms) override { Advance(std::chrono::milliseconds(ms)); }

 private:
  std::chrono::system_clock::time_point now_;
  uint64_t tick_ = 0;
};

}  // namespace ktw::platform
