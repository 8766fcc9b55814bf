// SETPOS, ROW, COL, SETCURSOR: the logical cursor and its shape. The
// logical position may lie one past the last row or column; the console
// cursor is hidden meanwhile and gets its shape back when the position
// returns to the screen.
#include <algorithm>

#include "console/console_state.hpp"
#include "console/screen.hpp"

namespace jq {

void set_logical_cursor(CursorPosition position) {
  ConsoleState& s = console_state();
  ConsoleDevice& device = console_device();
  DrawBatch batch;  // position and shape reach the console together
  s.cursor = position;
  bool on_screen =
      position.row >= 0 && position.row <= max_row() && position.column >= 0 && position.column <= max_col();
  if (on_screen) {
    device.set_cursor_position(position);
    if (s.hidden_off_screen) {
      s.hidden_off_screen = false;
      device.set_cursor_shape(s.shape);
    }
  } else if (!s.hidden_off_screen) {
    s.hidden_off_screen = true;
    device.set_cursor_shape(0);
  }
}

void set_position(std::int64_t row, std::int64_t col) {
  const std::int64_t width = max_col() + 1;
  row = std::max(row, std::int64_t{0});
  if (col < 0) {
    if (width <= 0) {
      col = 0;
    } else {
      // Each added width takes one row off, as long as there is one.
      std::int64_t turns = (-col + width - 1) / width;
      col += turns * width;
      row = std::max(row - turns, std::int64_t{0});
    }
  }
  row = std::min(row, static_cast<std::int64_t>(max_row()) + 1);
  col = std::min(col, width);
  set_logical_cursor({static_cast<int>(row), static_cast<int>(col)});
}

Item SETPOS(const Item& row, const Item& col) {
  if (row.is_number() && col.is_number()) set_position(row.as_int64(), col.as_int64());
  return Item();
}

Item ROW() { return Item(console_state().cursor.row); }
Item COL() { return Item(console_state().cursor.column); }

Item SETCURSOR(const Item& shape) {
  ConsoleState& s = console_state();
  int previous = s.shape;
  if (shape.is_number()) {
    std::int64_t wanted = shape.as_int64();
    if (wanted >= 0 && wanted <= 4) {
      s.shape = static_cast<int>(wanted);
      if (!s.hidden_off_screen) console_device().set_cursor_shape(s.shape);
    }
  }
  return Item(previous);
}

}  // namespace jq
