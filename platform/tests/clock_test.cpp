#include "platform/clock.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <string>

#include "testing/time_zone.h"

using namespace ktw::platform;
using namespace std::chrono;

namespace {

// Restores the system clock even when an assertion fails.
struct ClockGuard {
  ~ClockGuard() { SetClock(nullptr); }
};

system_clock::time_point Utc(int y, unsigned m, unsigned d, int h, int min, int s, int ms) {
  return sys_days{year{y} / month{m} / day{d}} + hours{h} + minutes{min} + seconds{s} +
         milliseconds{ms};
}

}  // namespace

TEST(Clock, CurrentClockIsReplaceable) {
  ClockGuard guard;
  Clock& system = CurrentClock();
  ManualClock manual(Utc(2024, 2, 29, 23, 59, 59, 500));
  SetClock(&manual);
  EXPECT_EQ(&CurrentClock(), &manual);
  EXPECT_EQ(CurrentClock().Now(), Utc(2024, 2, 29, 23, 59, 59, 500));

  uint64_t tick = CurrentClock().TickMs();
  manual.Advance(milliseconds(1500));
  EXPECT_EQ(CurrentClock().Now(), Utc(2024, 3, 1, 0, 0, 1, 0));
  EXPECT_EQ(CurrentClock().TickMs(), tick + 1500);
  // Setting the date does not move the tick: it never goes back.
  manual.Set(Utc(1999, 12, 31, 0, 0, 0, 0));
  EXPECT_EQ(CurrentClock().TickMs(), tick + 1500);
  // A wait on the manual clock is the clock moving on: loops waiting for timers run instantly.
  CurrentClock().Sleep(250);
  EXPECT_EQ(CurrentClock().TickMs(), tick + 1750);
  EXPECT_EQ(CurrentClock().Now(), Utc(1999, 12, 31, 0, 0, 0, 250));

  SetClock(nullptr);
  EXPECT_EQ(&CurrentClock(), &system);
  EXPECT_NE(&CurrentClock(), &manual);
}

TEST(Clock, NowLocalFollowsTheTimeZone) {
  struct Case {
    const char* tz;
    system_clock::time_point at;
    LocalTime expect;
  } cases[] = {
      {"UTC0", Utc(2024, 2, 29, 23, 59, 59, 500), {2024, 2, 29, 23, 59, 59, 500, 4}},
      // Two hours east of UTC: already the next day, a Friday.
      {"XST-2", Utc(2024, 2, 29, 23, 59, 59, 500), {2024, 3, 1, 1, 59, 59, 500, 5}},
      // Five hours west: still the previous year.
      {"YST5", Utc(2000, 1, 1, 3, 0, 0, 7), {1999, 12, 31, 22, 0, 0, 7, 5}},
      // Before 1970 the millisecond part still counts forward within its second.
      {"UTC0", Utc(1969, 12, 31, 23, 59, 59, 250), {1969, 12, 31, 23, 59, 59, 250, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tz);
    ktw::testing::ScopedZone tz(c.tz);
    ManualClock clock(c.at);
    LocalTime t = clock.NowLocal();
    EXPECT_EQ(t.year, c.expect.year);
    EXPECT_EQ(t.month, c.expect.month);
    EXPECT_EQ(t.day, c.expect.day);
    EXPECT_EQ(t.hour, c.expect.hour);
    EXPECT_EQ(t.minute, c.expect.minute);
    EXPECT_EQ(t.second, c.expect.second);
    EXPECT_EQ(t.millisecond, c.expect.millisecond);
    EXPECT_EQ(t.weekday, c.expect.weekday);
  }
}
