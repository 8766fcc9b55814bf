// Text helpers of the module "_fun1": Polish month labels, centring on an
// 80-column line, and the two colour presets.
#pragma once

#include <span>

#include "runtime/item.hpp"

namespace jq {

Item MIESIAC(const Item& month, const Item& year);
Item CENTRUJ(const Item& text);
// MONITOR([any]): only the number of arguments matters.
Item MONITOR(std::span<const Item> arguments);

}  // namespace jq
