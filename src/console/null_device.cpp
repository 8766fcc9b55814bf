/*
 * Starts the terminal-less console with a zero-size screen and makes each input wait a plain
 * sleep.
 */
#include "console/null_device.hpp"

#include "platform/clock.hpp"

namespace jq {

void NullConsoleDevice::start(const DeviceOptions& options) {
  set_error_handle(options.error_handle);
  reset_screen({0, 0}, {0, 0});
}

void NullConsoleDevice::wait_for_input(int milliseconds) { platform::sleep_ms(milliseconds); }

}  // namespace jq
