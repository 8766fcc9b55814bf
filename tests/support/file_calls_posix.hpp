// FileCalls on POSIX (see file_calls.hpp): the entries of the POSIX file
// layer's table wrapped; a fault is the errno the real call would set.
#pragma once

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix/file_syscalls.hpp"

namespace jq::test {

// Construction fills the POSIX file layer's call table with wrappers, and guard_ puts the table
// back when the object goes. The base constructor has already made this plan current() before the
// wrappers are installed. Each wrapper first logs through failed(), then either returns -1 with
// errno set or calls the real entry.
class FileCalls : public FileCallPlan {
 public:
  FileCalls() {
    auto& sys = platform::posix::file_syscalls();
    sys.open = [](const char* path, int flags, unsigned mode) {
      return failed(FileCall::open) ? -1 : real().open(path, flags, mode);
    };
    sys.close = [](int fd) { return failed(FileCall::close) ? -1 : real().close(fd); };
    sys.pread = [](int fd, void* buffer, std::size_t length, std::int64_t offset) -> long {
      if (failed(FileCall::read)) return -1;
      // The length is capped by the read limit: with a limit of 3, a 10-byte pread moves at most 3
      // bytes and the caller sees a short read.
      return real().pread(fd, buffer, std::min(length, current()->limit_of(FileCall::read)), offset);
    };
    sys.pwrite = [](int fd, const void* buffer, std::size_t length, std::int64_t offset) -> long {
      if (failed(FileCall::write)) return -1;
      return real().pwrite(fd, buffer, std::min(length, current()->limit_of(FileCall::write)), offset);
    };
    sys.file_size = [](int fd, std::int64_t* bytes) {
      return failed(FileCall::size) ? -1 : real().file_size(fd, bytes);
    };
    sys.ftruncate = [](int fd, std::int64_t length) {
      return failed(FileCall::truncate) ? -1 : real().ftruncate(fd, length);
    };
    sys.fsync = [](int fd) { return failed(FileCall::commit) ? -1 : real().fsync(fd); };
    // One table entry serves both lock and unlock, so the request's l_type decides which kind is
    // logged and may fail.
    sys.lock = [](int fd, int command, void* request) {
      auto* lock = static_cast<struct flock*>(request);
      const bool unlock = lock->l_type == F_UNLCK;
      if (failed(unlock ? FileCall::unlock : FileCall::lock)) return -1;
      if (!current()->grants_every_lock()) return real().lock(fd, command, request);
      // When every lock is granted, a query reports that nothing conflicts by setting l_type to
      // F_UNLCK. Set and clear requests just return 0 without reaching the system.
      if (command == F_OFD_GETLK) lock->l_type = F_UNLCK;
      return 0;
    };
  }

 private:
  static const platform::posix::FileSyscalls& real() { return platform::posix::real_file_syscalls(); }
  // Logs the call; true when it is to fail, with errno set.
  static bool failed(FileCall call) {
    const std::optional<FileFault> fault = current()->take(call);
    // disk_full becomes ENOSPC and io_error becomes EIO, the codes the real calls would set.
    if (fault) errno = *fault == FileFault::disk_full ? ENOSPC : EIO;
    return fault.has_value();
  }

  platform::posix::FileSyscallsGuard guard_;
};

}  // namespace jq::test
