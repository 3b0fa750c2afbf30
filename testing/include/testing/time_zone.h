// The process's time zone for the life of an object, and calendar times read in UTC or in
// the zone in force. Header-only, so every module's tests can use it without linking anything.
#pragma once
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <optional>
#include <string>

namespace ktw::testing {

// Makes `zone` (a POSIX TZ string, so no time-zone database is needed) the zone in force.
inline void UseZone(const char* zone) {
  setenv("TZ", zone, 1);
  tzset();
}

// Sets TZ until destroyed, then puts back what was there (or nothing).
class ScopedZone {
 public:
  explicit ScopedZone(const char* zone) {
    if (const char* old = getenv("TZ")) old_ = old;
    UseZone(zone);
  }
  ~ScopedZone() {
    if (old_)
      setenv("TZ", old_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  ScopedZone(const ScopedZone&) = delete;
  ScopedZone& operator=(const ScopedZone&) = delete;

 private:
  std::optional<std::string> old_;
};

// Which way a calendar time is read.
enum class TimeReading {
  Utc,    // as UTC, whatever zone is in force
  Local,  // in the zone in force; where a time occurs twice, its first occurrence
};

inline std::chrono::system_clock::time_point CalendarTime(TimeReading reading, int y, int mo, int d,
                                                          int h, int mi, int s) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  const time_t t = reading == TimeReading::Utc ? timegm(&tm) : mktime(&tm);
  return std::chrono::system_clock::from_time_t(t);
}

}  // namespace ktw::testing
