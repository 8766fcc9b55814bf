// Windows programs of the Windows build run under wine from the Linux
// end-to-end tests. The Windows build folder comes from JQ_WIN_BUILD_DIR,
// or lies beside the Linux one (<build>/../build-win); a test whose program
// is not built skips. The programs run in a wine prefix of their own inside
// the Linux build folder, prepared once (under a lock, since tests run in
// parallel) with wine's "null" display driver: without a display, the
// default driver makes the first key of a program wait up to ten seconds for a
// desktop process that never starts. One wineserver serves every test and
// goes away by itself kWineServerLingerSeconds after the last program. POSIX
// only.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/tmux_session.hpp"

namespace jq::test {

inline constexpr int kWineServerLingerSeconds = 30;

inline std::filesystem::path win_build_dir() {
  if (const char* dir = std::getenv("JQ_WIN_BUILD_DIR"); dir != nullptr && *dir != '\0') return dir;
  return std::filesystem::path(JQ_BUILD_DIR).parent_path() / "build-win";
}

inline std::filesystem::path wine_binary() {
  if (const char* wine = std::getenv("JQ_WINE"); wine != nullptr && *wine != '\0') return wine;
  return "/usr/lib/wine/wine64";
}

inline std::filesystem::path wine_prefix() { return std::filesystem::path(JQ_BUILD_DIR) / "wine-e2e"; }

// The environment every wine command runs with: no display (the message
// box of an unrecoverable error then fails at once instead of waiting for
// a click), the private prefix, wine's debug channels off.
inline std::string wine_environment() {
  return "env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX=" + shell_quote(wine_prefix().string()) + " WINEDEBUG=-all";
}

// The command line that runs a Windows program under wine.
inline std::string wine_command(const std::filesystem::path& program, const std::string& arguments = "") {
  std::string line =
      wine_environment() + " " + shell_quote(wine_binary().string()) + " " + shell_quote(program.string());
  if (!arguments.empty()) line += " " + arguments;
  return line;
}

// Prepares the prefix on first use and makes sure its server runs. The
// server and the programs it starts get no standard handles of ours: a
// test's output pipe held by them would keep CTest waiting. False, with
// the reason in `why`, when wine cannot be made ready.
inline bool ensure_wine(std::string& why) {
  const std::filesystem::path prefix = wine_prefix();
  std::error_code ignored;
  std::filesystem::create_directories(prefix.parent_path(), ignored);
  const std::string lock_path = prefix.string() + ".lock";
  const int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
    why = "cannot lock " + lock_path;
    if (lock >= 0) ::close(lock);
    return false;
  }
  const std::string wine = shell_quote(wine_binary().string());
  const std::string server = shell_quote((wine_binary().parent_path() / "wineserver").string());
  const std::string quiet = " </dev/null >>" + shell_quote(prefix.string() + ".log") + " 2>&1";
  auto run = [&](const std::string& command) {
    return std::system((wine_environment() + " " + command + quiet).c_str()) == 0;
  };
  bool ready = std::filesystem::exists(prefix / ".jq-ready");
  if (!ready) {
    ready = run(wine + " wineboot -i") &&
            run(wine + " reg add 'HKCU\\Software\\Wine\\Drivers' /v Graphics /t REG_SZ /d null /f") &&
            // A program that crashes ends instead of waiting in the debugger.
            run(wine + " reg add 'HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug' /v Debugger "
                       "/t REG_SZ /d '' /f");
    // The desktop process that wineboot started still has the default
    // driver: the server and everything in the prefix end here, so that
    // the next start brings the desktop up with the null driver.
    run(server + " -k");
    run(server + " -w");
    if (!ready) {
      why = "wine could not prepare " + prefix.string() + " (see " + prefix.string() + ".log)";
    } else {
      std::ofstream(prefix / ".jq-ready") << "ready\n";
    }
  }
  // Exit status 2: a server already runs for the prefix.
  if (ready) run(server + " -p" + std::to_string(kWineServerLingerSeconds));
  ::flock(lock, LOCK_UN);
  ::close(lock);
  return ready;
}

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

// Skips the test unless the Windows program is built and wine is ready.
#define JQ_REQUIRE_WINE_PROGRAM(program)                                                                           \
  do {                                                                                                             \
    if (!std::filesystem::exists(program)) {                                                                       \
      GTEST_SKIP() << (program) << " is not built: build the Windows target (cmake --toolchain "                   \
                   << "cmake/mingw-w64.cmake) into " << ::jq::test::win_build_dir() << " or set JQ_WIN_BUILD_DIR"; \
    }                                                                                                              \
    if (!std::filesystem::exists(::jq::test::wine_binary())) {                                                     \
      GTEST_SKIP() << "wine is not installed (" << ::jq::test::wine_binary() << ")";                               \
    }                                                                                                              \
    std::string wine_why;                                                                                          \
    ASSERT_TRUE(::jq::test::ensure_wine(wine_why)) << wine_why;                                                    \
  } while (false)
