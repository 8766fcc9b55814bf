// A stack overflow late in a run, while the terminal is raw: the SIGSEGV
// comes with no room left on the stack, so only a handler on a stack of
// its own can give the terminal back before the signal ends the process
// with its default action. The child of the death test is the program: it
// takes a pseudo-terminal into raw mode and recurses until the stack is
// gone.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include "console/posix/terminal_device.hpp"

namespace jq {
namespace {

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag;
}

// Deep frames that the compiler can neither fold into a loop nor drop: each
// one's bytes are read after the call below it returns, which it never does.
int recurse(int depth, int stop) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  if (depth == stop) return frame[0];
  return recurse(depth + 1, stop) + frame[0];
}

// Exit codes of the child that tell what went wrong before the overflow.
constexpr int kNotRaw = 3;
constexpr int kOverflowReturned = 4;

TEST(StackOverflowDeathTest, GivesTheTerminalBackAndEndsBySigsegv) {
  int master = -1;
  int slave = -1;
  winsize size{25, 80, 0, 0};
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  ASSERT_NE(before.c_lflag & ICANON, 0u) << "a fresh pseudo-terminal starts in canonical mode";

  auto overflow_while_raw = [&] {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    // However large the machine's stack limit, the overflow comes soon.
    rlimit stack{};
    getrlimit(RLIMIT_STACK, &stack);
    stack.rlim_cur = 2 * 1024 * 1024;
    setrlimit(RLIMIT_STACK, &stack);
    PosixTerminalDevice device(dup(slave));
    device.start(DeviceOptions{});
    termios raw{};
    if (tcgetattr(slave, &raw) != 0 || (raw.c_lflag & ICANON) != 0) std::_Exit(kNotRaw);
    // The stop is a value the compiler cannot know: the process id is
    // never negative.
    recurse(0, -static_cast<int>(getpid()) - 1);
    std::_Exit(kOverflowReturned);
  };
  EXPECT_EXIT(overflow_while_raw(), ::testing::KilledBySignal(SIGSEGV), "");

  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_TRUE(same_modes(before, after)) << "the terminal was left raw";
  close(slave);
  close(master);
}

}  // namespace
}  // namespace jq
