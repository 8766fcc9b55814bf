// Clock services: the tick counts milliseconds and never goes back, sleeps
// sleep, and the local time is the calendar's.
#include "platform/clock.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/local_clock.hpp"

namespace jq::platform {
namespace {

TEST(ClockTest, TheTickCountsTheMillisecondsSlept) {
  // The keyboard layer looks at the console at most every 5 ms and ends its
  // waits by this clock: a sleep must measure at least what was asked, even
  // for a few milliseconds.
  for (int ms : {1, 5, 10, 30, 120}) {
    std::int64_t before = monotonic_ms();
    sleep_ms(ms);
    std::int64_t elapsed = monotonic_ms() - before;
    EXPECT_GE(elapsed, ms) << ms;
    // Seconds or microseconds taken for milliseconds would be far off.
    EXPECT_LT(elapsed, ms * 100 + 5000) << ms;
  }
}

TEST(ClockTest, NoSleepForZeroOrLess) {
  // -1 handed on as an unsigned wait would be the endless one.
  std::int64_t before = monotonic_ms();
  sleep_ms(0);
  sleep_ms(-1);
  sleep_ms(-1000);
  EXPECT_LT(monotonic_ms() - before, 30000);  // only a guard: the endless wait never returns
}

TEST(ClockTest, TheTickNeverGoesBack) {
  std::int64_t last = monotonic_ms();
  for (int i = 0; i < 10000; ++i) {
    std::int64_t now = monotonic_ms();
    ASSERT_GE(now, last);
    last = now;
  }
}

TEST(ClockTest, LocalTimeIsTheCalendarsLocalTime) {
  // Read between two readings of the local time as the test works it out
  // from the UTC clock and the zone it runs in.
  LocalTime t;
  const test::LocalSpan span = test::local_span_of([&] { t = local_time(); });
  const std::string shown = std::to_string(t.year) + "-" + std::to_string(t.month) + "-" + std::to_string(t.day) + " " +
                            std::to_string(t.hour) + ":" + std::to_string(t.minute) + ":" + std::to_string(t.second);
  EXPECT_TRUE(span.same_day(t.year, t.month, t.day)) << shown;
  EXPECT_TRUE(span.holds_time(t.hour, t.minute, t.second))
      << shown << " is not the local time of " << (std::getenv("TZ") ? std::getenv("TZ") : "this machine");
}

}  // namespace
}  // namespace jq::platform
