// Bytes the terminal binding sends for the job's window and for a full
// screen clear, next to the minimum: the characters of the cells that
// changed, in the terminal's encoding. The bound is 1.5 x minimum + 20
// bytes per row touched. It also counts write() calls per flush (one is
// the rule). Runs the real binding on a pseudo-terminal.
//
//   build/bench/bench_console_bytes
#include <pty.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "console/colour.hpp"
#include "console/console.hpp"
#include "console/console_state.hpp"
#include "console/posix/charset.hpp"
#include "console/posix/terminal_device.hpp"
#include "console/screen.hpp"
#include "runtime/settings.hpp"

namespace {

// Descriptor of the terminal's slave side; at -1 the write() wrapper matches no real descriptor
// and counts nothing.
std::atomic<int> g_tty_fd{-1};
// Set to zero just before each scenario's operation and read just after, so it holds the writes of
// that operation alone.
std::atomic<int> g_tty_writes{0};

}  // namespace

// Counts the writes to the terminal; everything else goes straight on.
extern "C" ssize_t write(int fd, const void* buffer, size_t count) {
  // Defined in the program, this write() stands in front of the C library's for every caller, the
  // console binding included; the system call is made through syscall() so the wrapper does not
  // call itself.
  if (fd == g_tty_fd.load()) g_tty_writes.fetch_add(1);
  return syscall(SYS_write, fd, buffer, count);
}

namespace {

using jq::Item;

// Drains the terminal's other end and counts what arrives.
class PtyReader {
 public:
  // thread_ is the last field, so master_, stop_ and received_ are initialised before run() starts
  // on the new thread.
  explicit PtyReader(int master) : master_(master), thread_([this] { run(); }) {}
  ~PtyReader() {
    // run() checks stop_ at least every 10 ms (the select timeout), which bounds how long the join
    // waits.
    stop_ = true;
    thread_.join();
  }
  std::size_t take() {
    // Let the last bytes arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Returns the bytes counted since the previous take() and restarts the count at zero.
    return received_.exchange(0);
  }

 private:
  void run() {
    char buffer[65536];
    while (!stop_) {
      fd_set set;
      FD_ZERO(&set);
      FD_SET(master_, &set);
      timeval timeout{0, 10000};
      // A timeout or an error only loops back to check stop_; read() is reached only when select
      // reports data.
      if (select(master_ + 1, &set, nullptr, nullptr, &timeout) <= 0) continue;
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) received_ += static_cast<std::size_t>(n);
    }
  }
  int master_;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> received_{0};
  std::thread thread_;
};

struct Minimum {
  std::size_t bytes = 0;
  int rows = 0;
};

// Compares the two screens cell by cell: each unequal cell adds the encoded length of its new
// character, and a row counts once if any of its cells changed. Three changed single-byte cells in
// one row give 3 bytes and 1 row.
Minimum minimum_between(const jq::ScreenBuffer& before, const jq::ScreenBuffer& after, const jq::OutputGlyphs& glyphs) {
  Minimum m;
  for (int r = 0; r < after.rows(); ++r) {
    bool touched = false;
    for (int c = 0; c < after.columns(); ++c) {
      if (before.at(r, c) == after.at(r, c)) continue;
      m.bytes += glyphs[after.at(r, c).character].size();
      touched = true;
    }
    m.rows += touched ? 1 : 0;
  }
  return m;
}

struct Scenario {
  const char* name;
  std::function<void()> prepare;
  std::function<void()> operation;
  // The writes allowed; the two scenarios that make two calls set it to 2.
  int calls = 1;  // operations called, each at most one flush
};

}  // namespace

