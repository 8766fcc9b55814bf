// The platform binding's one entry point: the console device of this
// target, chosen when the console starts (a terminal when there is one,
// otherwise the device without a screen). posix/ and win32/ implement it.
#pragma once

#include <memory>

#include "console/device.hpp"

namespace jq {

std::unique_ptr<ConsoleDevice> make_platform_device();

}  // namespace jq
