// The terminal binding on a pseudo-terminal: size, raw mode and its
// restoration, keys and the lone Escape, the close signals, the other
// signals that end the process, mouse reports asked for by the event mask,
// and a terminal that hangs up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

#include "console/key_table.hpp"
#include "console/posix/key_decoder.hpp"
#include "console/posix/terminal_device.hpp"
#include "platform/clock.hpp"
#include "support/env.hpp"

namespace jq {
namespace {

class TerminalDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winsize size{30, 100, 0, 0};
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    watch_ = dup(slave_);
    tcgetattr(watch_, &before_);
    device_ = std::make_unique<PosixTerminalDevice>(slave_);
    device_->start(DeviceOptions{});
  }
  void TearDown() override {
    device_.reset();
    close(watch_);
    close(master_);
  }
  // What the device sends, read until `done` holds for it (or the last
  // guard runs out). The pseudo-terminal hands bytes on through a kernel
  // work queue, so on a busy machine they can come well after the write;
  // a test reads until what it expects has come, never for a fixed while.
  template <class Done>
  std::string sent_until(Done done) {
    std::string out;
    char buffer[4096];
    const std::int64_t guard = platform::monotonic_ms() + kGuardMs;
    while (!done(out) && platform::monotonic_ms() < guard) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }
  std::string sent_until_text(const std::string& text) {
    return sent_until([&](const std::string& out) { return out.find(text) != std::string::npos; });
  }
  // Everything the device sent before now: a marker drawn now comes after
  // all of it. Returns what came before the marker's own bytes. Each marker
  // goes on a row of its own, so every one of its cells is sent.
  std::string sent_so_far() {
    const std::string marker = "#" + std::to_string(++markers_) + "#";
    device_->put_text(markers_, 0, 0x07, marker);
    std::string out = sent_until_text(marker);
    return out.substr(0, out.find(marker));
  }
  void type(const std::string& bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  int next_key(int mask = 128, int within_ms = kGuardMs) {
    std::int64_t end = platform::monotonic_ms() + within_ms;
    while (platform::monotonic_ms() < end) {
      if (int code = device_->read_key(mask)) return code;
      device_->wait_for_input(20);
    }
    return 0;
  }

  static constexpr int kGuardMs = 20000;
  // The terminal the device is started in: a UTF-8 xterm unless a test
  // starts it again in another.
  test::ScopedEnv locale_{"LC_ALL", "C.UTF-8"};
  test::ScopedEnv term_{"TERM", "xterm-256color"};
  int markers_ = 0;
  int master_ = -1;
  int slave_ = -1;
  int watch_ = -1;
  termios before_{};
  std::unique_ptr<PosixTerminalDevice> device_;
};

TEST_F(TerminalDeviceTest, TakesTheTerminalsSizeAndRawModeAndGivesThemBack) {
  EXPECT_EQ(device_->size().rows, 30);
  EXPECT_EQ(device_->size().columns, 100);
  termios during{};
  tcgetattr(watch_, &during);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(during.c_iflag & (IXON | ICRNL), 0u);
  device_->stop();
  termios after{};
  tcgetattr(watch_, &after);
  EXPECT_EQ(after.c_lflag, before_.c_lflag);
  EXPECT_EQ(after.c_iflag, before_.c_iflag);
  EXPECT_EQ(after.c_oflag, before_.c_oflag);
  // The restore sequence ends with the colours given back and the cursor
  // shown.
  std::string sent = sent_until([](const std::string& out) {
    const std::size_t colours = out.find("\x1b[0m");
    return colours != std::string::npos && out.find("\x1b[?25h", colours) != std::string::npos;
  });
  EXPECT_NE(sent.find("\x1b[0m"), std::string::npos);      // colours given back
  EXPECT_NE(sent.find("\x1b[?25h"), std::string::npos);    // cursor shown
  EXPECT_EQ(sent.find("\x1b[?1049h"), std::string::npos);  // never the alternate screen
}

TEST_F(TerminalDeviceTest, ModifiedKeysAreAskedForAtStartAndTheRequestTakenBackAtStop) {
  EXPECT_NE(sent_so_far().find("\x1b[>4;1m"), std::string::npos);
  device_->stop();
  std::string sent = sent_until_text("\x1b[>4m");
  EXPECT_NE(sent.find("\x1b[>4m"), std::string::npos) << sent;
  EXPECT_EQ(sent.find("\x1b[>4;1m"), std::string::npos) << "asked for once only";
}

TEST_F(TerminalDeviceTest, FramesInTheLineDrawingSetWhereTheLocaleHasNone) {
  device_->stop();
  test::ScopedEnv ascii("LC_ALL", "C");
  device_->start(DeviceOptions{});
  device_->put_text(2, 3, 0x4F, "ab\xC9\xCD\xBB");
  std::string sent = sent_until_text("lqk");
  EXPECT_NE(sent.find("\x1b[0;97;41mab\x1b(0lqk\x1b(B"), std::string::npos) << sent;
  device_->stop();
  // The set is left on the way out too (a signal may come inside a draw).
  sent = sent_until_text("\x1b[0m");
  EXPECT_NE(sent.find("\x1b(B\x1b[0m"), std::string::npos) << sent;
}

// At the way out a screen the program left blank in W/N is cleared in the
// terminal's own colours; one with anything on it, or one the program never
// drew over, stays as it is.
TEST_F(TerminalDeviceTest, ABlankScreenIsGivenBackInTheTerminalsColours) {
  const auto clear_all = [](ConsoleDevice& d) { d.put_repeated(0, 0, 0x07, ' ', d.size().rows * d.size().columns); };
  const auto report = [&](ConsoleDevice& d) {
    clear_all(d);
    d.write_standard_error("\r\nCancelled at: MAIN (5)\r\n");
  };
  struct Case {
    const char* what;
    std::function<void(ConsoleDevice&)> draw;
    bool cleared;
    bool error_stream_on_terminal = false;
  };
  const Case cases[] = {
      {"the normal end: all blank", clear_all, true},
      {"blanks written over text",
       [&](ConsoleDevice& d) {
         clear_all(d);
         d.put_text(5, 0, 0x07, "Zmienielem");
         d.put_repeated(5, 0, 0x07, ' ', 10);
       },
       true},
      {"error lines left",
       [&](ConsoleDevice& d) {
         clear_all(d);
         d.put_text(5, 0, 0x07, "Error BASE/1003");
       },
       false},
      {"a blank in another colour",
       [&](ConsoleDevice& d) {
         clear_all(d);
         d.put_text(5, 0, 0x70, " ");
       },
       false},
      {"part of the screen never drawn over", [](ConsoleDevice& d) { d.put_repeated(0, 0, 0x07, ' ', 100); }, false},
      {"nothing drawn", [](ConsoleDevice&) {}, false},
      // The cancel report goes to standard error; on this terminal it
      // stands beside the blank cells and must stay readable.
      {"a report on standard error, which is this terminal", report, false, true},
      {"a report on standard error elsewhere", report, true, false},
  };
  const int elsewhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
  // Everything up to the end of a stop's restore sequence (the cursor
  // shape given back, then shown), which is the last thing a stop sends.
  const auto through_stop = [&] { return sent_until_text("\x1b[0 q\x1b[?25h"); };
  device_->stop();
  through_stop();
  for (const Case& c : cases) {
    device_->start(DeviceOptions{.error_handle = c.error_stream_on_terminal ? watch_ : elsewhere});
    c.draw(*device_);
    device_->stop();
    const std::string sent = through_stop();
    const std::size_t clear = sent.find("\x1b[0m\x1b[2J");
    EXPECT_EQ(clear != std::string::npos, c.cleared) << c.what;
    // Cleared after the last cell drawn, before the terminal is given back.
    if (clear != std::string::npos) {
      EXPECT_LT(clear, sent.find("\x1b[>4m")) << c.what;
    }
  }
  close(elsewhere);
}

TEST_F(TerminalDeviceTest, AFlushIsDrawnWithExplicitColours) {
  device_->put_text(2, 3, 0x4F, "ab\xC9");
  std::string sent = sent_until_text("\u2554");
  EXPECT_NE(sent.find("\x1b[0;97;41mab\u2554"), std::string::npos) << sent;
}

TEST_F(TerminalDeviceTest, KeysAndTheLoneEscape) {
  type("a\x1b[A\r");
  EXPECT_EQ(next_key(), 'a');
  EXPECT_EQ(next_key(), 5);
  EXPECT_EQ(next_key(), 13);
  type("\x1b");
  std::int64_t start = platform::monotonic_ms();
  EXPECT_EQ(next_key(), 27);
  EXPECT_GE(platform::monotonic_ms() - start, KeyDecoder::kEscapeWaitMs - 5);
  type("\x03");
  EXPECT_EQ(next_key(), 3);  // Ctrl+C is a key, not a signal
}

TEST_F(TerminalDeviceTest, CloseSignalsBecomeTheBreakKey) {
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    raise(signal);
    EXPECT_EQ(device_->read_key(128), key::kBreak) << signal;
    EXPECT_EQ(device_->read_key(128), 0) << signal;
  }
}

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag;
}

