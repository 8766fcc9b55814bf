// platform::File on POSIX: open, pread/pwrite, ftruncate, fsync, and
// open-file-description locks for byte ranges and for the share modes.
#include "platform/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/hot_path.hpp"
#include "platform/os_code.hpp"
#include "platform/posix/errno_map.hpp"
#include "platform/posix/file_syscalls.hpp"
#include "platform/posix/plain_file.hpp"

namespace jq::platform {

namespace {

// POSIX has no share modes. Every open of a table takes an
// open-file-description lock on this one byte, which lies beyond every lock
// scheme and every record: a read lock for a shared open, a write lock for
// an exclusive one, never waiting. Read locks coexist, a write lock
// excludes every other lock, so any program that follows this rule sees the
// exclusivity that Windows share modes give. Open-file-description locks
// (not the classic process-owned fcntl locks) are used because they belong
// to the open, as Windows locks do, and are not dropped when the process
// closes some other descriptor of the same file. (kShareByte, file.hpp.)
constexpr std::uint64_t kLargestOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
static_assert(kShareByte < kLargestOffset, "the share byte must be lockable");

FileStatusKind kind_of_errno(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR: return FileStatusKind::not_found;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return FileStatusKind::access_denied;
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return FileStatusKind::no_space;
    case EBADF: return FileStatusKind::not_open;
    default: return FileStatusKind::other;
  }
}

FileStatus from_errno(int err) { return {kind_of_errno(err), os_code_from_errno(err)}; }

// Windows tells a missing file (2) from a missing folder (3); POSIX says
// ENOENT for both, so look at the folder.
FileStatus missing_file_or_folder(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos || slash == 0) return {FileStatusKind::not_found, kOsFileNotFound};
  struct stat st {};
  const std::string folder = name.substr(0, slash);
  if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {FileStatusKind::not_found, kOsFileNotFound};
  return {FileStatusKind::not_found, kOsPathNotFound};
}

// Why an open failed. The Linux kernel's SMB client fails the open of a
// file that the server refuses for its share modes (a Windows workstation
// holds the table exclusively) with EBUSY, or ETXTBSY on newer kernels,
// not with EACCES: both are the sharing violation, so the caller takes
// the quiet path of a table in use elsewhere instead of reporting an
// unknown error 16 or 26.
FileStatus open_failure(const std::string& name, int err) {
  if (err == ENOENT) return missing_file_or_folder(name);
  if (err == EBUSY || err == ETXTBSY) return {FileStatusKind::sharing_violation, kOsSharingViolation};
  return from_errno(err);
}

int fd_of(std::intptr_t handle) { return static_cast<int>(handle); }

// One byte range as an OFD lock request. False when the range lies beyond
// what off_t can name.
JQ_HOT_PATH bool make_range(std::uint64_t offset, std::uint64_t length, short type, struct flock& request) {
  if (length == 0 || offset > kLargestOffset || length - 1 > kLargestOffset - offset) return false;
  request = {};
  request.l_type = type;
  request.l_whence = SEEK_SET;
  request.l_start = static_cast<off_t>(offset);
  request.l_len = static_cast<off_t>(length);
  request.l_pid = 0;  // required by open-file-description locks
  return true;
}

JQ_HOT_PATH int lock_call(int fd, int command, struct flock& request) {
  int rc;
  do {
    rc = posix::file_syscalls().lock(fd, command, &request);
  } while (rc < 0 && errno == EINTR);
  return rc;
}

// Takes the share byte for an open descriptor (see kShareByte). On failure
// the descriptor is closed.
FileStatus take_share_byte(int fd, short type) {
  struct flock request {};
  make_range(kShareByte, 1, type, request);
  if (lock_call(fd, F_OFD_SETLK, request) == 0) return FileStatus::success();
  const int err = errno;
  posix::file_syscalls().close(fd);
  if (err == EAGAIN || err == EACCES) return {FileStatusKind::sharing_violation, kOsSharingViolation};
  return from_errno(err);
}

}  // namespace

FileStatus File::open(const std::string& name, Access access, Share share) {
  close();
  auto& sys = posix::file_syscalls();
  // A read-only open still asks for write access when the OS grants it:
  // an exclusive lock (the share byte of an exclusive open, a record lock)
  // needs a descriptor open for writing, and Windows locks a read-only
  // handle all the same. This object refuses writes itself.
  // (A folder fails here with EISDIR, which reads as access denied.)
  bool writable = true;
  int fd = sys.open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
  if (fd < 0 && access == Access::read_only && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    writable = false;
    fd = sys.open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
  }
  if (fd < 0) return remember(open_failure(name, errno));
  // Without write access only a read lock is possible: such a file is then
  // exclusive only against other exclusive opens.
  const short type = (share == Share::exclusive && writable) ? F_WRLCK : F_RDLCK;
  FileStatus status = take_share_byte(fd, type);
  if (!status.ok()) return remember(status);
  handle_ = fd;
  access_ = access;
  return FileStatus::success();
}

