// Values as the output operations show them.
#pragma once

#include <string>

#include "runtime/item.hpp"

namespace jq {

enum class LogicalStyle {
  letter,  // T / F, as DEVOUT shows them
  dotted,  // .T. / .F., as console output shows them
};

// Strings as they are; numbers as STR shows them; dates in the date
// format; logical values by `style`; NIL as "NIL".
std::string display_text(const Item& value, LogicalStyle style);

}  // namespace jq
