// Handle numbers on Windows: missing or stale standard handles replaced by
// handles on NUL, and the validity test of a handle named by a switch.
#include <cstdint>

#include "platform/fs.hpp"
#include "platform/process.hpp"
#include "platform/win32/plain_file.hpp"
#include "platform/win32/windows_api.hpp"

namespace jq::platform {

namespace {

constexpr DWORD kStandardHandles[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};

// A parent can hand down a standard handle value that is not open in this
// process (one it did not let the child inherit). Windows gives closed
// handle values to later opens, so such a value may come to name the
// table: it counts as missing. GetFileType also answers for the console
// handles of old systems, which GetHandleInformation does not know.
bool valid(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  SetLastError(ERROR_SUCCESS);
  return GetFileType(handle) != FILE_TYPE_UNKNOWN || GetLastError() == ERROR_SUCCESS;
}

HANDLE numbered(int handle) {
  if (handle >= 0 && handle <= 2) return GetStdHandle(kStandardHandles[handle]);
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(handle));
}

}  // namespace

void hold_standard_handles() {
  for (DWORD which : kStandardHandles) {
    if (valid(GetStdHandle(which))) continue;
    HANDLE null_device = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
    if (null_device == INVALID_HANDLE_VALUE) return;
    SetStdHandle(which, null_device);
  }
}

bool handle_open(int handle) { return valid(numbered(handle)); }

bool handle_is_the_table(int handle) {
  const HANDLE h = numbered(handle);
  return valid(h) && win32::is_the_table(h);
}

// Windows chooses handle values itself; a stale number is never written to
// once handle_open has said no, so nothing needs holding.
void hold_handle(int) {}

void ignore_broken_pipes() {}

}  // namespace jq::platform
