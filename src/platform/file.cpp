// What File does alike on every system: moving the handle and remembering
// the last failure. Opening, I/O and locks are in posix/ and win32/.
#include "platform/file.hpp"

namespace jq::platform {

File::~File() { close(); }

File::File(File&& other) noexcept : handle_(other.handle_), access_(other.access_), last_os_code_(other.last_os_code_) {
  other.handle_ = kNoHandle;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    access_ = other.access_;
    last_os_code_ = other.last_os_code_;
    other.handle_ = kNoHandle;
  }
  return *this;
}

FileStatus File::remember(FileStatus status) {
  if (!status.ok()) last_os_code_ = status.os_code;
  return status;
}

}  // namespace jq::platform
