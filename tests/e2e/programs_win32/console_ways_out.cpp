// Test-only Windows program: the ways out of a run that the job itself
// cannot be made to take under wine. It shows "ways out: WAY" on the
// cleared screen, waits in INKEY for the key "g", then leaves by WAY:
//
//   break   Ctrl+Break: the control handler called as the system calls it,
//           on a thread of its own (wine's console cannot send the event);
//           the waiting INKEY takes the break and the run is cancelled
//   close   the same for the console window's close event: the handler
//           holds the process while the run ends in order
//   memory  an allocation that cannot be met: unrecoverable error 9006
//   early   the console device alone, started without the console's
//           start-up, then unrecoverable error 9003: only the release the
//           binding installs with its modes can give them back
//
// The first three run in the real process entry, start-up and shutdown
// (exit code 0 after a cancel, 1 after an unrecoverable error).
#include <cstddef>
#include <limits>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "console/binding.hpp"
#include "console/keyboard.hpp"
#include "console/screen.hpp"
#include "console/win32/console_api.hpp"
#include "console/win32/control_handler.hpp"
#include "process/entry.hpp"
#include "runtime/call_stack.hpp"
#include "runtime/internal_error.hpp"

namespace {

using jq::Item;

constexpr int kGo = 'g';
// More than any address space holds: refused at once (a size that only
// exceeds the machine's memory has wine's heap search for a long while).
constexpr std::size_t kBeyondMemory = std::numeric_limits<std::size_t>::max() / 2;

// The system's side of the console's events: the handler on a thread of
// its own. The thread is left to the end of the process, as the system's
// is.
void system_sends(unsigned long event) {
  std::thread([event] { jq::win32::on_control_event(event); }).detach();
}

void leave_by(const std::string& way) {
  jq::ProcFrame frame("WAYS_OUT", "console_ways_out");
  frame.at(1);
  jq::SCROLL();
  jq::DISPOUTAT(Item(0), Item(0), Item("ways out: " + way));
  while (jq::INKEY(jq::args(0)).as_int64() != kGo) frame.at(2);
  frame.at(3);
  if (way == "break") system_sends(CTRL_BREAK_EVENT);
  if (way == "close") system_sends(CTRL_CLOSE_EVENT);
  if (way == "memory") {
    void* volatile refused = ::operator new(kBeyondMemory);
    (void)refused;
  }
  for (int line = 4;; ++line) {
    frame.at(line);
    jq::INKEY(jq::args(0));
  }
}

// The device without the console's start-up: no release of the console is
// hooked, as in the moments of start-up before the console's own release
// is installed.
[[noreturn]] void device_alone() {
  std::unique_ptr<jq::ConsoleDevice> device = jq::make_platform_device();
  device->start(jq::DeviceOptions{});
  device->put_text(0, 0, 0x07, "ways out: early");
  while (device->read_key(jq::kEventKeyboard) != kGo) device->wait_for_input(20);
  jq::internal_error(9003);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string way = argc > 1 ? argv[1] : "";
  if (way == "early") device_alone();
  jq::run_process(argc, argv, [way](const std::vector<std::string>&) { leave_by(way); });
}
