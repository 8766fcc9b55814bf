// Records the system calls of the file layer in order, by wrapping the
// entries of its system-call table; the guard puts the real ones back.
#pragma once

#include <fcntl.h>

#include <string>
#include <vector>

#include "platform/posix/file_syscalls.hpp"

namespace jq::test {

class SyscallLog {
 public:
  // The wrappers capture nothing, so they reach the log and the failure flag only through the
  // static accessors below.
  SyscallLog() {
    // The log is static and outlives each instance, so it is emptied here and every new log starts
    // with no calls.
    calls() = {};
    auto& sys = platform::posix::file_syscalls();
    sys.pread = [](int fd, void* b, std::size_t n, std::int64_t o) -> long {
      calls().push_back("pread");
      return platform::posix::real_file_syscalls().pread(fd, b, n, o);
    };
    sys.pwrite = [](int fd, const void* b, std::size_t n, std::int64_t o) -> long {
      calls().push_back("pwrite");
      // While the flag is set, the comma expression sets errno to ENOSPC and returns -1 without
      // calling the real pwrite; the call is still logged.
      return failing_writes() ? (errno = ENOSPC, -1L) : platform::posix::real_file_syscalls().pwrite(fd, b, n, o);
    };
    sys.file_size = [](int fd, std::int64_t* n) {
      calls().push_back("size");
      return platform::posix::real_file_syscalls().file_size(fd, n);
    };
    sys.fsync = [](int fd) {
      calls().push_back("fsync");
      return platform::posix::real_file_syscalls().fsync(fd);
    };
    sys.ftruncate = [](int fd, std::int64_t n) {
      calls().push_back("truncate");
      return platform::posix::real_file_syscalls().ftruncate(fd, n);
    };
    sys.lock = [](int fd, int command, void* request) {
      const auto* r = static_cast<const struct flock*>(request);
      // The request is read as a struct flock: F_UNLCK is logged as "unlock", and any other lock
      // type as "lock".
      calls().push_back(r->l_type == F_UNLCK ? "unlock" : "lock");
      return platform::posix::real_file_syscalls().lock(fd, command, request);
    };
  }
  // Only the flag is reset, so the recorded calls can still be read after the log is destroyed.
  ~SyscallLog() { failing_writes() = false; }
  SyscallLog(const SyscallLog&) = delete;
  SyscallLog& operator=(const SyscallLog&) = delete;

  static std::vector<std::string>& calls() {
    static std::vector<std::string> log;
    return log;
  }
  // While set, every write fails as on a full disk.
  static bool& failing_writes() {
    static bool on = false;
    return on;
  }
  void clear() { calls().clear(); }
  std::size_t count(const std::string& name) const {
    std::size_t n = 0;
    // Each exact match adds one, so for the log pread, pwrite, pread, count("pread") is 2.
    for (const auto& c : calls()) n += c == name;
    return n;
  }

 private:
  // Built before the constructor body swaps the entries, and destroyed after the destructor body
  // runs.
  platform::posix::FileSyscallsGuard guard_;
};

}  // namespace jq::test