// The signals nobody here asks for whose default action ends the process:
// a real one raised while the terminal is raw still ends it, by that
// signal, but the terminal has its modes back. One that the program was
// started with ignored stays ignored.
TEST(TerminalDeviceDeathTest, SignalsThatEndTheProcessGiveTheTerminalBackFirst) {
  struct Case {
    int signal;
    bool ignored_at_start;
  };
  const std::vector<Case> cases = {{SIGUSR1, false},  {SIGUSR2, false},  {SIGALRM, false}, {SIGVTALRM, false},
                                   {SIGPROF, false},  {SIGIO, false},    {SIGXCPU, false}, {SIGPWR, false},
                                   {SIGRTMIN, false}, {SIGRTMAX, false}, {SIGUSR1, true}};
  for (const Case& c : cases) {
    int master = -1;
    int slave = -1;
    winsize size{25, 80, 0, 0};
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    termios before{};
    tcgetattr(slave, &before);
    auto raise_while_raw = [&] {
      const rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      if (c.ignored_at_start) signal(c.signal, SIG_IGN);
      PosixTerminalDevice device(dup(slave));
      device.start(DeviceOptions{});
      raise(c.signal);
      device.stop();
      std::_Exit(0);
    };
    if (c.ignored_at_start) {
      EXPECT_EXIT(raise_while_raw(), ::testing::ExitedWithCode(0), "") << c.signal;
    } else {
      EXPECT_EXIT(raise_while_raw(), ::testing::KilledBySignal(c.signal), "") << c.signal;
    }
    termios after{};
    tcgetattr(slave, &after);
    EXPECT_TRUE(same_modes(before, after)) << "signal " << c.signal;
    // The request for modified keys is taken back as well.
    std::string sent;
    const auto taken_back = [&] { return sent.find("\x1b[>4m", sent.find("\x1b[>4;1m")) != std::string::npos; };
    for (const std::int64_t guard = platform::monotonic_ms() + 20000;
         !taken_back() && platform::monotonic_ms() < guard;) {
      pollfd p{master, POLLIN, 0};
      char buffer[4096];
      ssize_t n = poll(&p, 1, 100) > 0 ? read(master, buffer, sizeof buffer) : 0;
      if (n < 0) break;
      sent.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_TRUE(taken_back()) << "signal " << c.signal;
    close(slave);
    close(master);
  }
}

TEST_F(TerminalDeviceTest, MouseReportsOnlyWhileTheMaskAsksForThem) {
  sent_so_far();
  device_->read_key(128);
  EXPECT_EQ(sent_so_far().find("\x1b[?10"), std::string::npos) << "no mouse sequence for the keyboard alone";
  device_->read_key(255);
  EXPECT_NE(sent_until_text("\x1b[?1006h").find("\x1b[?1003h\x1b[?1006h"), std::string::npos);
  type("\x1b[<0;11;6M\x1b[<0;11;6m");
  EXPECT_EQ(next_key(255), key::kLeftDown);
  EXPECT_EQ(device_->mouse_row(), 5);
  EXPECT_EQ(device_->mouse_column(), 10);
  EXPECT_EQ(next_key(255), key::kLeftUp);
  type("\x1b[<0;11;6M");
  EXPECT_EQ(next_key(255), key::kLeftDouble);
  device_->read_key(128);
  EXPECT_NE(sent_until_text("\x1b[?1000l").find("\x1b[?1000l"), std::string::npos);
  type("\x1b[<0;11;6Mz");  // keyboard only: the click gives nothing
  EXPECT_EQ(next_key(128), 'z');
}

TEST_F(TerminalDeviceTest, WithoutMouseInputNoMouseCodes) {
  device_->stop();
  device_->start(DeviceOptions{.mouse = false});
  sent_so_far();
  device_->read_key(255);
  EXPECT_EQ(sent_so_far().find("\x1b[?1000h"), std::string::npos);
  type("\x1b[<0;11;6My");
  EXPECT_EQ(next_key(255), 'y');
}

TEST_F(TerminalDeviceTest, AHungUpTerminalHasNoKeyboard) {
  EXPECT_TRUE(device_->keyboard_present());
  close(master_);
  master_ = open("/dev/null", O_RDONLY);
  device_->read_key(128);
  EXPECT_FALSE(device_->keyboard_present());
}

}  // namespace
}  // namespace jq
