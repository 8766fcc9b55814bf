// The system calls under platform::File on POSIX, as a table of function
// pointers. The file layer calls only through it, so a test can replace an
// entry to make a call fail the way a real fault would (an I/O error in the
// middle of a read, a full disk) where the real fault is impractical to
// produce, and put the entry back afterwards. Plain types only: callers
// include the OS headers they need themselves.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/call_table_guard.hpp"

namespace jq::platform::posix {

struct FileSyscalls {
  int (*open)(const char* path, int flags, unsigned mode);
  int (*close)(int fd);
  long (*pread)(int fd, void* buffer, std::size_t length, std::int64_t offset);
  long (*pwrite)(int fd, const void* buffer, std::size_t length, std::int64_t offset);
  // fstat reduced to what the file layer reads: the size in bytes.
  int (*file_size)(int fd, std::int64_t* bytes);
  int (*ftruncate)(int fd, std::int64_t length);
  int (*fsync)(int fd);
  // fcntl with a struct flock (F_OFD_SETLK / F_OFD_SETLKW).
  int (*lock)(int fd, int command, void* flock);
};

// The table in use. Every entry fails by returning -1 with errno set, as
// the real calls do.
FileSyscalls& file_syscalls();

// The real calls, to restore entries from.
const FileSyscalls& real_file_syscalls();

// Restores the table as it was when it goes out of scope.
using FileSyscallsGuard = CallTableGuard<FileSyscalls, file_syscalls>;

}  // namespace jq::platform::posix
