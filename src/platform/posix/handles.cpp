// Handle numbers on POSIX: the standard descriptors held, a number named by
// a switch held, SIGPIPE.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/fs.hpp"
#include "platform/posix/plain_file.hpp"
#include "platform/process.hpp"

namespace jq::platform {

namespace {

constexpr const char* kNullDevice = "/dev/null";

int open_null() {
  int fd;
  do {
    fd = ::open(kNullDevice, O_RDWR | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

bool handle_open(int handle) { return handle >= 0 && ::fcntl(handle, F_GETFD) != -1; }

bool handle_is_the_table(int handle) { return posix::is_the_table(handle); }

// open() returns the lowest free number, so opening the null device once
// per missing standard descriptor fills exactly the gaps among 0, 1 and 2.
// These stay open for the whole run and are not closed on exec, as a
// standard descriptor would not be.
void hold_standard_handles() {
  for (int handle = 0; handle <= 2; ++handle) {
    if (handle_open(handle)) continue;
    const int fd = ::open(kNullDevice, O_RDWR);
    if (fd < 0) return;  // nothing left to hold them with
    if (fd > 2) {
      ::close(fd);
      return;
    }
  }
}

void hold_handle(int handle) {
  if (handle < 0 || handle_open(handle)) return;
  const int fd = open_null();
  if (fd < 0 || fd == handle) return;
  ::dup2(fd, handle);
  ::close(fd);
}

void ignore_broken_pipes() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace jq::platform
