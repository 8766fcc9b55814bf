// Another program looking at the lock bytes of a table: a second open of
// the file that tries each byte without waiting and lets go at once.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file.hpp"

namespace jq::test {

class LockProbe {
 public:
  explicit LockProbe(const std::string& file) {
    open_ = file_.open(file, platform::Access::read_write, platform::Share::shared).ok();
  }
  bool is_open() const { return open_; }
  // True when some other open holds the byte.
  bool held(std::uint64_t offset) {
    if (!file_.lock(offset, 1, platform::LockWait::no_wait, platform::LockMode::exclusive).ok()) return true;
    file_.unlock(offset, 1);
    return false;
  }
  // Takes a byte for as long as this probe lives or until release().
  bool take(std::uint64_t offset) {
    return file_.lock(offset, 1, platform::LockWait::no_wait, platform::LockMode::exclusive).ok();
  }
  void release(std::uint64_t offset) { file_.unlock(offset, 1); }
  platform::File& file() { return file_; }

 private:
  platform::File file_;
  bool open_ = false;
};

}  // namespace jq::test
