/*
 * Turns a mouse record into one INKEY mouse code. It tests movement first, then a left press, then
 * a right press, then a release. It keeps the last press in pressed_last_ across calls, because a
 * release record names no button.
 */
#include "console/win32/mouse_translation.hpp"

#include "console/key_table.hpp"

namespace jq::win32 {

// First match wins, in this order.
int MouseTranslation::translate(const MouseRecord& record, int event_mask) {
  const bool moved = (record.event_flags & mouse::kMoved) != 0;
  const bool twice = (record.event_flags & mouse::kDoubleClick) != 0;
  if ((event_mask & kEventMouseMove) && moved) return key::kMouseMove;
  if ((event_mask & kEventLeftDown) && (record.buttons & mouse::kLeftButton)) {
    pressed_last_ = Button::left;
    return twice ? key::kLeftDouble : key::kLeftDown;
  }
  if ((event_mask & kEventRightDown) && (record.buttons & mouse::kRightButton)) {
    pressed_last_ = Button::right;
    return twice ? key::kRightDouble : key::kRightDown;
  }
  // Only a record with no button down and no flags counts as a release, so a move or a double
  // click never does.
  if (record.buttons == 0 && record.event_flags == 0) {
    if ((event_mask & kEventLeftUp) && pressed_last_ == Button::left) return key::kLeftUp;
    if ((event_mask & kEventRightUp) && pressed_last_ == Button::right) return key::kRightUp;
  }
  return key::kNone;
}

}  // namespace jq::win32
