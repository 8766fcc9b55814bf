// Numbers as every output shows them: STR with the number's own width and
// decimals (the width counts the part before the point only, so a number
// with d decimals takes width + d + 1 characters). One table for the
// screen's outputs, the alert, the error log and ARGUMENTS.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/arithmetic.hpp"
#include "runtime/item.hpp"

namespace jq::test {

struct NumberText {
  const char* what;
  Item value;
  std::string text;  // STR(value): leading blanks kept
};

inline std::string blanks(std::size_t n) { return std::string(n, ' '); }

// Integers (32- and 64-bit), floating values with 0 to 3 decimals,
// negatives, and values that do not fit their width (asterisks).
inline std::vector<NumberText> number_texts() {
  return {
      {"zero", Item(0), blanks(9) + "0"},
      {"integer", Item(17), blanks(8) + "17"},
      {"negative integer", Item(-5), blanks(8) + "-5"},
      {"large negative integer (width 20)", Item(-1234567890), blanks(9) + "-1234567890"},
      {"64-bit integer (its own digits)", Item(std::int64_t{123456789012345}), "123456789012345"},
      {"0 decimals, rounded", Item::from_double(2.5, 0), blanks(9) + "3"},
      {"1 decimal", Item::from_double(2.5, 1), blanks(9) + "2.5"},
      {"quotient: 2 decimals", item_divide(Item(10), Item(4)), blanks(9) + "2.50"},
      {"3 decimals, rounded", Item::from_double(-3.14159, 3), blanks(8) + "-3.142"},
      {"negative that fills its width", Item::from_double(-123456789.25, 2), "-123456789.25"},
      {"negative below one", Item::from_double(-0.5, 2), blanks(8) + "-0.50"},
      {"too many digits for its width", Item::floating(12345678901.5, 10, 1), std::string(12, '*')},
      {"infinity", Item::from_double(HUGE_VAL, 2), std::string(23, '*')},
  };
}

}  // namespace jq::test
