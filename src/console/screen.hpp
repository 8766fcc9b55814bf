// The screen output operations the job, the helpers, the alert dialog and
// the error handler call: clearing and scrolling, the cursor, writing at
// the cursor or at a position, frames, saved regions and batching. None
// raises an error: what does not fit is clipped, wrong arguments ignored.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "console/device.hpp"
#include "runtime/item.hpp"

namespace jq {

Item SCROLL(const Item& top = {}, const Item& left = {}, const Item& bottom = {}, const Item& right = {},
            const Item& rows = {}, const Item& cols = {});
Item SETPOS(const Item& row, const Item& col);
Item ROW();
Item COL();
Item DEVPOS(const Item& row, const Item& col);
Item DEVOUT(const Item& value, const Item& colour = {});
Item QQOUT(std::span<const Item> values);
Item QOUT(std::span<const Item> values);
Item DISPOUTAT(const Item& row, const Item& col, const Item& value, const Item& colour = {});
Item DISPBOX(const Item& top, const Item& left, const Item& bottom, const Item& right, const Item& frame = {},
             const Item& colour = {});
Item SETCURSOR(const Item& shape = {});
Item SAVESCREEN(const Item& top = {}, const Item& left = {}, const Item& bottom = {}, const Item& right = {});
Item RESTSCREEN(const Item& top, const Item& left, const Item& bottom, const Item& right, const Item& buffer);
Item DISPBEGIN();
Item DISPEND();
Item DISPCOUNT();

// The internal operations under them, on plain numbers.

// SETPOS's rules: negative columns wrap to earlier rows, positions beyond
// the screen stop one past its last row and column and hide the cursor.
void set_position(std::int64_t row, std::int64_t col);
// Stores a logical cursor position as it is (no clamping) and shows or
// hides the console cursor for it.
void set_logical_cursor(CursorPosition position);
// The text from `at`, cut at the right edge; nothing when `at` is off the
// screen. The cursor stays.
void put_clipped(CursorPosition at, std::string_view text);
// Shows the text at the cursor, cut at the right edge; the cursor moves by
// the whole length.
void write_at_cursor(std::string_view text);
// Console writing: control bytes move the cursor, long lines wrap, the
// last row scrolls the screen.
void console_write(std::string_view text);
// A rectangle scrolled by `rows` (up when positive) and `cols` (left when
// positive), or cleared when both are 0.
void scroll_region(int top, int left, int bottom, int right, int rows, int cols);
// A frame of 8 bytes (no fill) or 9 (the ninth fills the inside).
void draw_box(std::int64_t top, std::int64_t left, std::int64_t bottom, std::int64_t right, std::string_view frame);

// The built-in frames.
inline constexpr std::string_view kSingleFrame = "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3";
inline constexpr std::string_view kDoubleFrame = "\xC9\xCD\xBB\xBA\xBC\xCD\xC8\xBA";
static_assert(kSingleFrame.size() == 8 && kDoubleFrame.size() == 8);

}  // namespace jq
