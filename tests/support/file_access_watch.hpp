// Reads and writes of one file by any process, seen through inotify: the
// moment another program (the job) reads or writes its table, without a
// hook inside it. Reads and writes of the watching test itself count too,
// so a test reads and writes nothing of the file while it waits for one.
// Identical events that follow each other unread are merged into one by
// the kernel; a test therefore waits for a change of kind (a write, then
// the next read), never for a number of reads. Linux only.
#pragma once

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>

namespace jq::test {

class FileAccessWatch {
 public:
  static constexpr std::uint32_t kRead = IN_ACCESS;
  static constexpr std::uint32_t kWrite = IN_MODIFY;

  explicit FileAccessWatch(const std::string& path) : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    if (fd_ >= 0 && ::inotify_add_watch(fd_, path.c_str(), kRead | kWrite) < 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~FileAccessWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileAccessWatch(const FileAccessWatch&) = delete;
  FileAccessWatch& operator=(const FileAccessWatch&) = delete;

  bool is_open() const { return fd_ >= 0; }

  // Waits for the next event of the kind asked for (kRead or kWrite),
  // passing over events of the other kind; false at the deadline.
  bool next(std::uint32_t kind, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      while (!events_.empty()) {
        const std::uint32_t mask = events_.front();
        events_.pop_front();
        if ((mask & kind) != 0) return true;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (fd_ < 0 || left.count() <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) > 0) read_events();
    }
  }

 private:
  // Everything the kernel has queued, in order; a read can bring several.
  void read_events() {
    alignas(inotify_event) char buffer[4096];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      events_.push_back(event->mask);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }

  int fd_;
  std::deque<std::uint32_t> events_;
};

}  // namespace jq::test
