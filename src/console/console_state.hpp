// The console layer's process-wide state: the device, the colour table,
// the logical cursor and its shape, the type-ahead buffer and the copies of
// console output. One instance, from console start-up to shutdown; before
// start-up (and after stop) a device without a terminal stands in, so every
// operation works at any time.
#pragma once

#include <cstdint>
#include <memory>

#include "console/colour_table.hpp"
#include "console/device.hpp"
#include "console/output_files.hpp"
#include "console/typeahead.hpp"

namespace jq {

struct ConsoleState {
  std::unique_ptr<ConsoleDevice> device;
  bool started = false;
  ColourTable colours;
  CursorPosition cursor;           // logical; may lie just off the screen
  int shape = 1;                   // SETCURSOR's shape
  bool hidden_off_screen = false;  // the device shows shape 0 meanwhile
  TypeaheadBuffer typeahead;
  OutputFiles files;
  // The keyboard layer's ration of looks while the job works (keyboard.cpp).
  std::int64_t last_look_ms = 0;     // when poll_console last read the device
  int statements_until_reading = 0;  // before poll_console reads the clock again
  ScreenSize start_size;
};

namespace console_state_detail {
// Set by the first use. The job's statements reach the state at every
// statement, so the usual case is a test of this pointer rather than of a
// guard for a function's local.
extern ConsoleState* g_state;
ConsoleState& first_console_state();
}  // namespace console_state_detail

inline ConsoleState& console_state() {
  ConsoleState* state = console_state_detail::g_state;
  return state != nullptr ? *state : console_state_detail::first_console_state();
}
ConsoleDevice& console_device();

// Puts a device in place (started by the caller) and resets the state
// around it: colours, cursor from the device, shape 1, empty type-ahead.
void install_console_device(std::unique_ptr<ConsoleDevice> device);

// MAXROW() and MAXCOL() as plain numbers (-1 without a screen).
int max_row();
int max_col();
std::uint8_t current_attribute();

// Opens a batch for the pieces of one operation, closed (and flushed) by
// the destructor.
class DrawBatch {
 public:
  DrawBatch() { console_device().batch_begin(); }
  ~DrawBatch() { console_device().batch_end(); }
  DrawBatch(const DrawBatch&) = delete;
  DrawBatch& operator=(const DrawBatch&) = delete;
};

}  // namespace jq
