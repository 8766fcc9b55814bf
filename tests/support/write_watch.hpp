// WriteWatch: when a file reached given states, dated by the file system.
// A thread of its own reads the file over and over; a look whose
// modification time did not change while the bytes were read dates every
// byte of it by that time, the kernel's stamp of the last write. So the
// time between two writes is measured exactly however late a busy machine
// lets the watcher look, as long as it looks once between them. POSIX only.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/file_read.hpp"

namespace jq::test {

class WriteWatch {
 public:
  using State = std::function<bool(const std::string& bytes)>;

  // Watches `file` for each state; a state must name the bytes of one
  // write (for a later record, that an earlier one is written and the
  // later one not yet), since a look is dated by its last write.
  WriteWatch(std::filesystem::path file, std::vector<State> states)
      : file_(std::move(file)), states_(std::move(states)), stamps_(states_.size()) {
    thread_ = std::thread([this] { run(); });
  }
  ~WriteWatch() { stop(); }
  WriteWatch(const WriteWatch&) = delete;
  WriteWatch& operator=(const WriteWatch&) = delete;

  void stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }

  // The modification time (nanoseconds) of the first look in each state.
  std::optional<std::int64_t> stamp(std::size_t state) {
    std::lock_guard<std::mutex> lock(mutex_);
    return stamps_.at(state);
  }

  // Milliseconds from the write that made state `from` to the one that
  // made state `to`; nothing when either was never seen.
  std::optional<std::int64_t> ms_between(std::size_t from, std::size_t to) {
    const auto a = stamp(from);
    const auto b = stamp(to);
    if (!a || !b) return std::nullopt;
    return (*b - *a) / 1000000;
  }

 private:
  static std::optional<std::int64_t> modified_ns(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return std::nullopt;
    return std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  }

  void look() {
    const auto before = modified_ns(file_);
    const std::string bytes = read_file(file_);
    const auto after = modified_ns(file_);
    if (!before || before != after) return;  // written meanwhile: the look has no one date
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = 0; i < states_.size(); ++i) {
      if (!stamps_[i] && states_[i](bytes)) stamps_[i] = *after;
    }
  }

  void run() {
    while (running_) {
      look();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    look();
  }

  std::filesystem::path file_;
  std::vector<State> states_;
  std::vector<std::optional<std::int64_t>> stamps_;
  std::mutex mutex_;
  std::atomic<bool> running_{true};
  std::thread thread_;
};

}  // namespace jq::test