int main() {
  int master = -1;
  int slave = -1;
  // 25 rows by 80 columns, the sizes the text-screen loops below fill.
  winsize size{25, 80, 0, 0};
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    std::perror("openpty");
    return 1;
  }
  setenv("TERM", "xterm-256color", 1);
  setenv("LANG", "C.UTF-8", 1);
  g_tty_fd = slave;
  PtyReader reader(master);
  jq::create_settings();
  auto device = std::make_unique<jq::PosixTerminalDevice>(slave);
  // Kept after ownership passes to the console, to read the screen before and after each
  // operation; used only before stop_console().
  auto* terminal = device.get();
  jq::start_console(std::move(device));
  const jq::TerminalCharset charset = jq::make_terminal_charset(jq::kConsoleCodePage, jq::locale_codeset());

  auto full_text_screen = [] {
    jq::SETCOLOR(Item("W/B"));
    for (int r = 0; r < 25; ++r) {
      std::string line;
      // Each row starts 7 letters on from the one above (row 0 at 'a', row 1 at 'h'), so
      // neighbouring rows differ and a scroll changes every cell.
      for (int c = 0; c < 80; ++c) line += static_cast<char>('a' + (r * 7 + c) % 26);
      jq::DISPOUTAT(Item(r), Item(0), Item(line));
    }
    jq::SETCOLOR(Item(""));
  };
  auto cleared_screen = [] {
    jq::SETCOLOR(Item(""));
    jq::SCROLL();
  };
  const Scenario scenarios[] = {
      {"job window: SCROLL(15,30,19,72)", cleared_screen,
       [] {
         jq::SETCOLOR(Item("W+/R"));
         jq::SCROLL(Item(15), Item(30), Item(19), Item(72));
       }},
      {"job window: DISPBOX(15,30,19,72,2)", [] {},
       [] { jq::DISPBOX(Item(15), Item(30), Item(19), Item(72), Item(2)); }},
      {"job window: DEVPOS(17,38)+DEVOUT(text)", [] {},
       [] {
         jq::DEVPOS(Item(17), Item(38));
         jq::DEVOUT(Item("Zmienielem     12 pozycji"));
       },
       2},
      {"job window restored: RESTSCREEN", [] {},
       [] { jq::RESTSCREEN(Item(15), Item(30), Item(20), Item(72), Item(std::string(6 * 43 * 2, '\0'))); }},
      {"full-screen SCROLL() over text", full_text_screen, [] { jq::SCROLL(); }},
      {"QOUT on the last row (screen scrolls)", full_text_screen,
       [] {
         jq::SETPOS(Item(24), Item(0));
         jq::QOUT(jq::args("one more line"));
       },
       2},
      {"ALERT-sized box with fill", cleared_screen,
       [] {
         jq::DISPBOX(Item(10), Item(24), Item(14), Item(55), Item(std::string(jq::kSingleFrame) + " "), Item("W+/R"));
       }},
  };

  std::printf("%-40s %8s %8s %6s %8s %6s %12s\n", "operation", "sent", "minimum", "rows", "allowed", "ratio",
              "writes/calls");
  bool all_within = true;
  for (const Scenario& s : scenarios) {
    s.prepare();
    // Drops what prepare() sent, so the next take() counts only the operation.
    reader.take();
    // A copy, taken before the operation changes the screen.
    const jq::ScreenBuffer before = terminal->screen();
    g_tty_writes = 0;
    s.operation();
    const int writes = g_tty_writes.load();
    const std::size_t sent = reader.take();
    Minimum m = minimum_between(before, terminal->screen(), charset.glyphs);
    // For 100 minimum bytes over 4 rows the bound is 1.5 x 100 + 20 x 4 = 230 bytes.
    const double allowed = 1.5 * static_cast<double>(m.bytes) + 20.0 * m.rows;
    // Both limits must hold: bytes within the bound and no more writes than calls.
    const bool within = static_cast<double>(sent) <= allowed && writes <= s.calls;
    all_within = all_within && within;
    // With no changed cells the ratio is printed as 0 instead of dividing by zero.
    std::printf("%-40s %8zu %8zu %6d %8.0f %6.2f %10d/%d%s\n", s.name, sent, m.bytes, m.rows, allowed,
                m.bytes ? static_cast<double>(sent) / static_cast<double>(m.bytes) : 0.0, writes, s.calls,
                within ? "" : "  OVER");
  }
  jq::stop_console();
  std::printf("%s\n", all_within ? "all within 1.5 x minimum + 20 bytes per row, one write per flush"
                                 : "SOME OPERATIONS SENT MORE THAN ALLOWED");
  // Non-zero exit if any scenario went over.
  return all_within ? 0 : 1;
}
