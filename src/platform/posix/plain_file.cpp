#include "platform/posix/plain_file.hpp"

#include <sys/stat.h>

#include "platform/side_file_guard.hpp"

namespace jq::platform::posix {

bool names_other_than_plain_file(const char* name) {
  struct stat st {};
  return ::lstat(name, &st) == 0 && !S_ISREG(st.st_mode);
}

namespace {

// The table is looked up by its name (a symbolic link as the table's name
// is followed, as the table's open follows it): the one name another file
// has may be the table's only real name.
bool same_as_the_table(const struct stat& st) {
  const std::string& table = side_file_guard();
  if (table.empty()) return false;
  struct stat table_st {};
  if (::stat(table.c_str(), &table_st) != 0) return false;
  return table_st.st_dev == st.st_dev && table_st.st_ino == st.st_ino;
}

}  // namespace

bool is_lone_side_file(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) return false;
  return !same_as_the_table(st);
}

bool is_the_table(int fd) {
  struct stat st {};
  return fd >= 0 && ::fstat(fd, &st) == 0 && same_as_the_table(st);
}

}  // namespace jq::platform::posix
