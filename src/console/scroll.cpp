// SCROLL: clearing and scrolling a rectangle with blanks in the current
// colour.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "console/console_state.hpp"
#include "console/screen.hpp"

namespace jq {

// Each row of the rectangle is first filled with blanks in the current colour, then gets back the
// kept cells of its source row (row + rows), shifted by cols, if that source row lies inside the
// rectangle. With top 0, bottom 4 and rows 2, rows 0 to 2 get rows 2 to 4, and rows 3 and 4, whose
// sources 5 and 6 fall outside, stay blank.
void scroll_region(int top, int left, int bottom, int right, int rows, int cols) {
  if (top > bottom || left > right) return;
  ConsoleDevice& device = console_device();
  const std::uint8_t attribute = current_attribute();
  const int width = right - left + 1;
  // With a width of 10 and cols 3, the 7 kept cells are read from left + 3 and written at left;
  // with cols -3 they are read from left and written at left + 3. A shift of the whole width or
  // more keeps nothing.
  const int kept = width - std::abs(cols);
  const int read_from = cols >= 0 ? left + cols : left;
  const int write_to = cols >= 0 ? left : left - cols;
  DrawBatch batch;
  auto visit = [&](int row) {
    int source = row + rows;
    // When rows and cols are both 0, nothing moves, so the rectangle is only cleared.
    bool moves = (rows != 0 || cols != 0) && source >= top && source <= bottom && kept > 0;
    std::string cells;
    // The source is read before the blank fill, because with rows 0 the source row is the row
    // being blanked.
    if (moves) cells = device.read_rectangle(source, read_from, source, read_from + kept - 1);
    device.put_repeated(row, left, attribute, ' ', width);
    if (moves) device.write_rectangle(row, write_to, row, write_to + kept - 1, cells);
  };
  // Scrolling up visits rows top to bottom and scrolling down bottom to top, so each source row is
  // read before it is overwritten.
  if (rows >= 0) {
    for (int row = top; row <= bottom; ++row) visit(row);
  } else {
    for (int row = bottom; row >= top; --row) visit(row);
  }
}

namespace {

// Top and left into 0..last; a missing bottom or right is the last row or
// column, a given one beyond the screen is cut to it.
int near_edge(const Item& value, int last) {
  std::int64_t v = value.is_number() ? value.as_int64() : 0;
  return static_cast<int>(std::clamp(v, std::int64_t{0}, static_cast<std::int64_t>(last)));
}

std::int64_t far_edge(const Item& value, int last) {
  // There is no lower limit here: a negative bottom or right falls below top or left, and SCROLL
  // then does nothing.
  if (!value.is_number()) return last;
  return std::min(value.as_int64(), static_cast<std::int64_t>(last));
}

int count_of(const Item& value) {
  if (!value.is_number()) return 0;
  // The limit keeps row + rows within int range in scroll_region.
  return static_cast<int>(std::clamp(value.as_int64(), std::int64_t{-100000}, std::int64_t{100000}));
}

}  // namespace

Item SCROLL(const Item& top, const Item& left, const Item& bottom, const Item& right, const Item& rows,
            const Item& cols) {
  if (max_row() < 0 || max_col() < 0) return Item();
  int t = near_edge(top, max_row());
  int l = near_edge(left, max_col());
  std::int64_t b = far_edge(bottom, max_row());
  std::int64_t r = far_edge(right, max_col());
  if (b < t || r < l) return Item();
  scroll_region(t, l, static_cast<int>(b), static_cast<int>(r), count_of(rows), count_of(cols));
  return Item();
}

}  // namespace jq
