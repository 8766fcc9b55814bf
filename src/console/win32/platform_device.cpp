// The Windows target's console device: the Windows console. A process
// without a console (started detached, or by a service) still gets it; it
// then has no screen (MAXROW() and MAXCOL() are -1) and reads no keys.
#include "console/binding.hpp"
#include "console/win32/console_device.hpp"

namespace jq {

std::unique_ptr<ConsoleDevice> make_platform_device() { return std::make_unique<win32::Win32ConsoleDevice>(); }

}  // namespace jq
