// A console mouse record turned into INKEY's mouse code, when the event
// mask asks for that kind of event. Releases carry no button, so the
// button pressed last decides which release it was.
#pragma once

#include "console/device.hpp"
#include "console/win32/console_records.hpp"

namespace jq::win32 {

class MouseTranslation {
 public:
  // The code of the record under the mask (0 for none). Call it only for
  // masks that ask for mouse events at all.
  int translate(const MouseRecord& record, int event_mask);

 private:
  enum class Button { none, left, right };
  Button pressed_last_ = Button::none;
};

// True when the mask asks for any mouse event: a bit other than the
// keyboard's (128) and the break notification's (256).
constexpr bool mask_wants_mouse(int event_mask) { return (event_mask & ~(kEventKeyboard | 256)) != 0; }

}  // namespace jq::win32
