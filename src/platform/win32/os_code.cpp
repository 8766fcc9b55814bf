// The OS code on Windows is GetLastError itself: the numbering that the
// messages show is this system's own, so it passes through unchanged.
#include "platform/os_code.hpp"

#include "platform/win32/windows_api.hpp"

namespace jq::platform {

int last_os_code() { return static_cast<int>(GetLastError()); }

}  // namespace jq::platform
