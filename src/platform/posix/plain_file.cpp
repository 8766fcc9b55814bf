#include "platform/posix/plain_file.hpp"

#include <sys/stat.h>

namespace jq::platform::posix {

bool names_other_than_plain_file(const char* name) {
  struct stat st {};
  return ::lstat(name, &st) == 0 && !S_ISREG(st.st_mode);
}

bool is_plain_file(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace jq::platform::posix
