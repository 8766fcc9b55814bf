// The arithmetic operators on Items, with the display attributes their
// results carry: sums, differences and products of integers stay integers
// (64-bit, then floating, on overflow); quotients are always floating.
// String + string concatenates. Division or modulus by zero raises the
// zero-divisor error for substitution (the default handler supplies 0).
// Other pairings raise the operator's argument error for substitution.
#pragma once

#include "runtime/item.hpp"

namespace jq {

Item item_add(const Item& left, const Item& right);
Item item_subtract(const Item& left, const Item& right);
Item item_multiply(const Item& left, const Item& right);
Item item_divide(const Item& left, const Item& right);
Item item_modulus(const Item& left, const Item& right);

}  // namespace jq
