#include "console/posix/terminal_modes.hpp"

#include <unistd.h>

#include <array>
#include <cstring>

namespace jq {

namespace {

// Everything the handlers touch: plain data set up before they are
// installed.
int g_fd = -1;
termios g_saved{};
termios g_raw{};
char g_restore[128];
std::size_t g_restore_length = 0;
volatile std::sig_atomic_t g_close_requested = 0;
volatile std::sig_atomic_t g_resumed = 0;

constexpr std::array kCloseSignals = {SIGHUP, SIGTERM, SIGINT};
constexpr std::array kFatalSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGTRAP, SIGSYS};
constexpr std::size_t kHandled = kCloseSignals.size() + kFatalSignals.size() + 2;

struct PreviousAction {
  int signal;
  struct sigaction action;
};
std::array<PreviousAction, kHandled> g_previous{};

void give_back_terminal() {
  if (g_fd < 0) return;
  if (g_restore_length > 0) {
    ssize_t ignored = write(g_fd, g_restore, g_restore_length);
    (void)ignored;
  }
  tcsetattr(g_fd, TCSAFLUSH, &g_saved);
}

void raise_default(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
}

void on_fatal(int signal) {
  give_back_terminal();
  raise_default(signal);
}

// The first close signal is the console's close event: the keyboard layer
// reads it as the break key and the run ends in order. A second one while
// the first is still unread means the program is not listening (a long
// wait outside the keyboard): give the terminal back and end as asked.
void on_close(int signal) {
  if (g_close_requested) {
    on_fatal(signal);
    return;
  }
  g_close_requested = 1;
}

void on_suspend(int) {
  give_back_terminal();
  raise_default(SIGTSTP);
}

void on_continue(int) {
  if (g_fd >= 0) tcsetattr(g_fd, TCSAFLUSH, &g_raw);
  g_resumed = 1;
  struct sigaction action {};
  action.sa_handler = on_suspend;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTSTP, &action, nullptr);
}

void install(std::size_t slot, int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  g_previous[slot].signal = signal;
  sigaction(signal, &action, &g_previous[slot].action);
}

}  // namespace

TerminalModes::TerminalModes(int fd, std::string restore_bytes) : fd_(fd) {
  if (tcgetattr(fd, &g_saved) != 0) return;
  g_raw = g_saved;
  g_raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  g_raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  g_raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  g_raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  g_raw.c_cflag |= CS8;
  // Reads never block: the device waits in poll() with its own time-out.
  g_raw.c_cc[VMIN] = 0;
  g_raw.c_cc[VTIME] = 0;
  g_restore_length = std::min(restore_bytes.size(), sizeof g_restore);
  std::memcpy(g_restore, restore_bytes.data(), g_restore_length);
  g_fd = fd;
  g_close_requested = 0;
  g_resumed = 0;
  std::size_t slot = 0;
  for (int signal : kCloseSignals) install(slot++, signal, on_close);
  for (int signal : kFatalSignals) install(slot++, signal, on_fatal);
  install(slot++, SIGTSTP, on_suspend);
  install(slot++, SIGCONT, on_continue);
  // Keys typed before the start stay for the program to read; on the way
  // out unread keys are dropped, so the shell does not run them.
  raw_ = tcsetattr(fd, TCSANOW, &g_raw) == 0;
}

TerminalModes::~TerminalModes() {
  if (g_fd != fd_) return;
  for (const PreviousAction& previous : g_previous) {
    if (previous.signal != 0) sigaction(previous.signal, &previous.action, nullptr);
  }
  g_previous = {};
  give_back_terminal();
  g_fd = -1;
}

bool TerminalModes::take_close_request() {
  if (!g_close_requested) return false;
  g_close_requested = 0;
  return true;
}

bool TerminalModes::take_resumed() {
  if (!g_resumed) return false;
  g_resumed = 0;
  return true;
}

}  // namespace jq
