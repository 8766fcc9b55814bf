// The clock a console device measures waits by, unless it keeps its own.
#include "console/device.hpp"

#include "platform/clock.hpp"
#include "platform/hot_path.hpp"

namespace jq {

std::int64_t ConsoleDevice::now_ms() const { return platform::monotonic_ms(); }

JQ_HOT_PATH std::int64_t ConsoleDevice::tick_ms() const {
  if (calls_until_tick_read_ > 0) {
    --calls_until_tick_read_;
    return last_tick_ms_;
  }
  calls_until_tick_read_ = kCallsPerTickRead - 1;
  last_tick_ms_ = platform::coarse_monotonic_ms();
  return last_tick_ms_;
}

}  // namespace jq
