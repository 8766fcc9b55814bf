// The real system calls behind platform::File on POSIX, in the replaceable
// table that tests use for fault injection.
#include "platform/posix/file_syscalls.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/hot_path.hpp"

namespace jq::platform::posix {

namespace {

int real_open(const char* path, int flags, unsigned mode) { return ::open(path, flags, static_cast<mode_t>(mode)); }
int real_close(int fd) { return ::close(fd); }
JQ_HOT_PATH long real_pread(int fd, void* buffer, std::size_t length, std::int64_t offset) {
  return ::pread(fd, buffer, length, static_cast<off_t>(offset));
}
JQ_HOT_PATH long real_pwrite(int fd, const void* buffer, std::size_t length, std::int64_t offset) {
  return ::pwrite(fd, buffer, length, static_cast<off_t>(offset));
}
// Fails with -1 and the errno that fstat left, and then leaves *bytes unchanged; otherwise reports
// only st_size.
int real_file_size(int fd, std::int64_t* bytes) {
  struct stat st {};
  if (::fstat(fd, &st) < 0) return -1;
  *bytes = static_cast<std::int64_t>(st.st_size);
  return 0;
}
int real_ftruncate(int fd, std::int64_t length) { return ::ftruncate(fd, static_cast<off_t>(length)); }
int real_fsync(int fd) { return ::fsync(fd); }
// The void pointer is the struct flock the caller built, handed to fcntl unchanged.
JQ_HOT_PATH int real_lock(int fd, int command, void* flock) { return ::fcntl(fd, command, flock); }

// Initialized by position, so the entries must stay in the field order of FileSyscalls.
constexpr FileSyscalls kReal{real_open,      real_close,     real_pread, real_pwrite,
                             real_file_size, real_ftruncate, real_fsync, real_lock};

}  // namespace

// Copied from kReal on the first call; every file operation goes through this mutable copy, so an
// entry a test replaces takes effect for all of them.
JQ_HOT_PATH FileSyscalls& file_syscalls() {
  static FileSyscalls table = kReal;
  return table;
}

// kReal is constexpr and never edited, so it still holds the real calls after the table has been
// changed.
const FileSyscalls& real_file_syscalls() { return kReal; }

}  // namespace jq::platform::posix
