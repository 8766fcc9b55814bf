// platform::File on Windows: CreateFileA with share modes, ReadFile and
// WriteFile at offsets, SetEndOfFile, FlushFileBuffers, and LockFileEx /
// UnlockFileEx for byte ranges. GetLastError codes pass through unchanged.
// Every call on a file goes through the replaceable table of
// file_syscalls.hpp.
#include "platform/file.hpp"

#include <algorithm>
#include <map>

#include "platform/os_code.hpp"
#include "platform/win32/file_syscalls.hpp"
#include "platform/win32/plain_file.hpp"
#include "platform/win32/windows_api.hpp"

namespace jq::platform {

namespace {

// The byte that stands for the share mode where the OS has none (see the
// POSIX implementation). Windows enforces share modes itself, but a
// program on another system that reaches the same file (Linux, over a
// share or under wine) sees only byte-range locks: so a Windows open also
// takes this byte, shared for a shared open and exclusive for an exclusive
// one, and honours the byte when another program holds it. (kShareByte,
// file.hpp.)

constexpr DWORD kMaxTransfer = 0x40000000u;  // per ReadFile / WriteFile call

HANDLE handle_of(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

FileStatusKind kind_of_code(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return FileStatusKind::not_found;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return FileStatusKind::access_denied;
    case ERROR_SHARING_VIOLATION: return FileStatusKind::sharing_violation;
    case ERROR_LOCK_VIOLATION: return FileStatusKind::lock_conflict;
    case ERROR_HANDLE_EOF: return FileStatusKind::end_of_file;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE: return FileStatusKind::no_space;
    case ERROR_INVALID_HANDLE: return FileStatusKind::not_open;
    default: return FileStatusKind::other;
  }
}

FileStatus from_code(DWORD code) { return {kind_of_code(code), static_cast<int>(code)}; }
FileStatus last_error() { return from_code(GetLastError()); }

bool os_lock(HANDLE h, std::uint64_t offset, std::uint64_t length, LockWait wait, LockMode mode) {
  DWORD flags = 0;
  if (mode == LockMode::exclusive) flags |= LOCKFILE_EXCLUSIVE_LOCK;
  if (wait == LockWait::no_wait) flags |= LOCKFILE_FAIL_IMMEDIATELY;
  return win32::file_syscalls().lock(h, flags, offset, length) != 0;
}

bool os_unlock(HANDLE h, std::uint64_t offset, std::uint64_t length) {
  return win32::file_syscalls().unlock(h, offset, length) != 0;
}

// The ranges each open handle holds. Windows locks differ from the
// contract in two ways that this list mends: a handle that locks a range it
// already holds is refused (POSIX grants it again, and the contract says
// locks belong to the open), and closing a handle releases its locks "in a
// time that depends on available system resources" — on a network share
// a next program could still be refused; so close() releases them itself.
// Kept beside the File objects, by handle, since a handle is unique while
// it is open and File moves keep it.
struct HeldRange {
  std::uint64_t offset;
  std::uint64_t length;
  bool operator<(const HeldRange& other) const {
    return offset != other.offset ? offset < other.offset : length < other.length;
  }
};

std::map<HANDLE, std::map<HeldRange, LockMode>>& held_locks() {
  static std::map<HANDLE, std::map<HeldRange, LockMode>> table;
  return table;
}

void release_all(HANDLE h) {
  auto it = held_locks().find(h);
  if (it == held_locks().end()) return;
  for (const auto& [range, mode] : it->second) os_unlock(h, range.offset, range.length);
  held_locks().erase(it);
}

// Takes the share byte for a freshly opened handle; on failure the handle
// is closed. Held by another program in a way that excludes this open, the
// byte reads as the sharing violation that the OS would have given.
FileStatus take_share_byte(HANDLE h, Share share) {
  const LockMode mode = share == Share::exclusive ? LockMode::exclusive : LockMode::shared;
  if (os_lock(h, kShareByte, 1, LockWait::no_wait, mode)) return FileStatus::success();
  const DWORD code = GetLastError();
  win32::file_syscalls().close(h);
  if (code == ERROR_LOCK_VIOLATION) return {FileStatusKind::sharing_violation, kOsSharingViolation};
  return from_code(code);
}

DWORD share_flags(Share share) { return share == Share::shared ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0; }

}  // namespace

FileStatus File::open(const std::string& name, Access access, Share share) {
  close();
  const DWORD rights = access == Access::read_only ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  HANDLE h =
      win32::file_syscalls().open(name.c_str(), rights, share_flags(share), OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (h == INVALID_HANDLE_VALUE) return remember(last_error());
  FileStatus status = take_share_byte(h, share);
  if (!status.ok()) return remember(status);
  handle_ = reinterpret_cast<std::intptr_t>(h);
  access_ = access;
  return FileStatus::success();
}

FileStatus File::create(const std::string& name, Share share, bool replace) {
  close();
  // OPEN_ALWAYS, then emptied below: CREATE_ALWAYS would empty the file
  // before the share byte has been granted.
  // Only the error log is created, in the folder other workstations
  // share: never through a link, only as a plain file (plain_file.hpp).
  HANDLE h = win32::file_syscalls().open(name.c_str(), GENERIC_READ | GENERIC_WRITE, share_flags(share), OPEN_ALWAYS,
                                         win32::kPlainFileFlags);
  if (h == INVALID_HANDLE_VALUE) return remember(last_error());
  if (!win32::is_lone_side_file(h)) {
    win32::file_syscalls().close(h);
    return remember({FileStatusKind::access_denied, kOsAccessDenied});
  }
  FileStatus status = take_share_byte(h, share);
  if (!status.ok()) return remember(status);
  handle_ = reinterpret_cast<std::intptr_t>(h);
  access_ = Access::read_write;
  if (replace) return truncate(0);
  return FileStatus::success();
}

void File::close() {
  if (!is_open()) return;
  HANDLE h = handle_of(handle_);
  release_all(h);
  os_unlock(h, kShareByte, 1);
  win32::file_syscalls().close(h);
  handle_ = kNoHandle;
}

FileStatus File::read_at(std::uint64_t offset, void* buffer, std::size_t length, std::size_t& done) {
  done = 0;
  if (!is_open()) return remember({FileStatusKind::not_open, kOsInvalidHandle});
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (done < length) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(length - done, kMaxTransfer));
    std::uint32_t n = 0;
    if (!win32::file_syscalls().read(handle_of(handle_), bytes + done, chunk, &n, offset + done)) {
      const DWORD code = GetLastError();
      if (code == ERROR_HANDLE_EOF) return remember({FileStatusKind::end_of_file, kOsHandleEof});
      return remember(from_code(code));
    }
    // A synchronous read at or past the end succeeds with nothing read.
    if (n == 0) return remember({FileStatusKind::end_of_file, kOsHandleEof});
    done += n;
  }
  return FileStatus::success();
}

