// A program that keeps running while the test speaks to it, line by line
// over its standard input and output: the other workstations' programs
// (a Windows program under wine, an SMB client). POSIX only, header-only.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/file_read.hpp"
#include "support/patience.hpp"
#include "support/subprocess.hpp"

namespace jq::test {

// A program that keeps running while the test speaks to it: lines written
// to its standard input, lines read back from its standard output (with a
// deadline); standard error goes to a file. Closing its input asks it to
// end; the destructor waits a little for that, then kills it.
class LineDialogue {
 public:
  LineDialogue(const std::vector<std::string>& argv, const std::filesystem::path& folder) {
    int to_child[2];
    int from_child[2];
    if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe2 failed");
    }
    err_path_ = std::filesystem::temp_directory_path() /
                ("jq_dialogue_err_" + std::to_string(::getpid()) + "_" + std::to_string(counter()++));
    StartOptions options;
    options.folder = folder.string();
    options.input_fd = to_child[0];
    options.output_fd = from_child[1];
    options.error_path = err_path_.string();
    // A process group of its own, so the whole of it (wine's loader
    // included) can be ended together.
    options.new_session = false;
    try {
      child_ = start_program(argv, options);
    } catch (...) {
      for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) ::close(fd);
      throw;
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    in_ = to_child[1];
    out_ = from_child[0];
  }
  ~LineDialogue() {
    close_input();
    if (!wait_for_exit(5000)) child_.kill();
    if (out_ >= 0) ::close(out_);
    std::error_code ec;
    std::filesystem::remove(err_path_, ec);
  }
  LineDialogue(const LineDialogue&) = delete;
  LineDialogue& operator=(const LineDialogue&) = delete;

  bool send(const std::string& line) {
    const std::string bytes = line + "\n";
    return in_ >= 0 && ::write(in_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }

  // The next line the program wrote (without its line end); nothing when
  // it wrote none before the deadline or has ended.
  std::optional<std::string> read_line(int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      const std::size_t end = pending_.find('\n');
      if (end != std::string::npos) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0 || out_ < 0) return std::nullopt;
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buffer[512];
      const ssize_t n = ::read(out_, buffer, sizeof buffer);
      if (n <= 0) {
        ::close(out_);
        out_ = -1;
        continue;
      }
      pending_.append(buffer, static_cast<std::size_t>(n));
    }
  }

  // Sends one line and returns the one line of the answer ("" when none
  // came before the deadline).
  std::string ask(const std::string& line, int timeout_ms = kPatienceMs) {
    if (!send(line)) return "";
    return read_line(timeout_ms).value_or("");
  }

  // Ends it at once, as a crash or a power cut would.
  void kill() { child_.kill(); }

  void close_input() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
  }

  // True once the program has ended (its exit code is then exit_code()).
  bool wait_for_exit(int timeout_ms) { return child_.wait(timeout_ms); }
  int exit_code() const { return child_.exit_code(); }

  std::string error_output() const { return read_file(err_path_); }

 private:
  static std::atomic<int>& counter() {
    static std::atomic<int> n{0};
    return n;
  }

  ChildProcess child_;
  int in_ = -1;
  int out_ = -1;
  std::string pending_;
  std::filesystem::path err_path_;
};

}  // namespace jq::test
