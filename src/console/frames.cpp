// DISPBOX: frames from a frame string (corners, edges, optional fill),
// clipped to the screen.
#include <algorithm>
#include <string>

#include "console/colour.hpp"
#include "console/console_state.hpp"
#include "console/screen.hpp"

namespace jq {

namespace {

// Frame string bytes by position.
constexpr std::size_t kTopLeft = 0;
constexpr std::size_t kTop = 1;
constexpr std::size_t kTopRight = 2;
constexpr std::size_t kRight = 3;
constexpr std::size_t kBottomRight = 4;
constexpr std::size_t kBottom = 5;
constexpr std::size_t kBottomLeft = 6;
constexpr std::size_t kLeft = 7;
constexpr std::size_t kFill = 8;

// Up to nine bytes are used; a shorter string is completed to eight with
// its last byte (so it draws no fill); an empty one is nine blanks.
std::string frame_from(const Item& frame) {
  // Only the first nine bytes are kept. For example, "AB" is padded with its last byte to
  // "ABBBBBBB": eight bytes, so no fill is drawn.
  if (frame.is_string()) {
    std::string bytes = frame.as_string().substr(0, 9);
    if (bytes.empty()) return std::string(9, ' ');
    if (bytes.size() < 8) bytes.append(8 - bytes.size(), bytes.back());
    return bytes;
  }
  // The number 2 selects the double frame. Any other number, or any other type, selects the single
  // frame.
  if (frame.is_number() && frame.as_int64() == 2) return std::string(kDoubleFrame);
  return std::string(kSingleFrame);
}

// Holds the box's unclipped corners and clips each piece as it draws. An edge that lies off the
// screen is skipped, and a partly visible edge is cut to the screen. The attribute is captured
// once, at construction.
class BoxPainter {
 public:
  BoxPainter(std::int64_t top, std::int64_t left, std::int64_t bottom, std::int64_t right)
      : top_(top), left_(left), bottom_(bottom), right_(right), attribute_(current_attribute()) {}

  // Off-screen cells are dropped one at a time. This is what lets column_line pass columns that
  // lie outside the screen.
  void cell(std::int64_t row, std::int64_t col, char byte) {
    if (row < 0 || row > max_row() || col < 0 || col > max_col()) return;
    console_device().put_text(static_cast<int>(row), static_cast<int>(col), attribute_, std::string_view(&byte, 1));
  }

  void row_line(std::int64_t row, std::int64_t from, std::int64_t to, char byte) {
    if (row < 0 || row > max_row()) return;
    from = std::max(from, std::int64_t{0});
    to = std::min(to, static_cast<std::int64_t>(max_col()));
    // An edge that lies entirely left or right of the screen, or is empty, ends here.
    if (from > to) return;
    console_device().put_repeated(static_cast<int>(row), static_cast<int>(from), attribute_, byte,
                                  static_cast<int>(to - from + 1));
  }

  void column_line(std::int64_t col, std::int64_t from, std::int64_t to, char byte) {
    from = std::max(from, std::int64_t{0});
    to = std::min(to, static_cast<std::int64_t>(max_row()));
    for (std::int64_t row = from; row <= to; ++row) cell(row, col, byte);
  }

  // Edges run between the corners, one short at each end, so that no corner cell is overwritten.
  // The fill covers only the inside.
  void full(std::string_view frame) {
    cell(top_, left_, frame[kTopLeft]);
    row_line(top_, left_ + 1, right_ - 1, frame[kTop]);
    cell(top_, right_, frame[kTopRight]);
    column_line(right_, top_ + 1, bottom_ - 1, frame[kRight]);
    cell(bottom_, right_, frame[kBottomRight]);
    row_line(bottom_, left_ + 1, right_ - 1, frame[kBottom]);
    cell(bottom_, left_, frame[kBottomLeft]);
    column_line(left_, top_ + 1, bottom_ - 1, frame[kLeft]);
    if (frame.size() > kFill) {
      for (std::int64_t row = top_ + 1; row < bottom_; ++row) row_line(row, left_ + 1, right_ - 1, frame[kFill]);
    }
  }

 private:
  std::int64_t top_, left_, bottom_, right_;
  std::uint8_t attribute_;
};

}  // namespace

void draw_box(std::int64_t top, std::int64_t left, std::int64_t bottom, std::int64_t right, std::string_view frame) {
  // A negative bottom or right stands for one past the screen's edge. For example, on a 25-row
  // screen bottom -1 becomes 25, which is beyond max_row 24, so the bottom edge is clipped away.
  if (bottom < 0) bottom = max_row() + 1;
  if (right < 0) right = max_col() + 1;
  if (bottom < top || right < left) return;
  std::int64_t clipped_top = std::max(top, std::int64_t{0});
  std::int64_t clipped_left = std::max(left, std::int64_t{0});
  std::int64_t clipped_bottom = std::min(bottom, static_cast<std::int64_t>(max_row()));
  std::int64_t clipped_right = std::min(right, static_cast<std::int64_t>(max_col()));
  // The box lies entirely off the screen, so nothing is drawn and the cursor stays where it was.
  if (clipped_top > clipped_bottom || clipped_left > clipped_right) return;

  DrawBatch batch;
  BoxPainter painter(top, left, bottom, right);
  // A visible area at least two cells high and wide gets the full frame. A one-column area gets a
  // single vertical line with the right-edge byte. A one-row area gets a single horizontal line
  // with the top-edge byte.
  if (clipped_bottom > clipped_top && clipped_right > clipped_left) {
    painter.full(frame);
  } else if (clipped_bottom > clipped_top) {
    painter.column_line(clipped_left, clipped_top, clipped_bottom, frame[kRight]);
  } else {
    painter.row_line(clipped_top, clipped_left, clipped_right, frame[kTop]);
  }
  // The cursor goes just inside the top-left corner. The 1 << 30 cap keeps the conversion to int
  // from overflowing for huge coordinates.
  set_logical_cursor({static_cast<int>(std::min(top + 1, std::int64_t{1} << 30)),
                      static_cast<int>(std::min(left + 1, std::int64_t{1} << 30))});
}

Item DISPBOX(const Item& top, const Item& left, const Item& bottom, const Item& right, const Item& frame,
             const Item& colour) {
  // A non-numeric coordinate leaves the screen and the cursor untouched.
  if (!top.is_number() || !left.is_number() || !bottom.is_number() || !right.is_number()) return Item();
  // scoped is created before draw_box, so the painter's current_attribute() is read while scoped
  // is alive.
  ScopedColour scoped(colour);
  draw_box(top.as_int64(), left.as_int64(), bottom.as_int64(), right.as_int64(), frame_from(frame));
  return Item();
}

}  // namespace jq
