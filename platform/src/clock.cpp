/*
 * Hands out the process-wide clock: the one given to SetClock, else a system clock built on first
 * use. NowLocal splits whatever Now returns, so a substituted clock decides local time too.
 */
#include "platform/clock.h"

#include <ctime>
#include <thread>

namespace ktw::platform {
namespace {

class SystemClock : public Clock {
 public:
  std::chrono::system_clock::time_point Now() const override {
    return std::chrono::system_clock::now();
  }
  // Steady time, so setting the system's date does not move it; only differences mean anything.
  uint64_t TickMs() const override {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }
};

SystemClock& TheSystemClock() {
  static SystemClock clock;
  return clock;
}

// Not owned: a clock set here must outlive its use; null selects the system clock.
Clock* g_current = nullptr;

}  // namespace

LocalTime Clock::NowLocal() const {
  using namespace std::chrono;
  system_clock::time_point now = Now();
  // Floor to whole seconds so that times before 1970 keep a millisecond part in 0..999.
  auto secs = floor<seconds>(now);
  // 1.25 s before 1970 floors to -2 s, leaving 750 ms.
  auto ms = duration_cast<milliseconds>(now - secs).count();
  std::time_t t = system_clock::to_time_t(system_clock::time_point(secs));
  std::tm tm{};
  localtime_r(&t, &tm);
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,           tm.tm_hour,
                   tm.tm_min,         tm.tm_sec,     static_cast<int>(ms), tm.tm_wday};
}

void Clock::Sleep(uint64_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

Clock& CurrentClock() { return g_current ? *g_current : TheSystemClock(); }

void SetClock(Clock* clock) { g_current = clock; }

}  // namespace ktw::platform
