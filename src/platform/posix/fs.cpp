// Whole-file services on POSIX.
#include "platform/fs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os_code.hpp"
#include "platform/posix/errno_map.hpp"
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

bool truncate_if_exists(const std::string& name) {
  int fd = ::open(name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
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

bool drive_ready(char drive_letter) {
  // No drive letters here: a path that names one cannot be made, so the
  // folder helper reports the drive as not ready instead of creating a
  // folder called "C:".
  return drive_letter == '\0';
}

}  // namespace jq::platform
