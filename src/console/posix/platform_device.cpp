#include "console/binding.hpp"
#include "console/null_device.hpp"

namespace jq {

std::unique_ptr<ConsoleDevice> make_platform_device() { return std::make_unique<NullConsoleDevice>(); }

}  // namespace jq
