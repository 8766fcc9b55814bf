// The Windows calls under platform::File, as a table of function pointers
// with the entries of the POSIX table (posix/file_syscalls.hpp): open and
// close, transfers, size, truncation, commit, and the byte-range locks
// (Windows has a call of its own for an unlock). The file layer makes
// these calls only through the table, so a test can replace an entry to
// watch a call or make it fail the way a real fault would, and put the
// entry back afterwards. Plain types only (a HANDLE passes as void*);
// callers include the Windows headers themselves.
#pragma once

#include <cstdint>

#include "platform/call_table_guard.hpp"

namespace jq::platform::win32 {

struct FileSyscalls {
  // CreateFileA with no security attributes and no template: the access
  // rights, share mode, creation disposition and flags as CreateFileA
  // takes them. INVALID_HANDLE_VALUE on failure.
  void* (*open)(const char* path, std::uint32_t access, std::uint32_t share, std::uint32_t disposition,
                std::uint32_t flags);
  int (*close)(void* handle);
  // ReadFile / WriteFile of `length` bytes at `offset` on a synchronous
  // handle; `done` receives the bytes transferred.
  int (*read)(void* handle, void* buffer, std::uint32_t length, std::uint32_t* done, std::uint64_t offset);
  int (*write)(void* handle, const void* buffer, std::uint32_t length, std::uint32_t* done, std::uint64_t offset);
  // GetFileSizeEx.
  int (*size)(void* handle, std::uint64_t* bytes);
  // The end of the file moved to `length` (SetFilePointerEx, then
  // SetEndOfFile: the file pointer serves nothing else).
  int (*truncate)(void* handle, std::uint64_t length);
  // FlushFileBuffers.
  int (*commit)(void* handle);
  // LockFileEx with its flags (LOCKFILE_EXCLUSIVE_LOCK,
  // LOCKFILE_FAIL_IMMEDIATELY) and UnlockFileEx, for one byte range.
  int (*lock)(void* handle, std::uint32_t flags, std::uint64_t offset, std::uint64_t length);
  int (*unlock)(void* handle, std::uint64_t offset, std::uint64_t length);
};

// The table in use. Every entry but open reports success with a non-zero
// result and failure with 0, and every entry leaves the thread's last
// error set on failure, as the real calls do.
FileSyscalls& file_syscalls();

// The real calls, to restore entries from.
const FileSyscalls& real_file_syscalls();

// Restores the table as it was when it goes out of scope.
using FileSyscallsGuard = CallTableGuard<FileSyscalls, file_syscalls>;

}  // namespace jq::platform::win32
