// The real Windows calls behind platform::File, in the replaceable table
// that tests use to watch them or inject faults.
#include "platform/win32/file_syscalls.hpp"

#include "platform/win32/windows_api.hpp"

namespace jq::platform::win32 {

namespace {

// Splits the 64-bit offset into the two 32-bit halves that OVERLAPPED takes; an offset of
// 0x100000010 gives Offset 0x10 and OffsetHigh 1.
OVERLAPPED at_offset(std::uint64_t offset) {
  OVERLAPPED o{};
  o.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  o.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return o;
}

void* real_open(const char* path, std::uint32_t access, std::uint32_t share, std::uint32_t disposition,
                std::uint32_t flags) {
  return CreateFileA(path, access, share, nullptr, disposition, flags, nullptr);
}

int real_close(void* handle) { return CloseHandle(static_cast<HANDLE>(handle)) ? 1 : 0; }

int real_read(void* handle, void* buffer, std::uint32_t length, std::uint32_t* done, std::uint64_t offset) {
  // Passing an OVERLAPPED makes the read start at this offset instead of at the file pointer.
  OVERLAPPED o = at_offset(offset);
  DWORD n = 0;
  // The count is handed back even when the call fails, so the caller sees what moved before the
  // error.
  const BOOL ok = ReadFile(static_cast<HANDLE>(handle), buffer, length, &n, &o);
  *done = n;
  return ok ? 1 : 0;
}

int real_write(void* handle, const void* buffer, std::uint32_t length, std::uint32_t* done, std::uint64_t offset) {
  OVERLAPPED o = at_offset(offset);
  DWORD n = 0;
  const BOOL ok = WriteFile(static_cast<HANDLE>(handle), buffer, length, &n, &o);
  *done = n;
  return ok ? 1 : 0;
}

int real_size(void* handle, std::uint64_t* bytes) {
  LARGE_INTEGER n{};
  if (!GetFileSizeEx(static_cast<HANDLE>(handle), &n)) return 0;
  *bytes = static_cast<std::uint64_t>(n.QuadPart);
  return 1;
}

int real_truncate(void* handle, std::uint64_t length) {
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(length);
  // A length above the LONGLONG range would turn negative here; File::truncate refuses such
  // lengths before calling.
  if (!SetFilePointerEx(static_cast<HANDLE>(handle), to, nullptr, FILE_BEGIN)) return 0;
  return SetEndOfFile(static_cast<HANDLE>(handle)) ? 1 : 0;
}

int real_commit(void* handle) { return FlushFileBuffers(static_cast<HANDLE>(handle)) ? 1 : 0; }

int real_lock(void* handle, std::uint32_t flags, std::uint64_t offset, std::uint64_t length) {
  OVERLAPPED o = at_offset(offset);
  // The length is split into halves as the offset is; the third argument is reserved and must be
  // 0.
  return LockFileEx(static_cast<HANDLE>(handle), flags, 0, static_cast<DWORD>(length & 0xFFFFFFFFu),
                    static_cast<DWORD>(length >> 32), &o)
             ? 1
             : 0;
}

int real_unlock(void* handle, std::uint64_t offset, std::uint64_t length) {
  OVERLAPPED o = at_offset(offset);
  return UnlockFileEx(static_cast<HANDLE>(handle), 0, static_cast<DWORD>(length & 0xFFFFFFFFu),
                      static_cast<DWORD>(length >> 32), &o)
             ? 1
             : 0;
}

// Entries in the order FileSyscalls declares its members, from open through unlock.
constexpr FileSyscalls kReal{real_open,     real_close,  real_read, real_write, real_size,
                             real_truncate, real_commit, real_lock, real_unlock};

}  // namespace

FileSyscalls& file_syscalls() {
  // A copy of kReal, made on the first call; tests change this copy while kReal stays unchanged
  // for restoring entries.
  static FileSyscalls table = kReal;
  return table;
}

const FileSyscalls& real_file_syscalls() { return kReal; }

}  // namespace jq::platform::win32
