// The clock a console device measures waits by, unless it keeps its own.
#include "console/device.hpp"

#include "platform/clock.hpp"

namespace jq {

std::int64_t ConsoleDevice::now_ms() const { return platform::monotonic_ms(); }

}  // namespace jq
