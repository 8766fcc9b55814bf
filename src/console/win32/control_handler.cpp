#include "console/win32/control_handler.hpp"

#include <atomic>

#include "console/win32/console_api.hpp"

namespace jq::win32 {

namespace {

// The handler runs on a thread the system starts for the event; the main
// thread reads and clears the flag. One word written by each side needs no
// lock: a break between the test and the clearing is reported once.
std::atomic<bool> break_requested{false};

// After the close event returns, the system ends the process at once; it
// waits for the handler up to its own time limit (five seconds) first. The
// handler waits here, within that limit, so the main thread can take the
// break and end the run in order: the cancel report, the tables closed,
// the console given back. The main thread's exit ends this wait with it.
constexpr DWORD kCloseGraceMs = 4500;

BOOL WINAPI control_handler(DWORD event) { return on_control_event(event) ? TRUE : FALSE; }

}  // namespace

bool on_control_event(unsigned long event) {
  if (event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return false;
  break_requested.store(true);
  if (event == CTRL_CLOSE_EVENT) Sleep(kCloseGraceMs);
  return true;
}

void install_control_handler() { SetConsoleCtrlHandler(control_handler, TRUE); }
void remove_control_handler() { SetConsoleCtrlHandler(control_handler, FALSE); }

bool take_break_request() { return break_requested.exchange(false); }
void clear_break_request() { break_requested.store(false); }

}  // namespace jq::win32
