// The Windows target's device until the Win32 console binding is written:
// the console without a screen, so the Windows build links and runs its
// tests (everything above the device works on it unchanged, and INKEY
// without a time limit cannot hang). The binding replaces this file.
#include "console/binding.hpp"
#include "console/null_device.hpp"

namespace jq {

std::unique_ptr<ConsoleDevice> make_platform_device() { return std::make_unique<NullConsoleDevice>(); }

}  // namespace jq