// Only the error log is created, in the folder other workstations share:
// it is made or replaced only as a plain file of that folder with one name
// that is not the table (see plain_file.hpp), never through a link and
// never as a FIFO or device.
FileStatus File::create(const std::string& name, Share share, bool replace) {
  close();
  auto& sys = posix::file_syscalls();
  const FileStatus not_plain{FileStatusKind::access_denied, kOsAccessDenied};
  if (posix::names_other_than_plain_file(name.c_str())) return remember(not_plain);
  const int fd = sys.open(name.c_str(), O_RDWR | O_CREAT | posix::kPlainFileFlags, 0666);
  if (fd < 0) {
    const int err = errno;
    if (err == ELOOP || err == ENXIO) return remember(not_plain);
    return remember(open_failure(name, err));
  }
  if (!posix::is_lone_side_file(fd)) {
    sys.close(fd);
    return remember(not_plain);
  }
  FileStatus status = take_share_byte(fd, share == Share::exclusive ? F_WRLCK : F_RDLCK);
  if (!status.ok()) return remember(status);
  handle_ = fd;
  access_ = Access::read_write;
  if (replace) return truncate(0);
  return FileStatus::success();
}

void File::close() {
  if (!is_open()) return;
  posix::file_syscalls().close(fd_of(handle_));
  handle_ = kNoHandle;
}

JQ_HOT_PATH FileStatus File::read_at(std::uint64_t offset, void* buffer, std::size_t length, std::size_t& done) {
  done = 0;
  if (!is_open()) return remember({FileStatusKind::not_open, kOsInvalidHandle});
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (done < length) {
    const long n = posix::file_syscalls().pread(fd_of(handle_), bytes + done, length - done,
                                                static_cast<std::int64_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return remember(from_errno(errno));
    }
    if (n == 0) return remember({FileStatusKind::end_of_file, kOsHandleEof});
    done += static_cast<std::size_t>(n);
  }
  return FileStatus::success();
}

JQ_HOT_PATH FileStatus File::write_at(std::uint64_t offset, const void* buffer, std::size_t length, std::size_t& done) {
  done = 0;
  if (!is_open()) return remember({FileStatusKind::not_open, kOsInvalidHandle});
  if (access_ == Access::read_only) return remember({FileStatusKind::access_denied, kOsAccessDenied});
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  while (done < length) {
    const long n = posix::file_syscalls().pwrite(fd_of(handle_), bytes + done, length - done,
                                                 static_cast<std::int64_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return remember(from_errno(errno));
    }
    if (n == 0) return remember({FileStatusKind::no_space, kOsDiskFull});
    done += static_cast<std::size_t>(n);
  }
  return FileStatus::success();
}

FileStatus File::size(std::uint64_t& bytes) {
  if (!is_open()) return remember({FileStatusKind::not_open, kOsInvalidHandle});
  std::int64_t n = 0;
  if (posix::file_syscalls().file_size(fd_of(handle_), &n) < 0) return remember(from_errno(errno));
  bytes = static_cast<std::uint64_t>(n);
  return FileStatus::success();
}

FileStatus File::truncate(std::uint64_t bytes) {
  if (!is_open()) return remember({FileStatusKind::not_open, kOsInvalidHandle});
  if (access_ == Access::read_only) return remember({FileStatusKind::access_denied, kOsAccessDenied});
  if (bytes > kLargestOffset) return remember({FileStatusKind::other, kOsInvalidParameter});
  int rc;
  do {
    rc = posix::file_syscalls().ftruncate(fd_of(handle_), static_cast<std::int64_t>(bytes));
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) return remember(from_errno(errno));
  return FileStatus::success();
}

FileStatus File::commit() {
  if (!is_open()) return remember({FileStatusKind::not_open, kOsInvalidHandle});
  if (posix::file_syscalls().fsync(fd_of(handle_)) < 0) return remember(from_errno(errno));
  return FileStatus::success();
}

bool File::still_named(const std::string& name) const {
  if (!is_open()) return true;
  struct stat open_file {};
  if (::fstat(fd_of(handle_), &open_file) != 0) return true;
  struct stat named {};
  if (::stat(name.c_str(), &named) != 0) return errno != ENOENT && errno != ENOTDIR;
  return named.st_dev == open_file.st_dev && named.st_ino == open_file.st_ino;
}

JQ_HOT_PATH FileStatus File::lock(std::uint64_t offset, std::uint64_t length, LockWait wait, LockMode mode) {
  if (!is_open()) return remember({FileStatusKind::not_open, kOsInvalidHandle});
  struct flock request {};
  if (!make_range(offset, length, mode == LockMode::exclusive ? F_WRLCK : F_RDLCK, request)) {
    return remember({FileStatusKind::other, kOsInvalidParameter});
  }
  const int command = wait == LockWait::wait ? F_OFD_SETLKW : F_OFD_SETLK;
  if (lock_call(fd_of(handle_), command, request) < 0) {
    const int err = errno;
    // A local file system refuses a held range with EAGAIN or EACCES (POSIX
    // allows either); the kernel's SMB client turns the server's lock
    // conflict into EACCES. All are another program's lock.
    if (err == EAGAIN || err == EACCES) return remember({FileStatusKind::lock_conflict, kOsLockViolation});
    return remember(from_errno(err));
  }
  return FileStatus::success();
}

JQ_HOT_PATH FileStatus File::unlock(std::uint64_t offset, std::uint64_t length) {
  if (!is_open()) return remember({FileStatusKind::not_open, kOsInvalidHandle});
  struct flock request {};
  if (!make_range(offset, length, F_UNLCK, request)) return remember({FileStatusKind::other, kOsInvalidParameter});
  if (lock_call(fd_of(handle_), F_OFD_SETLK, request) < 0) return remember(from_errno(errno));
  return FileStatus::success();
}

}  // namespace jq::platform
