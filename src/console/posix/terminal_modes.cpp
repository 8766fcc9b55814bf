#include "console/posix/terminal_modes.hpp"

#include <unistd.h>

#include <array>
#include <cstring>

#include "runtime/internal_error.hpp"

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

constexpr auto kCloseSignals = std::to_array<int>({SIGHUP, SIGTERM, SIGINT});
constexpr auto kFatalSignals = std::to_array<int>({SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGTRAP, SIGSYS});
// The other signals whose default action ends the process (the real-time
// ones too, see install_ending). Nobody here asks for them, so they still
// end it, but only after the terminal is given back; one that the parent
// had us ignore stays ignored. SIGPIPE is ignored for the whole run and
// SIGKILL cannot be caught.
constexpr auto kEndingSignals = std::to_array<int>({
    SIGUSR1,   SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO, SIGXCPU,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
});

// The actions in force before ours, by signal number; installed[n] tells
// which to put back.
std::array<struct sigaction, NSIG> g_previous{};
std::array<bool, NSIG> g_installed{};

// A stack overflow raises SIGSEGV with no room left on the stack: a handler
// on that stack could not even be entered, and the process would end with
// the terminal raw. The handlers run on a stack of their own. Static: the
// overflow may come at any moment, and memory may be exhausted as well.
alignas(16) char g_signal_stack[64 * 1024];
stack_t g_previous_stack{};
bool g_signal_stack_used = false;

void use_signal_stack() {
  stack_t stack{};
  stack.ss_sp = g_signal_stack;
  stack.ss_size = sizeof g_signal_stack;
  g_signal_stack_used = sigaltstack(&stack, &g_previous_stack) == 0;
}

void drop_signal_stack() {
  if (g_signal_stack_used) sigaltstack(&g_previous_stack, nullptr);
  g_signal_stack_used = false;
}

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
  action.sa_flags = SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTSTP, &action, nullptr);
}

void install(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  if (sigaction(signal, &action, &g_previous[static_cast<std::size_t>(signal)]) == 0) {
    g_installed[static_cast<std::size_t>(signal)] = true;
  }
}

void install_ending(int signal) {
  struct sigaction current {};
  if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
  install(signal, on_fatal);
}

void install_handlers() {
  use_signal_stack();
  for (int signal : kCloseSignals) install(signal, on_close);
  for (int signal : kFatalSignals) install(signal, on_fatal);
  for (int signal : kEndingSignals) install_ending(signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) install_ending(signal);
  install(SIGTSTP, on_suspend);
  install(SIGCONT, on_continue);
}

void remove_handlers() {
  for (std::size_t signal = 0; signal < g_installed.size(); ++signal) {
    if (g_installed[signal]) sigaction(static_cast<int>(signal), &g_previous[signal], nullptr);
  }
  g_installed = {};
  drop_signal_stack();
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
  install_handlers();
  // Every way out of the process gives the terminal back from the moment
  // it is raw: the signals above, and the stops of the runtime (an
  // exhausted allocation among them) through this release.
  install_terminal_release(give_back_terminal);
  // Keys typed before the start stay for the program to read; on the way
  // out unread keys are dropped, so the shell does not run them.
  raw_ = tcsetattr(fd, TCSANOW, &g_raw) == 0;
}

TerminalModes::~TerminalModes() {
  if (g_fd != fd_) return;
  remove_handlers();
  give_back_terminal();
  install_terminal_release(nullptr);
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
