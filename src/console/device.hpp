// ConsoleDevice: the operations the screen and keyboard layers need from a
// text console. One binding per platform sits below it (posix/: a terminal
// through /dev/tty; win32/: the Windows console); the layers above see only
// this table and the cell grid, so they never learn which one runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace jq {

struct ScreenSize {
  int rows = 0;
  int columns = 0;
};

struct CursorPosition {
  int row = 0;
  int column = 0;
  friend bool operator==(const CursorPosition&, const CursorPosition&) = default;
};

// What start() is told by the console start-up.
struct DeviceOptions {
  bool mouse = true;     // false with the NOMOUSE switch
  int error_handle = 2;  // as the STDERR switch chose it
};

// Bits of the event mask that read_key is given (INKEY's mask).
inline constexpr int kEventMouseMove = 1;
inline constexpr int kEventLeftDown = 2;
inline constexpr int kEventLeftUp = 4;
inline constexpr int kEventRightDown = 8;
inline constexpr int kEventRightUp = 16;
inline constexpr int kEventKeyboard = 128;
inline constexpr int kEventMouseAny = kEventMouseMove | kEventLeftDown | kEventLeftUp | kEventRightDown | kEventRightUp;

class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;

  virtual void start(const DeviceOptions& options) = 0;
  // Shows anything still held back by a batch and gives the console back.
  // Safe to call twice.
  virtual void stop() = 0;

  // Fixed for the run; 0 x 0 when there is no screen.
  virtual ScreenSize size() const = 0;

  virtual CursorPosition cursor_position() const = 0;
  virtual void set_cursor_position(CursorPosition position) = 0;
  // Shapes 0 (hidden) to 4, as SETCURSOR numbers them.
  virtual void set_cursor_shape(int shape) = 0;

  // Consecutive cells from (row, column), continuing on the next rows and
  // stopping at the end of the screen.
  virtual void put_text(int row, int column, std::uint8_t attribute, std::string_view bytes) = 0;
  virtual void put_repeated(int row, int column, std::uint8_t attribute, char byte, int count) = 0;

  // Two bytes per cell (character, attribute), row by row; bottom and right
  // are limited to the screen.
  virtual std::string read_rectangle(int top, int left, int bottom, int right) const = 0;
  // The reverse; a buffer too short for the rectangle fills the complete
  // cells it holds.
  virtual void write_rectangle(int top, int left, int bottom, int right, std::string_view cells) = 0;

  virtual void batch_begin() = 0;
  virtual void batch_end() = 0;  // not below 0; flushes
  virtual int update_depth() const = 0;

  virtual void flush() = 0;

  // One key code per call (mouse codes when the mask asks for them), 0 when
  // none is waiting. Never blocks.
  virtual int read_key(int event_mask) = 0;
  // Sleeps until input may be waiting or `milliseconds` have passed.
  virtual void wait_for_input(int milliseconds) = 0;
  // The clock that waits for input are measured by, and the keyboard
  // layer's looks at the console while a program works: the system's
  // millisecond tick. A device that plays its input from a script may run a
  // clock of its own, so that waiting costs no real time.
  virtual std::int64_t now_ms() const;
  // False when keys can never come (no terminal, or it hung up): a wait
  // without a time limit would then never end.
  virtual bool keyboard_present() const = 0;

  virtual void write_standard_output(std::string_view bytes) = 0;
  virtual void write_standard_error(std::string_view bytes) = 0;

  // Cell of the last mouse event seen by read_key.
  virtual int mouse_row() const = 0;
  virtual int mouse_column() const = 0;

  virtual std::string_view driver_name() const = 0;
};

}  // namespace jq
