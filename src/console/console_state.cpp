/*
 * Keeps one function-local ConsoleState, built on first use around an already started null device,
 * and stores its address in g_state so console_state() can skip the static's guard afterwards.
 * install_console_device puts a device in place and resets the colours, cursor, shape and
 * type-ahead to match it.
 */
#include "console/console_state.hpp"

#include "console/null_device.hpp"

namespace jq {

namespace {

std::unique_ptr<ConsoleDevice> started_null_device() {
  auto device = std::make_unique<NullConsoleDevice>();
  device->start(DeviceOptions{});
  return device;
}

}  // namespace

constinit ConsoleState* console_state_detail::g_state = nullptr;

ConsoleState& console_state_detail::first_console_state() {
  static ConsoleState state = [] {
    ConsoleState s;
    s.device = started_null_device();
    return s;
  }();
  g_state = &state;
  return state;
}

ConsoleDevice& console_device() { return *console_state().device; }

void install_console_device(std::unique_ptr<ConsoleDevice> device) {
  ConsoleState& s = console_state();
  // A null pointer installs a freshly started null device, so console_device() can always
  // dereference without a check.
  s.device = device ? std::move(device) : started_null_device();
  s.colours = ColourTable();
  s.cursor = s.device->cursor_position();
  s.shape = 1;
  s.hidden_off_screen = false;
  s.typeahead.clear();
  s.start_size = s.device->size();
  s.last_look_ms = 0;
  s.statements_until_reading = 0;
}

// A 0 x 0 screen gives -1 here, so clipping against it rejects every row and column.
int max_row() { return console_device().size().rows - 1; }
int max_col() { return console_device().size().columns - 1; }
std::uint8_t current_attribute() { return console_state().colours.current_attribute(); }

}  // namespace jq
