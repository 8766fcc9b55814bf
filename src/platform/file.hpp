// platform::File: one open file as the table engine uses it. Owns the OS
// handle from open to close (the destructor closes). Every call returns a
// small FileStatus and never throws and never calls an error handler; the
// engine decides what a failure means.
//
// Contract shared by both implementations (posix/file.cpp, win32/file.cpp):
// - open() with Share::shared lets every other program open the file too;
//   Share::exclusive refuses every other open, and is refused while any
//   other open exists. A refusal is the sharing violation (OS code 32).
// - Byte-range locks belong to this open (not to the process): two File
//   objects on one file conflict with each other even in one process, and
//   closing one never drops the locks of another.
// - Out arguments are defined only when the status is ok, except `done` of
//   read_at/write_at, which always holds the bytes transferred.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace jq::platform {

// The byte that stands for an open's share mode (docs/DESIGN.md, the lock
// protocol): every open takes it, a shared lock for a shared open and an
// exclusive one for an exclusive open, never waiting.
inline constexpr std::uint64_t kShareByte = 0x7FFFFFFFFFFFFFFEull;

enum class Access : std::uint8_t { read_only, read_write };
enum class Share : std::uint8_t { shared, exclusive };
enum class LockWait : std::uint8_t { no_wait, wait };
enum class LockMode : std::uint8_t { exclusive, shared };

// The portable reading of a failure; os_code carries the Windows-style
// number (platform/os_code.hpp) that messages show.
enum class FileStatusKind : std::uint8_t {
  ok,
  not_found,  // file or folder missing
  access_denied,
  sharing_violation,  // another open refuses ours, or ours would refuse it
  lock_conflict,      // a byte range is held by another open
  end_of_file,        // a read stopped at the end of the file
  no_space,           // disk full or file-size limit
  not_open,
  other,
};

struct FileStatus {
  FileStatusKind kind = FileStatusKind::ok;
  int os_code = 0;

  bool ok() const { return kind == FileStatusKind::ok; }
  static FileStatus success() { return {}; }
};

class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens an existing file. The name reaches the OS exactly as given.
  FileStatus open(const std::string& name, Access access, Share share);
  // Opens the file for reading and writing, creating it when it does not
  // exist. With `replace` an existing file is emptied, but only once the
  // share mode has been granted, so a refused create destroys nothing.
  // Only a side file (fs.hpp) is created or opened: a name that is a
  // symbolic link (never followed), a FIFO, a device, a folder, a file with
  // more than one name or the table is refused with access denied, and
  // opening it never blocks.
  FileStatus create(const std::string& name, Share share, bool replace);
  // Closes the file; its locks go with it. Harmless when not open.
  void close();
  bool is_open() const { return handle_ != kNoHandle; }
  Access access() const { return access_; }

  // Positioned transfers that loop over partial transfers. A read that
  // meets the end of the file returns end_of_file with `done` < length; a
  // write that cannot finish returns the failure with `done` written.
  FileStatus read_at(std::uint64_t offset, void* buffer, std::size_t length, std::size_t& done);
  FileStatus write_at(std::uint64_t offset, const void* buffer, std::size_t length, std::size_t& done);

  FileStatus size(std::uint64_t& bytes);
  FileStatus truncate(std::uint64_t bytes);
  // Asks the OS to put the file's data on disk.
  FileStatus commit();

  // Byte-range locks. no_wait is granted or refused (lock_conflict) at
  // once; wait returns only when granted. Offsets are unsigned 64-bit; a
  // range the OS cannot name (on POSIX: beyond 2^63 - 1) is refused.
  FileStatus lock(std::uint64_t offset, std::uint64_t length, LockWait wait, LockMode mode);
  FileStatus unlock(std::uint64_t offset, std::uint64_t length);

  // Whether `name` still leads to this open file. While it is open here,
  // another program may rename a new file over the name or remove the name;
  // what is written here afterwards reaches no program that opens the name.
  // False when the name now leads to another file or to none; true when it
  // leads here, or when that cannot be told. On POSIX: the device and file
  // number of the name against those of this open. On Windows always true:
  // every open here leaves out FILE_SHARE_DELETE, so the system refuses to
  // rename over the name or remove it while the file is open.
  bool still_named(const std::string& name) const;

  // The OS code of the last failed call on this file (0 when none failed).
  int last_os_code() const { return last_os_code_; }

 private:
  static constexpr std::intptr_t kNoHandle = -1;

  FileStatus remember(FileStatus status);

  std::intptr_t handle_ = kNoHandle;  // a descriptor on POSIX, a HANDLE on Windows
  Access access_ = Access::read_only;
  int last_os_code_ = 0;
};

}  // namespace jq::platform
