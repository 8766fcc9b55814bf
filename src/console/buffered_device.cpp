/*
 * Keeps a copy of the screen cells and a dirty rectangle, and sends every change through flush,
 * which hands the binding at most one PresentRequest per call. Drawing calls write cells and grow
 * the rectangle, cursor calls record what is wanted, and batch calls move update_depth_. flush
 * compares the wanted state with what was last sent, and checks the depth, to decide what goes
 * out.
 */
#include "console/buffered_device.hpp"

#include <algorithm>

#include "platform/process.hpp"

namespace jq {

// Wanted and sent start equal, so nothing goes out for the cursor until one of them changes.
void BufferedConsoleDevice::reset_screen(ScreenSize size, CursorPosition cursor) {
  screen_ = ScreenBuffer(size.rows, size.columns);
  dirty_ = DirtyRectangle::empty_for(screen_.rows(), screen_.columns());
  update_depth_ = 0;
  wanted_position_ = sent_position_ = cursor;
  wanted_shape_ = sent_shape_ = 1;
}

void BufferedConsoleDevice::set_cursor_position(CursorPosition position) {
  wanted_position_ = position;
  flush();
}

void BufferedConsoleDevice::set_cursor_shape(int shape) {
  // Shapes outside 0 to 4 are clamped; 7 becomes 4.
  wanted_shape_ = std::clamp(shape, 0, 4);
  flush();
}

void BufferedConsoleDevice::extend(int top, int left, int bottom, int right) {
  extend_dirty(dirty_, screen_, top, left, bottom, right);
}

// Text that starts off screen is dropped. Bytes wrap to the next row after the last column and
// stop below the last row. With 80 columns, "abcd" at (3, 78) fills (3,78), (3,79), (4,0) and
// (4,1), so rows 3 to 4 are marked dirty across their full width; a write on a single row marks
// only its span.
void BufferedConsoleDevice::put_text(int row, int column, std::uint8_t attribute, std::string_view bytes) {
  if (!screen_.contains(row, column) || bytes.empty()) return;
  int r = row;
  int c = column;
  for (char byte : bytes) {
    if (r >= screen_.rows()) break;
    screen_.at(r, c) = ScreenCell{static_cast<std::uint8_t>(byte), attribute};
    if (++c == screen_.columns()) {
      c = 0;
      ++r;
    }
  }
  // c == 0 means the last byte filled the final column, so the write ended on the previous row.
  int last_row = c == 0 ? r - 1 : r;
  if (last_row == row) {
    extend(row, column, row, c == 0 ? screen_.columns() - 1 : c - 1);
  } else {
    extend(row, 0, last_row, screen_.columns() - 1);
  }
  flush();
}

void BufferedConsoleDevice::put_repeated(int row, int column, std::uint8_t attribute, char byte, int count) {
  if (count <= 0) return;
  put_text(row, column, attribute, std::string(static_cast<std::size_t>(count), byte));
}

// Returns a character byte then an attribute byte for each cell, row by row. The bottom-right
// corner is clipped to the screen; an off-screen or inverted start gives an empty string.
std::string BufferedConsoleDevice::read_rectangle(int top, int left, int bottom, int right) const {
  bottom = std::min(bottom, screen_.rows() - 1);
  right = std::min(right, screen_.columns() - 1);
  std::string out;
  if (top < 0 || left < 0 || top > bottom || left > right) return out;
  out.reserve(static_cast<std::size_t>((bottom - top + 1) * (right - left + 1) * 2));
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      out += static_cast<char>(screen_.at(r, c).character);
      out += static_cast<char>(screen_.at(r, c).attribute);
    }
  }
  return out;
}

// Reads cells in read_rectangle's layout, with the row width taken from the requested, unclipped
// rectangle. Cells right of the screen are skipped and rows below it are ignored. When the data
// runs out, the rest of the row stays as it was. Nothing is marked or flushed if no cell was
// written.
void BufferedConsoleDevice::write_rectangle(int top, int left, int bottom, int right, std::string_view cells) {
  if (top < 0 || left < 0 || top > bottom || left > right) return;
  const std::size_t width = static_cast<std::size_t>(right - left + 1);
  bool wrote = false;
  for (int r = top; r <= bottom && r < screen_.rows(); ++r) {
    for (int c = left; c <= right; ++c) {
      std::size_t at = (static_cast<std::size_t>(r - top) * width + static_cast<std::size_t>(c - left)) * 2;
      if (at + 1 >= cells.size()) break;
      if (c >= screen_.columns()) continue;
      screen_.at(r, c) = ScreenCell{static_cast<std::uint8_t>(cells[at]), static_cast<std::uint8_t>(cells[at + 1])};
      wrote = true;
    }
  }
  if (!wrote) return;
  extend(top, left, bottom, right);
  flush();
}

void BufferedConsoleDevice::batch_begin() { ++update_depth_; }

// The depth never goes below 0, and the flush lets a pending hide of the cursor out even inside a
// batch.
void BufferedConsoleDevice::batch_end() {
  if (update_depth_ > 0) --update_depth_;
  flush();
}

// Drops every batch at once, so this flush sends all the held cells.
void BufferedConsoleDevice::close_batches() {
  update_depth_ = 0;
  flush();
}

void BufferedConsoleDevice::redraw_all() {
  if (screen_.rows() == 0 || screen_.columns() == 0) return;
  extend(0, 0, screen_.rows() - 1, screen_.columns() - 1);
  // -1 matches no clamped shape, so the shape goes out again; the position goes out unless it is
  // also {-1, -1}, and only while the cursor shows.
  sent_shape_ = -1;
  sent_position_ = {-1, -1};
  flush();
}

// The rules: cells only at depth 0; a shape change at depth 0, except that
// hiding is never held back (a hidden cursor must not be seen wandering
// over a half-drawn batch); the position only while the cursor shows.
void BufferedConsoleDevice::flush() {
  // shape_after starts as the shape last sent and is updated below; wanted_position carries the
  // wanted place even when no position is sent.
  PresentRequest request{screen_,      DirtyRectangle::empty_for(screen_.rows(), screen_.columns()),
                         std::nullopt, std::nullopt,
                         sent_shape_,  wanted_position_};
  if (update_depth_ == 0 && !dirty_.empty()) {
    request.cells = dirty_;
    dirty_ = DirtyRectangle::empty_for(screen_.rows(), screen_.columns());
  }
  // Inside a batch, for example, shape 0 goes out at once, while shape 2 waits until the depth
  // returns to 0.
  if (wanted_shape_ != sent_shape_ && (update_depth_ == 0 || wanted_shape_ == 0)) {
    request.shape = wanted_shape_;
    sent_shape_ = wanted_shape_;
  }
  // While the cursor is hidden, moves build up in wanted_position_ and go out once it shows again.
  if (wanted_shape_ != 0 && update_depth_ == 0 && !(wanted_position_ == sent_position_)) {
    request.position = wanted_position_;
    sent_position_ = wanted_position_;
  }
  request.shape_after = sent_shape_;
  // present is never called with nothing to send.
  if (request.cells.empty() && !request.shape && !request.position) return;
  present(request);
}

void BufferedConsoleDevice::write_standard_output(std::string_view bytes) { platform::write_handle(1, bytes); }

// Standard error goes to the handle set_error_handle chose, 2 by default.
void BufferedConsoleDevice::write_standard_error(std::string_view bytes) {
  platform::write_handle(error_handle_, bytes);
}

}  // namespace jq
