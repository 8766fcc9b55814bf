// The arithmetic operators on Items. Integer operands give exact integer
// results as long as 64 bits hold them; anything else is a floating result
// whose decimals follow the operator (the larger for + and -, the sum for *,
// the decimals setting for /), so that STR shows a result the way its
// operands suggest.
#include "runtime/arithmetic.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "platform/hot_path.hpp"
#include "runtime/error_object.hpp"
#include "runtime/raise.hpp"
#include "runtime/settings.hpp"

namespace jq {

namespace {

using Int = std::int64_t;
constexpr Int kMax = std::numeric_limits<Int>::max();
constexpr Int kMin = std::numeric_limits<Int>::min();

// Each operator's symbol as the error shows it and its argument-error subcode.
struct Operator {
  const char* symbol;
  int argument_subcode;
};
constexpr Operator kAdd{"+", 1081};
constexpr Operator kSubtract{"-", 1082};
constexpr Operator kMultiply{"*", 1083};
constexpr Operator kDivide{"/", 1084};
constexpr Operator kModulus{"%", 1085};

constexpr int kDivideByZero = 1340;
constexpr int kModulusByZero = 1341;

std::optional<Int> checked_add(Int a, Int b) {
  if ((b > 0 && a > kMax - b) || (b < 0 && a < kMin - b)) return std::nullopt;
  return a + b;
}

std::optional<Int> checked_subtract(Int a, Int b) {
  if ((b < 0 && a > kMax + b) || (b > 0 && a < kMin + b)) return std::nullopt;
  return a - b;
}

std::optional<Int> checked_multiply(Int a, Int b) {
  auto magnitude = [](Int v) { return v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v); };
  const std::uint64_t ua = magnitude(a);
  const std::uint64_t ub = magnitude(b);
  if (ua != 0 && ub > std::numeric_limits<std::uint64_t>::max() / ua) return std::nullopt;
  const std::uint64_t product = ua * ub;
  const bool negative = (a < 0) != (b < 0);
  const std::uint64_t limit = static_cast<std::uint64_t>(kMax) + (negative ? 1 : 0);
  if (product > limit) return std::nullopt;
  return negative ? static_cast<Int>(0 - product) : static_cast<Int>(product);
}

// Floating results are never turned back into integers: the quotient is
// always floating, and an integer sum that overflowed is no integer.
Item floating_result(double value, int decimals) {
  return Item::floating(value, Item::floating_width(value), decimals);
}

JQ_HOT_PATH Item integer_result(std::optional<Int> exact, double approximate) {
  return exact ? Item::from_int(*exact) : floating_result(approximate, 0);
}

Item raise_for_substitution(int gencode, int subcode, const Operator& op, const Item& left, const Item& right) {
  ErrorObject error = new_runtime_error({.gencode = gencode,
                                         .subcode = subcode,
                                         .operation = op.symbol,
                                         .flags = kCanSubstitute,
                                         .args = std::vector<Item>{left, right}});
  return raise_error_substitute(error);
}

Item argument_error(const Operator& op, const Item& left, const Item& right) {
  return raise_for_substitution(kGenArgument, op.argument_subcode, op, left, right);
}

int decimals_setting() { return static_cast<int>(std::max<std::int64_t>(setting_number(Set::decimals), 0)); }

}  // namespace

JQ_HOT_PATH Item item_add(const Item& left, const Item& right) {
  if (both_integers(left, right)) {
    return integer_result(checked_add(left.as_int64(), right.as_int64()), left.as_double() + right.as_double());
  }
  if (left.is_string() && right.is_string()) return Item(left.as_string() + right.as_string());
  if (!left.is_number() || !right.is_number()) return argument_error(kAdd, left, right);
  return floating_result(left.as_double() + right.as_double(), std::max(left.decimals(), right.decimals()));
}

Item item_subtract(const Item& left, const Item& right) {
  if (!left.is_number() || !right.is_number()) return argument_error(kSubtract, left, right);
  if (both_integers(left, right)) {
    return integer_result(checked_subtract(left.as_int64(), right.as_int64()), left.as_double() - right.as_double());
  }
  return floating_result(left.as_double() - right.as_double(), std::max(left.decimals(), right.decimals()));
}

Item item_multiply(const Item& left, const Item& right) {
  if (!left.is_number() || !right.is_number()) return argument_error(kMultiply, left, right);
  if (both_integers(left, right)) {
    return integer_result(checked_multiply(left.as_int64(), right.as_int64()), left.as_double() * right.as_double());
  }
  return floating_result(left.as_double() * right.as_double(), left.decimals() + right.decimals());
}

Item item_divide(const Item& left, const Item& right) {
  if (!left.is_number() || !right.is_number()) return argument_error(kDivide, left, right);
  if (right.as_double() == 0.0) {
    return raise_for_substitution(kGenZeroDivisor, kDivideByZero, kDivide, left, right);
  }
  return floating_result(left.as_double() / right.as_double(), decimals_setting());
}

// The remainder takes the sign of the dividend (7 % -3 is 1, -7 % 3 is -1)
// and, for floating operands, the larger of their decimals, as a sum does.
Item item_modulus(const Item& left, const Item& right) {
  if (!left.is_number() || !right.is_number()) return argument_error(kModulus, left, right);
  if (right.as_double() == 0.0) {
    return raise_for_substitution(kGenZeroDivisor, kModulusByZero, kModulus, left, right);
  }
  if (both_integers(left, right)) {
    const Int divisor = right.as_int64();
    // kMin % -1 is 0 but overflows in the machine's division.
    return Item::from_int(divisor == -1 ? 0 : left.as_int64() % divisor);
  }
  return floating_result(std::fmod(left.as_double(), right.as_double()), std::max(left.decimals(), right.decimals()));
}

}  // namespace jq
