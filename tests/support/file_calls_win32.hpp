// FileCalls on Windows (see file_calls.hpp): the entries of the Windows
// file layer's table wrapped; a fault is the last error the real call
// would leave.
#pragma once

#include <algorithm>

#include "platform/win32/file_syscalls.hpp"
#include "platform/win32/windows_api.hpp"

namespace jq::test {

// Construction fills the Windows file layer's call table with wrappers, and guard_ restores it
// when the object goes. Each wrapper logs through failed() first. On a fault it returns the
// failure value the real call uses, INVALID_HANDLE_VALUE for open and 0 for the others, with the
// last error set. Otherwise it forwards to the real entry.
class FileCalls : public FileCallPlan {
 public:
  FileCalls() {
    auto& sys = platform::win32::file_syscalls();
    sys.open = [](const char* path, std::uint32_t access, std::uint32_t share, std::uint32_t disposition,
                  std::uint32_t flags) -> void* {
      return failed(FileCall::open) ? INVALID_HANDLE_VALUE : real().open(path, access, share, disposition, flags);
    };
    sys.close = [](void* h) { return failed(FileCall::close) ? 0 : real().close(h); };
    sys.read = [](void* h, void* buffer, std::uint32_t length, std::uint32_t* done, std::uint64_t offset) {
      // A failed read reports zero bytes done, so a caller looking at *done sees nothing moved.
      if (failed(FileCall::read)) {
        *done = 0;
        return 0;
      }
      // limited caps the request, so a read limit gives short reads just as on POSIX.
      return real().read(h, buffer, limited(FileCall::read, length), done, offset);
    };
    sys.write = [](void* h, const void* buffer, std::uint32_t length, std::uint32_t* done, std::uint64_t offset) {
      if (failed(FileCall::write)) {
        *done = 0;
        return 0;
      }
      return real().write(h, buffer, limited(FileCall::write, length), done, offset);
    };
    sys.size = [](void* h, std::uint64_t* bytes) { return failed(FileCall::size) ? 0 : real().size(h, bytes); };
    sys.truncate = [](void* h, std::uint64_t length) {
      return failed(FileCall::truncate) ? 0 : real().truncate(h, length);
    };
    sys.commit = [](void* h) { return failed(FileCall::commit) ? 0 : real().commit(h); };
    // Lock and unlock have separate entries here, so no request has to be inspected. While every
    // lock is granted, 1 is returned without reaching the system.
    sys.lock = [](void* h, std::uint32_t flags, std::uint64_t offset, std::uint64_t length) {
      if (failed(FileCall::lock)) return 0;
      return current()->grants_every_lock() ? 1 : real().lock(h, flags, offset, length);
    };
    sys.unlock = [](void* h, std::uint64_t offset, std::uint64_t length) {
      // An unlock fails and is granted independently of locks, under its own kind.
      if (failed(FileCall::unlock)) return 0;
      return current()->grants_every_lock() ? 1 : real().unlock(h, offset, length);
    };
  }

 private:
  static const platform::win32::FileSyscalls& real() { return platform::win32::real_file_syscalls(); }
  // The comparison is done in size_t, so the default limit, the size_t maximum, leaves length
  // unchanged. The result is at most length, so it fits back into 32 bits.
  static std::uint32_t limited(FileCall call, std::uint32_t length) {
    return static_cast<std::uint32_t>(std::min<std::size_t>(length, current()->limit_of(call)));
  }
  // Logs the call; true when it is to fail, with the last error set.
  static bool failed(FileCall call) {
    const std::optional<FileFault> fault = current()->take(call);
    // disk_full sets ERROR_DISK_FULL and io_error sets ERROR_WRITE_FAULT, the pairs os_code_of
    // reports.
    if (fault) SetLastError(*fault == FileFault::disk_full ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
    return fault.has_value();
  }

  platform::win32::FileSyscallsGuard guard_;
};

}  // namespace jq::test
