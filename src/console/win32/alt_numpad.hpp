// AltNumpadEntry: a character code typed as a number on the keypad while
// Alt is held (Alt, 6, 5, release Alt: "A"). Every key record passes
// through it, in order, before it is translated; it keeps whether such an
// entry is in progress and the number collected so far.
#pragma once

#include <array>

#include "console/win32/console_records.hpp"

namespace jq::win32 {

// Scan codes of the keypad digits 0 to 9. They are shared with the grey
// cursor block, which the console marks as enhanced keys.
inline constexpr std::array<int, 10> kKeypadDigitScans = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
static_assert(kKeypadDigitScans[5] == 0x4C && kKeypadDigitScans[0] == 0x52);

// The keypad digit of a scan code, or -1.
constexpr int keypad_digit(int scan_code) {
  for (int d = 0; d < 10; ++d) {
    if (kKeypadDigitScans[static_cast<std::size_t>(d)] == scan_code) return d;
  }
  return -1;
}

class AltNumpadEntry {
 public:
  struct Outcome {
    // The record was part of the entry: it gives no key of its own.
    bool consumed = false;
    // The code the entry produced (with `consumed`); 0 for none.
    int code = 0;
  };

  Outcome feed(const KeyRecord& record);
  bool active() const { return active_; }
  int number() const { return number_; }

 private:
  bool active_ = false;
  int number_ = 0;
};

}  // namespace jq::win32
