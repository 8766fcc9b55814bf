// The Windows calls under platform::File that move a file's bytes or lock
// them, as a table of function pointers (the same shape as the POSIX table,
// posix/file_syscalls.hpp). The file layer calls these only through it, so
// a test can replace an entry to watch a call or make it fail the way a
// real fault would, and put the entry back afterwards. Plain types only (a
// HANDLE passes as void*); callers include the Windows headers themselves.
#pragma once

#include <cstdint>

#include "platform/call_table_guard.hpp"

namespace jq::platform::win32 {

struct FileSyscalls {
  // ReadFile / WriteFile of `length` bytes at `offset` on a synchronous
  // handle; `done` receives the bytes transferred.
  int (*read)(void* handle, void* buffer, std::uint32_t length, std::uint32_t* done, std::uint64_t offset);
  int (*write)(void* handle, const void* buffer, std::uint32_t length, std::uint32_t* done, std::uint64_t offset);
  // LockFileEx with its flags (LOCKFILE_EXCLUSIVE_LOCK,
  // LOCKFILE_FAIL_IMMEDIATELY) and UnlockFileEx, for one byte range.
  int (*lock)(void* handle, std::uint32_t flags, std::uint64_t offset, std::uint64_t length);
  int (*unlock)(void* handle, std::uint64_t offset, std::uint64_t length);
};

// The table in use. Every entry reports success with a non-zero result and
// failure with 0 and the thread's last error set, as the real calls do.
FileSyscalls& file_syscalls();

// The real calls, to restore entries from.
const FileSyscalls& real_file_syscalls();

// Restores the table as it was when it goes out of scope.
using FileSyscallsGuard = CallTableGuard<FileSyscalls, file_syscalls>;

}  // namespace jq::platform::win32
