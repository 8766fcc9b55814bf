// Clock services: the tick counts milliseconds and never goes back, sleeps
// sleep, and the local time is the calendar's.
#include "platform/clock.hpp"

#include <gtest/gtest.h>

#include <ctime>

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

bool same_minute(const LocalTime& t, const std::tm& c) {
  return t.year == c.tm_year + 1900 && t.month == c.tm_mon + 1 && t.day == c.tm_mday && t.hour == c.tm_hour &&
         t.minute == c.tm_min;
}

TEST(ClockTest, LocalTimeIsTheCalendarsLocalTime) {
  // Read between two readings of the C library's local time: it equals one
  // of them to the minute (a minute may turn in between).
  std::time_t a = std::time(nullptr);
  std::tm before = *std::localtime(&a);
  LocalTime t = local_time();
  std::time_t b = std::time(nullptr);
  std::tm after = *std::localtime(&b);
  EXPECT_TRUE(same_minute(t, before) || same_minute(t, after))
      << t.year << "-" << t.month << "-" << t.day << " " << t.hour << ":" << t.minute;
  EXPECT_GE(t.second, 0);
  EXPECT_LE(t.second, 60);
}

}  // namespace
}  // namespace jq::platform
