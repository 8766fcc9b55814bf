// String comparison under the exact setting, and the equality and ordering
// operators of the runtime on Items.
#pragma once

#include <string_view>

#include "runtime/item.hpp"

namespace jq {

// -1, 0 or +1. With the exact setting off and exact false, a left string
// that begins with the right one is equal to it ("ABC" = "AB").
int compare_strings(std::string_view left, std::string_view right, bool exact);

// The `=` operator (prefix rule for strings) and the `==` operator.
bool item_equals(const Item& left, const Item& right);
bool item_exactly_equals(const Item& left, const Item& right);

// The ordering operators. Numbers compare by value; a date against a number
// by its day number and a one-character string against a number by its
// character code. Other pairings raise the argument error of the operator
// (1075 ">", 1073 "<", 1076 ">=", 1074 "<=") for substitution.
bool item_greater(const Item& left, const Item& right);
bool item_less(const Item& left, const Item& right);
bool item_greater_equal(const Item& left, const Item& right);
bool item_less_equal(const Item& left, const Item& right);

}  // namespace jq
