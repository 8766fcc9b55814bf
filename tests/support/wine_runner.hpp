// Windows programs of the Windows build (build-win) run from the Linux
// tests through wine: to their end (argv, folder, output, exit code), as a
// command line for tmux, or as a running program spoken to line by line
// over its standard input and output. POSIX only, header-only.
//
// Where things are:
//   - the Windows build folder: JQ_WIN_BUILD_DIR (CTest sets it for the
//     Linux tests), else <the Linux build folder>/../build-win;
//   - wine: /usr/lib/wine/wine64 (the environment variable JQ_WINE
//     overrides it);
//   - the wine prefix: <Windows build folder>/wine-console (the Windows
//     tests have their own, wine), with wine's null display driver, made
//     and kept running by cmake/wine-session.sh.
//
// Every run is in that prefix with WINEDEBUG=-all and without DISPLAY or
// WAYLAND_DISPLAY: no debug channels slowing each start and mixing into
// the output, and no window (a message box fails at once instead of
// waiting for a click that never comes).
//
// The wine session must be up before a test runs a program: a wine
// started without it starts a server of its own, over a second a run, and
// a prefix that was never made takes far longer. Linux tests that use wine
// live in tests/e2e/wine_*_test.cpp; CTest runs them inside the session
// (fixture "wine" in tests/CMakeLists.txt). A test first asks
// unavailable(): a Linux-only developer build (no build-win, no wine) then
// skips with the reason instead of failing.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/subprocess.hpp"
#include "support/tmux_session.hpp"

extern char** environ;

namespace jq::test {

class WineRunner {
 public:
  static constexpr const char* kDefaultWine = "/usr/lib/wine/wine64";

  WineRunner() : build_(find_build()), wine_(find_wine()) {}

  const std::filesystem::path& build_folder() const { return build_; }
  const std::string& wine() const { return wine_; }
  std::filesystem::path prefix() const { return build_ / "wine-console"; }

  // A program of the Windows build by its path inside the build folder
  // ("jqjob.exe", "e2e/e2e_lock_holder.exe"); an absolute path stays.
  std::filesystem::path program(const std::string& name) const {
    const std::filesystem::path p(name);
    return p.is_absolute() ? p : build_ / p;
  }

  // Why `program` cannot be run here, as the message of a skip; empty when
  // it can. Only what a Linux-only build lacks is a reason to skip: a
  // Windows build whose wine session was never started is a fault of the
  // run, reported by session_fault().
  std::string unavailable(const std::string& name) const {
    if (!std::filesystem::is_directory(build_)) {
      return "no Windows build in " + build_.string() +
             " (cmake -S . -B build-win -G Ninja --toolchain cmake/mingw-w64.cmake && cmake --build build-win)";
    }
    if (!std::filesystem::exists(program(name))) return program(name).string() + " is not built";
    if (::access(wine_.c_str(), X_OK) != 0) return "no wine at " + wine_ + " (Debian package wine64)";
    return {};
  }

  // Empty when the wine session of the build folder has been set up; else
  // what to do about it.
  std::string session_fault() const {
    if (std::filesystem::exists(prefix() / ".jq-ready")) return {};
    return "the wine prefix " + prefix().string() +
           " was never set up: run the test through CTest (fixture wine), or first: sh cmake/wine-session.sh start " +
           wine_ + " " + prefix().string() + " null-display";
  }

  // The argument vector that runs a Windows program under wine.
  std::vector<std::string> command(const std::vector<std::string>& argv) const {
    std::vector<std::string> out = {
        "/usr/bin/env",   "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "WINEPREFIX=" + prefix().string(),
        "WINEDEBUG=-all", wine_};
    for (std::size_t i = 0; i < argv.size(); ++i) out.push_back(i == 0 ? program(argv[0]).string() : argv[i]);
    return out;
  }

  // The same as one shell command, quoted (for JobInTerminal, which runs
  // it in the job's folder).
  std::string shell_command(const std::vector<std::string>& argv) const {
    std::string line;
    for (const std::string& word : command(argv)) line += (line.empty() ? "" : " ") + shell_quote(word);
    return line;
  }

