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

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/line_dialogue.hpp"
#include "support/subprocess.hpp"
#include "support/tmux_session.hpp"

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
  // Killed with its whole session after `deadline_seconds`; the result's
  // timed_out says so then.
  RunResult run(const std::vector<std::string>& argv, const std::filesystem::path& folder,
                const std::map<std::string, std::string>& environment = {}, int deadline_seconds = 120) const {
    return run_program(
        command(argv),
        RunOptions{.folder = folder.string(), .environment = environment, .deadline_ms = deadline_seconds * 1000});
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
