#include "console/win32/alt_numpad.hpp"

namespace jq::win32 {

// A record that ends an entry without a code is not part of it: it is
// translated as it comes (Alt held and an arrow of the grey block pressed
// gives Alt+arrow, Alt held and "c" gives Alt+C).
AltNumpadEntry::Outcome AltNumpadEntry::feed(const KeyRecord& record) {
  const bool alt = record.scan_code == scan::kAlt;
  if (!active_) {
    if (alt && record.key_down) {
      active_ = true;
      number_ = 0;
    }
    return {};
  }
  if (record.enhanced()) {
    active_ = false;
    return {};
  }
  const int digit = keypad_digit(record.scan_code);
  if (record.key_down) {
    if (alt || digit >= 0) return {true, 0};
    active_ = false;
    return {};
  }
  if (digit >= 0) {
    number_ = (number_ * 10) % 256 + digit;
    return {true, 0};
  }
  if (alt) {
    active_ = false;
    // Without the console's mark the release is an Alt key-down again,
    // which gives no key either.
    if ((record.control_state & control::kAltNumpadEnd) != 0) return {true, number_ % 256};
    return {true, 0};
  }
  return {};
}

}  // namespace jq::win32
