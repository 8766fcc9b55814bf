/*
 * Turns a runtime item into the text the console prints, chosen by its type; numbers and dates are
 * handed to their own formatters.
 */
#include "console/value_text.hpp"

#include "runtime/date.hpp"
#include "runtime/number_format.hpp"

namespace jq {

std::string display_text(const Item& value, LogicalStyle style) {
  switch (value.type()) {
    case ItemType::string: return value.as_string();
    case ItemType::logical:
      if (style == LogicalStyle::letter) return value.as_logical() ? "T" : "F";
      return value.as_logical() ? ".T." : ".F.";
    case ItemType::integer:
    case ItemType::long_integer:
    case ItemType::floating: return number_display(value);
    case ItemType::date: return date_to_text(value.as_date());
    case ItemType::array: return "{...}";
    case ItemType::nil: return "NIL";
  }
  // Reached when the type matches none of the cases above; such a value prints like NIL.
  return "NIL";
}

}  // namespace jq
