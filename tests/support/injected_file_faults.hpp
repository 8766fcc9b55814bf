// Faults a test cannot make for real in its own folder, injected through
// the file layer's replaceable table of calls on either target, each for
// the life of one object:
//   - FullDiskAfter: writes go through until `writes_allowed` of them have,
//     then every write fails as on a full disk (ENOSPC / ERROR_DISK_FULL);
//   - LockForwarding: every lock request is granted, as a FUSE daemon that
//     takes all the locks of its mount as its own grants them (nothing
//     conflicts with anything, not even two opens of one file).
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef _WIN32
#include "platform/win32/file_syscalls.hpp"
#include "platform/win32/windows_api.hpp"
#else
#include <fcntl.h>

#include <cerrno>

#include "platform/posix/file_syscalls.hpp"
#endif

namespace jq::test {

#ifdef _WIN32
namespace calls = platform::win32;
#else
namespace calls = platform::posix;
#endif

class FullDiskAfter {
 public:
  explicit FullDiskAfter(int writes_allowed) {
    allowed() = writes_allowed;
    failed() = 0;
#ifdef _WIN32
    calls::file_syscalls().write = [](void* h, const void* b, std::uint32_t n, std::uint32_t* done,
                                      std::uint64_t o) -> int {
      if (allowed()-- > 0) return calls::real_file_syscalls().write(h, b, n, done, o);
      ++failed();
      *done = 0;
      SetLastError(ERROR_DISK_FULL);
      return 0;
    };
#else
    calls::file_syscalls().pwrite = [](int fd, const void* b, std::size_t n, std::int64_t o) -> long {
      if (allowed()-- > 0) return calls::real_file_syscalls().pwrite(fd, b, n, o);
      ++failed();
      errno = ENOSPC;
      return -1;
    };
#endif
  }
  FullDiskAfter(const FullDiskAfter&) = delete;
  FullDiskAfter& operator=(const FullDiskAfter&) = delete;

  // How many writes were refused: a test that expects the fault shows it
  // took place.
  int refused() const { return failed(); }

 private:
  static int& allowed() {
    static int n = 0;
    return n;
  }
  static int& failed() {
    static int n = 0;
    return n;
  }
  calls::FileSyscallsGuard guard_;
};

class LockForwarding {
 public:
  LockForwarding() {
#ifdef _WIN32
    calls::file_syscalls().lock = [](void*, std::uint32_t, std::uint64_t, std::uint64_t) { return 1; };
    calls::file_syscalls().unlock = [](void*, std::uint64_t, std::uint64_t) { return 1; };
#else
    calls::file_syscalls().lock = [](int, int command, void* request) {
      if (command == F_OFD_GETLK) static_cast<struct flock*>(request)->l_type = F_UNLCK;
      return 0;
    };
#endif
  }
  LockForwarding(const LockForwarding&) = delete;
  LockForwarding& operator=(const LockForwarding&) = delete;

 private:
  calls::FileSyscallsGuard guard_;
};

}  // namespace jq::test
