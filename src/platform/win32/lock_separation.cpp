// The lock-separation probe on Windows: a second handle of the file asks
// for the share byte exclusively.
#include "platform/lock_separation.hpp"

#include <string>

#include "platform/file.hpp"
#include "platform/win32/file_syscalls.hpp"
#include "platform/win32/windows_api.hpp"

namespace jq::platform {

LockSeparation probe_lock_separation(const std::string& name) {
  // Read access is enough for LockFileEx. The share mode lets the caller's
  // open stand; a caller that opened the file for itself alone refuses this
  // open, which is the separation at work.
  auto& sys = win32::file_syscalls();
  HANDLE h =
      sys.open(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (h == INVALID_HANDLE_VALUE) {
    return GetLastError() == ERROR_SHARING_VIOLATION ? LockSeparation::kept : LockSeparation::unknown;
  }
  // A handle's own lock never counts against it here: this handle holds
  // nothing, so only the caller's hold on the byte can refuse it.
  const std::uint32_t flags = LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY;
  LockSeparation answer = LockSeparation::unknown;
  if (sys.lock(h, flags, kShareByte, 1) != 0) {
    sys.unlock(h, kShareByte, 1);
    answer = LockSeparation::not_kept;
  } else if (GetLastError() == ERROR_LOCK_VIOLATION) {
    answer = LockSeparation::kept;
  }
  sys.close(h);
  return answer;
}

}  // namespace jq::platform
