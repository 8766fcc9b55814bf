// Whether some program waits for a byte-range lock of a file: its request
// sits in the kernel's queue behind a lock that another open holds. A test
// lets go of a lock once the waiter is seen waiting, and then checks that
// the grant came after the release: the order of the events, not a time.
#pragma once

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <fstream>
#include <string>

namespace jq::test {

// On Linux /proc/locks lists a waiting request with "->" before it, and
// the file by its device and inode. Where the queue cannot be seen (no
// /proc/locks; Windows, whose waits wine keeps in its own server) the
// answer is true at once: the release then comes at once, and the test
// still checks the order.
inline bool lock_request_waiting(const std::string& file) {
#ifdef _WIN32
  (void)file;
  return true;
#else
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return false;
  std::ifstream locks("/proc/locks");
  if (!locks) return true;
  const std::string inode = ":" + std::to_string(st.st_ino) + " ";
  std::string line;
  while (std::getline(locks, line)) {
    if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos) return true;
  }
  return false;
#endif
}

}  // namespace jq::test
