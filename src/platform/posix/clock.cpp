// Clock services on POSIX: CLOCK_MONOTONIC for ticks, nanosleep, localtime_r.
#include "platform/clock.hpp"

#include <cerrno>
#include <ctime>

namespace jq::platform {

std::int64_t monotonic_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void sleep_ms(int milliseconds) {
  if (milliseconds <= 0) return;
  timespec ts{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  // A signal (SIGTERM as the close event) cuts the sleep short; the caller's
  // loop looks at its flags and the clock again, so that is what we want.
  nanosleep(&ts, nullptr);
}

LocalTime local_time() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace jq::platform
