// Numbers as fixed-width text: format_number (rounding, 16 significant
// digits, overflow to asterisks), STR on top of it, and LTRIM.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "runtime/item.hpp"

namespace jq {

struct FormattedNumber {
  std::string text;  // exactly `size` characters
  bool ok = true;    // false on overflow: the text is then all asterisks
};

// `size` >= 1 is the whole width including sign and point; decimals below 0
// count as 0. A non-number formats as 0.
FormattedNumber format_number(const Item& value, int size, int decimals);

// format_number's text for an integer with no decimals, written straight
// into `size` characters at `out`: a field's bytes. False on overflow, with
// asterisks written.
bool format_whole_number(std::int64_t value, char* out, int size);

// STR(number [, width [, decimals]]). Argument error 1/1099 "STR" when the
// number is not a number or a given width or decimals is not a number.
Item STR(std::span<const Item> arguments);

// LTRIM(text): leading blanks, tabs, CR and LF removed. Argument error
// 1/1101 "LTRIM" when it is not a string.
Item LTRIM(const Item& text);

// STR(x): a number in its own display width and decimals, the text every
// output shows for a number (the screen, ARGUMENTS). The width counts only
// the part before the point, so a number with d decimals shows in
// width + d + 1 characters. Empty for a value that is not a number.
std::string number_display(const Item& number);

// STR(x) without leading blanks: the "text without leading blanks" that
// messages, the alert and the error log show for numbers.
std::string number_text(const Item& number);

}  // namespace jq