  // A shell command line that runs the program in `folder`, for a terminal
  // (TmuxSession): the program becomes the shell, so it gets the terminal.
  std::string command_line(const std::vector<std::string>& argv, const std::filesystem::path& folder) const {
    return "cd " + shell_quote(folder.string()) + " && exec " + shell_command(argv);
  }

  // Runs the program to its end in `folder`, in a session of its own with
  // standard input from /dev/null and no terminal, its output captured.
  // Killed after `deadline_seconds`; exit code 137 then.
  RunResult run(const std::vector<std::string>& argv, const std::filesystem::path& folder,
                const std::map<std::string, std::string>& environment = {}, int deadline_seconds = 120) const {
    std::vector<std::string> full = {"/usr/bin/timeout", "-s", "KILL", std::to_string(deadline_seconds)};
    for (std::string& word : command(argv)) full.push_back(std::move(word));
    return run_program(full, folder.string(), environment);
  }

 private:
  static std::filesystem::path find_build() {
    if (const char* dir = std::getenv("JQ_WIN_BUILD_DIR"); dir != nullptr && *dir != '\0') return dir;
    std::filesystem::path linux_build;
    if (const char* dir = std::getenv("JQ_BUILD_DIR"); dir != nullptr && *dir != '\0') {
      linux_build = dir;
    } else {
#ifdef JQ_BUILD_DIR
      linux_build = JQ_BUILD_DIR;
#else
      linux_build = ".";
#endif
    }
    return (std::filesystem::absolute(linux_build) / ".." / "build-win").lexically_normal();
  }

  static std::string find_wine() {
    if (const char* wine = std::getenv("JQ_WINE"); wine != nullptr && *wine != '\0') return wine;
    return kDefaultWine;
  }

  std::filesystem::path build_;
  std::string wine_;
};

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
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own process group, so the whole of it (wine's loader included)
    // can be ended together.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::vector<std::string> words = argv;
    std::vector<char*> args;
    for (std::string& w : words) args.push_back(w.data());
    args.push_back(nullptr);
    const int rc = ::posix_spawn(&pid_, args[0], &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(to_child[0]);
    ::close(from_child[1]);
    in_ = to_child[1];
    out_ = from_child[0];
    if (rc != 0) {
      pid_ = 0;
      throw std::runtime_error("posix_spawn of " + argv.at(0) + " failed");
    }
  }
  ~LineDialogue() {
    close_input();
    if (pid_ > 0 && !wait_for_exit(5000)) {
      ::kill(-pid_, SIGKILL);
      wait_for_exit(5000);
    }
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
  void kill() {
    if (pid_ > 0) ::kill(-pid_, SIGKILL);
    wait_for_exit(10000);
  }

  void close_input() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
  }

  // True once the program has ended (its exit code is then exit_code()).
  bool wait_for_exit(int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (pid_ > 0) {
      int status = 0;
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        pid_ = 0;
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  int exit_code() const { return exit_code_; }

  std::string error_output() const {
    std::ifstream in(err_path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  static std::atomic<int>& counter() {
    static std::atomic<int> n{0};
    return n;
  }

  pid_t pid_ = 0;
  int in_ = -1;
  int out_ = -1;
  int exit_code_ = -1;
  std::string pending_;
  std::filesystem::path err_path_;
};

// Wine's console writes the console's white on black (attribute 0x07) as
// the terminal's default colours; tmux reports those as -1. Taken as white
// on black, a screen under wine compares with one drawn by the Linux build.
inline TerminalScreen with_console_colours(TerminalScreen screen) {
  for (auto& row : screen.cells) {
    for (TerminalCell& cell : row) {
      if (cell.foreground < 0) cell.foreground = 7;
      if (cell.background < 0) cell.background = 0;
    }
  }
  return screen;
}

}  // namespace jq::test

// Skips the test when this build cannot run the Windows program (no
// Windows build, the program not built, no wine) and fails it when the
// wine session of the run was never set up.
#define JQ_REQUIRE_WINE_PROGRAM(runner, name)                                         \
  do {                                                                                \
    if (const std::string wine_why = (runner).unavailable(name); !wine_why.empty()) { \
      GTEST_SKIP() << wine_why;                                                       \
    }                                                                                 \
    ASSERT_EQ((runner).session_fault(), "");                                          \
  } while (false)
