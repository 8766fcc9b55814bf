// The lock-separation probe on POSIX: a second open file description of
// the file asks for the share byte exclusively.
#include "platform/lock_separation.hpp"

#include <fcntl.h>

#include <cerrno>
#include <string>

#include "platform/file.hpp"
#include "platform/posix/file_syscalls.hpp"

namespace jq::platform {

namespace {

int lock_call(int fd, struct flock& request) {
  int rc;
  do {
    rc = posix::file_syscalls().lock(fd, F_OFD_SETLK, &request);
  } while (rc < 0 && errno == EINTR);
  return rc;
}

}  // namespace

LockSeparation probe_lock_separation(const std::string& name) {
  auto& sys = posix::file_syscalls();
  // A write lock needs a descriptor open for writing. F_OFD_GETLK would
  // not: but a FUSE daemon that forwards locks answers a test of the byte
  // with the caller's own read lock while it grants the lock itself, so
  // only the real request tells. A file that may not be written here is
  // not probed.
  const int fd = sys.open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) {
    // The kernel's SMB client refuses a second open against the server's
    // share modes: that is the separation at work.
    return errno == EBUSY || errno == ETXTBSY ? LockSeparation::kept : LockSeparation::unknown;
  }
  struct flock request {};
  request.l_type = F_WRLCK;
  request.l_whence = SEEK_SET;
  request.l_start = static_cast<off_t>(kShareByte);
  request.l_len = 1;
  request.l_pid = 0;  // required by open-file-description locks
  LockSeparation answer = LockSeparation::unknown;
  if (lock_call(fd, request) == 0) {
    // Granted over the caller's own hold. Given back at once, not left to
    // the close: nothing the look takes may outlive it, whatever a file
    // system that forwards locks makes of a close.
    request.l_type = F_UNLCK;
    lock_call(fd, request);
    answer = LockSeparation::not_kept;
  } else if (errno == EAGAIN || errno == EACCES) {
    answer = LockSeparation::kept;
  }
  sys.close(fd);
  return answer;
}

}  // namespace jq::platform
