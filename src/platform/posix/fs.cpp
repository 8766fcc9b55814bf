// Whole-file services on POSIX.
#include "platform/fs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/file.hpp"
#include "platform/os_code.hpp"
#include "platform/posix/errno_map.hpp"
#include "platform/posix/plain_file.hpp"
#include "platform/process.hpp"

namespace jq::platform {

bool file_exists(const std::string& name) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool is_directory(const std::string& name) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// An open of the name for writing, as a plain file only (see
// plain_file.hpp); -1 with errno set otherwise. Nothing is emptied here:
// O_TRUNC would act before the descriptor could be looked at.
int open_plain_for_writing(const std::string& name, int flags) {
  if (posix::names_other_than_plain_file(name.c_str())) {
    errno = EACCES;
    return -1;
  }
  const int fd = ::open(name.c_str(), O_WRONLY | posix::kPlainFileFlags | flags, 0666);
  if (fd < 0) {
    // A link swapped in after the look (ELOOP), or a FIFO with no reader
    // (ENXIO): refused like the others.
    if (errno == ELOOP || errno == ENXIO) errno = EACCES;
    return -1;
  }
  if (!posix::is_lone_side_file(fd)) {
    ::close(fd);
    errno = EACCES;
    return -1;
  }
  return fd;
}

// 0, or the OS code of the write that failed (a write that makes no
// progress is a full disk).
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return os_code_from_errno(errno);
    if (n == 0) return kOsDiskFull;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// Whether the open descriptor is still the file the name leads to.
bool still_named(int fd, const std::string& name) {
  struct stat open_file {};
  struct stat named {};
  return ::fstat(fd, &open_file) == 0 && ::lstat(name.c_str(), &named) == 0 && open_file.st_dev == named.st_dev &&
         open_file.st_ino == named.st_ino;
}

// Whether another open of the file holds the share byte (file.hpp): a
// program that follows the protocol has the file open.
bool held_elsewhere(int fd) {
  struct flock request {};
  request.l_type = F_WRLCK;
  request.l_whence = SEEK_SET;
  request.l_start = static_cast<off_t>(kShareByte);
  request.l_len = 1;
  request.l_pid = 0;
  return ::fcntl(fd, F_OFD_GETLK, &request) != 0 || request.l_type != F_UNLCK;
}

}  // namespace

bool names_non_folder(const std::string& name) {
  struct stat st {};
  return ::lstat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool remove_empty_side_file(const std::string& name) {
  const int fd = open_plain_for_writing(name, 0);
  if (fd < 0) return false;
  struct stat st {};
  const bool removable = ::fstat(fd, &st) == 0 && st.st_size == 0 && !held_elsewhere(fd) && still_named(fd, name);
  const bool removed = removable && ::unlink(name.c_str()) == 0;
  ::close(fd);
  return removed;
}

bool truncate_if_exists(const std::string& name) {
  const int fd = open_plain_for_writing(name, 0);
  if (fd < 0) return false;
  const bool emptied = ::ftruncate(fd, 0) == 0;
  ::close(fd);
  return emptied;
}

int replace_plain_file(const std::string& name, std::string_view bytes) {
  const int fd = open_plain_for_writing(name, O_CREAT);
  if (fd < 0) return errno == ENOENT ? kOsPathNotFound : os_code_from_errno(errno);
  int code = ::ftruncate(fd, 0) == 0 ? 0 : os_code_from_errno(errno);
  if (code == 0) code = write_all(fd, bytes);
  // A file the bytes did not all reach says less than nothing: a reader
  // would take the part for the whole. It goes, emptied first so that only
  // an empty file is ever removed.
  const bool short_write = code != 0 && ::ftruncate(fd, 0) == 0;
  ::close(fd);
  if (short_write) remove_empty_side_file(name);
  return code;
}

int write_file(const std::string& name, std::string_view bytes, bool append) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  int fd = ::open(name.c_str(), flags, 0666);
  // With O_CREAT a missing file is made, so ENOENT can only be a missing
  // folder: "path not found", as Windows reports it.
  if (fd < 0) return errno == ENOENT ? kOsPathNotFound : os_code_from_errno(errno);
  write_handle(fd, bytes);
  ::close(fd);
  return 0;
}

int make_directory(const std::string& name) {
  if (::mkdir(name.c_str(), 0777) == 0) return 0;
  if (errno == ENOENT) return kOsPathNotFound;
  return os_code_from_errno(errno);
}

std::optional<std::string> absolute_name(const std::string& name) {
  if (!name.empty() && name.front() == '/') return name;
  // getcwd fails with ENOENT for a folder that was removed: such a folder
  // has no path that anyone could look in.
  char folder[PATH_MAX];
  if (::getcwd(folder, sizeof folder) == nullptr) return std::nullopt;
  std::string path(folder);
  if (path.back() != '/') path += '/';
  return path + name;
}

bool drive_ready(char drive_letter) {
  // No drive letters here: a path that names one cannot be made, so the
  // folder helper reports the drive as not ready instead of creating a
  // folder called "C:".
  return drive_letter == '\0';
}

}  // namespace jq::platform
