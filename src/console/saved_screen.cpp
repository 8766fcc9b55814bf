// SAVESCREEN and RESTSCREEN: a rectangle of cells as a string of
// character/attribute byte pairs, row by row, and back.
#include <algorithm>
#include <utility>

#include "console/console_state.hpp"
#include "console/screen.hpp"

namespace jq {

namespace {

struct Rectangle {
  int top, left, bottom, right;
};

// Missing top/left are 0, missing bottom/right the last row/column; each is
// brought onto the screen and swapped back if given the wrong way round.
std::pair<int, int> span_of(const Item& first, const Item& last, int maximum) {
  std::int64_t a = first.is_number() ? first.as_int64() : 0;
  std::int64_t b = last.is_number() ? last.as_int64() : maximum;
  a = std::clamp(a, std::int64_t{0}, static_cast<std::int64_t>(maximum));
  b = std::clamp(b, std::int64_t{0}, static_cast<std::int64_t>(maximum));
  if (a > b) std::swap(a, b);
  return {static_cast<int>(a), static_cast<int>(b)};
}

Rectangle normalised(const Item& top, const Item& left, const Item& bottom, const Item& right) {
  auto [t, b] = span_of(top, bottom, max_row());
  auto [l, r] = span_of(left, right, max_col());
  return {t, l, b, r};
}

bool have_screen() { return max_row() >= 0 && max_col() >= 0; }

}  // namespace

Item SAVESCREEN(const Item& top, const Item& left, const Item& bottom, const Item& right) {
  if (!have_screen()) return Item(std::string());
  Rectangle r = normalised(top, left, bottom, right);
  return Item(console_device().read_rectangle(r.top, r.left, r.bottom, r.right));
}

// A buffer shorter than the rectangle restores the complete cells it holds
// and leaves the rest as it is.
Item RESTSCREEN(const Item& top, const Item& left, const Item& bottom, const Item& right, const Item& buffer) {
  if (!buffer.is_string() || !have_screen()) return Item();
  Rectangle r = normalised(top, left, bottom, right);
  console_device().write_rectangle(r.top, r.left, r.bottom, r.right, buffer.as_string());
  return Item();
}

}  // namespace jq
