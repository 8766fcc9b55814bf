// Clock services: a monotonic millisecond tick, sleeping, and the local
// calendar time. Waits in the keyboard layer and the lock helpers measure
// with monotonic_ms so that a change of the wall clock cannot stretch them.
#pragma once

#include <cstdint>

namespace jq::platform {

std::int64_t monotonic_ms();
void sleep_ms(int milliseconds);

struct LocalTime {
  int year = 0;   // e.g. 2026
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  int hour = 0;   // 0..23
  int minute = 0;
  int second = 0;
};
LocalTime local_time();

}  // namespace jq::platform