FileStatus File::write_at(std::uint64_t offset, const void* buffer, std::size_t length, std::size_t& done) {
  done = 0;
  if (!is_open()) return remember({FileStatusKind::not_open, kOsInvalidHandle});
  if (access_ == Access::read_only) return remember({FileStatusKind::access_denied, kOsAccessDenied});
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  while (done < length) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(length - done, kMaxTransfer));
    std::uint32_t n = 0;
    if (!win32::file_syscalls().write(handle_of(handle_), bytes + done, chunk, &n, offset + done)) {
      return remember(last_error());
    }
    if (n == 0) return remember({FileStatusKind::no_space, kOsDiskFull});
    done += n;
  }
  return FileStatus::success();
}

FileStatus File::size(std::uint64_t& bytes) {
  if (!is_open()) return remember({FileStatusKind::not_open, kOsInvalidHandle});
  if (!win32::file_syscalls().size(handle_of(handle_), &bytes)) return remember(last_error());
  return FileStatus::success();
}

FileStatus File::truncate(std::uint64_t bytes) {
  if (!is_open()) return remember({FileStatusKind::not_open, kOsInvalidHandle});
  if (access_ == Access::read_only) return remember({FileStatusKind::access_denied, kOsAccessDenied});
  if (bytes > static_cast<std::uint64_t>(INT64_MAX)) return remember({FileStatusKind::other, kOsInvalidParameter});
  if (!win32::file_syscalls().truncate(handle_of(handle_), bytes)) return remember(last_error());
  return FileStatus::success();
}

FileStatus File::commit() {
  if (!is_open()) return remember({FileStatusKind::not_open, kOsInvalidHandle});
  if (!win32::file_syscalls().commit(handle_of(handle_))) return remember(last_error());
  return FileStatus::success();
}

bool File::still_named(const std::string&) const { return true; }

FileStatus File::lock(std::uint64_t offset, std::uint64_t length, LockWait wait, LockMode mode) {
  if (!is_open()) return remember({FileStatusKind::not_open, kOsInvalidHandle});
  if (length == 0) return remember({FileStatusKind::other, kOsInvalidParameter});
  HANDLE h = handle_of(handle_);
  auto& held = held_locks()[h];
  const HeldRange range{offset, length};
  auto it = held.find(range);
  if (it != held.end() && (it->second == mode || it->second == LockMode::exclusive)) {
    return FileStatus::success();  // held already, as strongly as asked
  }
  if (it != held.end()) {
    // A shared lock made exclusive: Windows refuses an exclusive lock over
    // the handle's own shared one, so the shared one goes first, and comes
    // back if the exclusive one is refused.
    os_unlock(h, offset, length);
    if (!os_lock(h, offset, length, wait, mode)) {
      const FileStatus refused = last_error();
      if (!os_lock(h, offset, length, LockWait::no_wait, LockMode::shared)) held.erase(it);
      return remember(refused);
    }
    it->second = mode;
    return FileStatus::success();
  }
  if (!os_lock(h, offset, length, wait, mode)) return remember(last_error());
  held.emplace(range, mode);
  return FileStatus::success();
}

FileStatus File::unlock(std::uint64_t offset, std::uint64_t length) {
  if (!is_open()) return remember({FileStatusKind::not_open, kOsInvalidHandle});
  if (length == 0) return remember({FileStatusKind::other, kOsInvalidParameter});
  HANDLE h = handle_of(handle_);
  auto& held = held_locks()[h];
  auto it = held.find(HeldRange{offset, length});
  // Releasing what is not held changes nothing, as on POSIX.
  if (it == held.end()) return FileStatus::success();
  held.erase(it);
  if (!os_unlock(h, offset, length)) return remember(last_error());
  return FileStatus::success();
}

}  // namespace jq::platform
