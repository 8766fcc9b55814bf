// Writing at the cursor and at a position: DEVPOS, DEVOUT, DISPOUTAT.
#include <algorithm>

#include "console/colour.hpp"
#include "console/console_state.hpp"
#include "console/screen.hpp"
#include "console/value_text.hpp"

namespace jq {

namespace {

bool on_screen(CursorPosition p) { return p.row >= 0 && p.row <= max_row() && p.column >= 0 && p.column <= max_col(); }

// The cursor may end past the right edge; it then stops being shown, but
// keeps the whole length so that COL() tells where the text ended.
CursorPosition after(CursorPosition start, std::size_t length) {
  // The sum is taken in 64 bits and capped at 2^30, so a very long text cannot overflow the int
  // column.
  std::int64_t column = static_cast<std::int64_t>(start.column) + static_cast<std::int64_t>(length);
  return {start.row, static_cast<int>(std::min(column, std::int64_t{1} << 30))};
}

}  // namespace

void put_clipped(CursorPosition at, std::string_view text) {
  if (!on_screen(at)) return;
  // With max_col() 79 and the column at 75, room is 5 and only the first 5 bytes are shown.
  std::size_t room = static_cast<std::size_t>(max_col() - at.column + 1);
  console_device().put_text(at.row, at.column, current_attribute(), text.substr(0, room));
}

void write_at_cursor(std::string_view text) {
  CursorPosition at = console_state().cursor;
  // When the cursor is already off the screen, nothing is written and the cursor does not move.
  if (!on_screen(at)) return;
  DrawBatch batch;
  put_clipped(at, text);
  set_logical_cursor(after(at, text.size()));
}

Item DEVPOS(const Item& row, const Item& col) {
  if (!row.is_number() || !col.is_number()) return Item();
  OutputFiles& files = console_state().files;
  // On the printer the position goes to the printer; otherwise it follows SETPOS's rules for the
  // screen cursor.
  if (files.device_is_printer()) {
    files.printer_position(row.as_int64(), col.as_int64());
  } else {
    set_position(row.as_int64(), col.as_int64());
  }
  return Item();
}

Item DEVOUT(const Item& value, const Item& colour) {
  ScopedColour scoped(colour);
  std::string text = display_text(value, LogicalStyle::letter);
  OutputFiles& files = console_state().files;
  if (files.device_is_printer()) {
    files.printer_write(text);
  } else if (!text.empty()) {
    write_at_cursor(text);
  }
  return Item();
}

Item DISPOUTAT(const Item& row, const Item& col, const Item& value, const Item& colour) {
  if (!row.is_number() || !col.is_number()) return Item();
  std::int64_t r = row.as_int64();
  std::int64_t c = col.as_int64();
  // A start off the screen writes nothing and leaves the cursor alone; otherwise the cursor ends
  // after the text, as with DEVOUT, but from the given position.
  if (r < 0 || r > max_row() || c < 0 || c > max_col()) return Item();
  ScopedColour scoped(colour);
  std::string text = display_text(value, LogicalStyle::letter);
  CursorPosition at{static_cast<int>(r), static_cast<int>(c)};
  DrawBatch batch;
  put_clipped(at, text);
  set_logical_cursor(after(at, text.size()));
  return Item();
}

}  // namespace jq
