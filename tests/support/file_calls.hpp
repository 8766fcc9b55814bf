// FileCalls: the file layer's system calls watched and broken the same way
// on both bindings. Every call on a file is logged under a neutral name; a
// kind of call can be made to fail as a fault would (an I/O error, a full
// disk), after a number of calls that go through, or to move at most a few
// bytes per call; and every lock can be granted, as a FUSE daemon that
// takes all the locks of its mount as its own grants them (nothing then
// conflicts with anything, not even two opens of one file). Built on the binding's replaceable table of calls
// (file_calls_posix.hpp, file_calls_win32.hpp), which it puts back when it
// goes. One at a time.
#pragma once

#include <array>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/os_code.hpp"

namespace jq::test {

enum class FileCall { open, close, read, write, size, truncate, commit, lock, unlock };
inline constexpr std::size_t kFileCallKinds = 9;

inline std::string name_of(FileCall call) {
  static const std::array<const char*, kFileCallKinds> names = {"open",     "close",  "read", "write", "size",
                                                                "truncate", "commit", "lock", "unlock"};
  return names[static_cast<std::size_t>(call)];
}

// The faults a call can be given, and the OS code the file layer reports
// for each on both systems (EIO and ERROR_WRITE_FAULT, ENOSPC and
// ERROR_DISK_FULL).
enum class FileFault { io_error, disk_full };
inline int os_code_of(FileFault fault) {
  return fault == FileFault::disk_full ? platform::kOsDiskFull : platform::kOsWriteFault;
}

// What the binding's wrappers ask before each call: the platform part
// only turns the answer into the native failure. One lives at a time; the
// wrappers, plain functions, find it through current().
class FileCallPlan {
 public:
  FileCallPlan() { current() = this; }
  ~FileCallPlan() { current() = nullptr; }
  FileCallPlan(const FileCallPlan&) = delete;
  FileCallPlan& operator=(const FileCallPlan&) = delete;

  static FileCallPlan*& current() {
    static FileCallPlan* watching = nullptr;
    return watching;
  }

  // Calls of the kind fail from now on, once `after` more have gone
  // through: every one, or the next `times`.
  void fail(FileCall call, FileFault fault, int after = 0, int times = -1) {
    rule(call) = Rule{fault, after, times, limit_of(call)};
  }
  void heal(FileCall call) { rule(call).fault.reset(); }
  // Every lock and unlock is granted without reaching the system.
  void grant_every_lock() { forward_locks_ = true; }
  bool grants_every_lock() const { return forward_locks_; }
  // Reads and writes move at most `bytes` per call.
  void limit(FileCall call, std::size_t bytes) { rule(call).limit = bytes; }
  std::size_t limit_of(FileCall call) const { return rules_[static_cast<std::size_t>(call)].limit; }

  // Logs the call; the fault it must report, if any.
  std::optional<FileFault> take(FileCall call) {
    calls_.push_back(call);
    Rule& r = rule(call);
    if (!r.fault) return std::nullopt;
    if (r.after > 0) {
      --r.after;
      return std::nullopt;
    }
    const std::optional<FileFault> fault = r.fault;
    if (r.times > 0 && --r.times == 0) r.fault.reset();
    ++failures_[static_cast<std::size_t>(call)];
    return fault;
  }
  // How many calls of the kind were made to fail: a test that expects the
  // fault shows it took place.
  int failures(FileCall call) const { return failures_[static_cast<std::size_t>(call)]; }

  const std::vector<FileCall>& calls() const { return calls_; }
  std::vector<std::string> names() const {
    std::vector<std::string> all;
    for (FileCall c : calls_) all.push_back(name_of(c));
    return all;
  }
  std::size_t count(FileCall call) const {
    std::size_t n = 0;
    for (FileCall c : calls_) n += c == call;
    return n;
  }
  void clear() { calls_.clear(); }

 private:
  struct Rule {
    std::optional<FileFault> fault;
    int after = 0;
    int times = -1;  // failures still to come; -1: no end
    std::size_t limit = std::numeric_limits<std::size_t>::max();
  };
  Rule& rule(FileCall call) { return rules_[static_cast<std::size_t>(call)]; }

  std::array<Rule, kFileCallKinds> rules_{};
  std::array<int, kFileCallKinds> failures_{};
  std::vector<FileCall> calls_;
  bool forward_locks_ = false;
};

}  // namespace jq::test

#ifdef _WIN32
#include "support/file_calls_win32.hpp"
#else
#include "support/file_calls_posix.hpp"
#endif
