/*
 * Orders and compares Items for the comparison operators. compare_strings applies the exact
 * setting and the prefix rule to two strings. order_of decides how values of any two types are
 * ordered. compare_or_raise turns that order into the operator's answer, or raises the operator's
 * argument error for substitution when the pair has no order. Each operator first takes a fast
 * path for two integers, and the equality operators settle NIL before any ordering.
 */
#include "runtime/compare.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/hot_path.hpp"
#include "runtime/error_object.hpp"
#include "runtime/raise.hpp"
#include "runtime/settings.hpp"

namespace jq {

// When exact is false and the exact setting is off, a left string that begins with the whole right
// string is equal: "ABC" against "AB" is 0, but "AB" against "ABC" is -1, and an empty right
// equals anything. With the setting on, trailing blanks are cut first and length then decides.
// With exact true, only bytes and length count.
int compare_strings(std::string_view left, std::string_view right, bool exact) {
  const bool exact_setting = setting_flag(Set::exact);
  if (exact_setting && !exact) {
    auto cut = [](std::string_view s) {
      while (s.size() > 1 && s.back() == ' ') s.remove_suffix(1);
      return s;
    };
    left = cut(left);
    right = cut(right);
  }
  const std::size_t m = std::min(left.size(), right.size());
  const bool prefix_rule = !exact_setting && !exact;
  if (m > 0) {
    for (std::size_t i = 0; i < m; ++i) {
      auto l = static_cast<unsigned char>(left[i]);
      auto r = static_cast<unsigned char>(right[i]);
      if (l != r) return l < r ? -1 : 1;
    }
    // The prefix rule: once the shared part matches, a right side no longer than that part makes
    // the pair equal.
    if (prefix_rule && right.size() <= m) return 0;
  } else {
    if (left.size() == right.size()) return 0;
    if (prefix_rule) return right.empty() ? 0 : -1;
  }
  if (left.size() == right.size()) return 0;
  return left.size() > right.size() ? 1 : -1;
}

namespace {

enum class Order { less, equal, greater };

// The value a side takes in a comparison with a number: its own value, a
// date's day number, a one-character string's code.
std::optional<double> numeric_side(const Item& item) {
  // A one-character string compares as its byte when the other side is a number, so "A" against 65
  // is equal.
  if (item.is_number() || item.is_date()) return item.as_double();
  if (item.is_string() && item.as_string().size() == 1) {
    return static_cast<unsigned char>(item.as_string()[0]);
  }
  return std::nullopt;
}

std::optional<Order> order_of(const Item& left, const Item& right) {
  auto by_value = [](auto l, auto r) { return l < r ? Order::less : (r < l ? Order::greater : Order::equal); };
  if (left.is_string() && right.is_string()) {
    int c = compare_strings(left.as_string(), right.as_string(), false);
    return c < 0 ? Order::less : (c > 0 ? Order::greater : Order::equal);
  }
  if (left.is_date() && right.is_date()) return by_value(left.as_date(), right.as_date());
  if (left.is_logical() && right.is_logical()) {
    return by_value(static_cast<int>(left.as_logical()), static_cast<int>(right.as_logical()));
  }
  if (left.is_number() || right.is_number()) {
    auto l = numeric_side(left);
    auto r = numeric_side(right);
    if (l && r) {
      // Two integers are compared as 64-bit values, so large values that doubles cannot tell apart
      // still order correctly.
      if (left.is_integer() && right.is_integer()) return by_value(left.as_int64(), right.as_int64());
      return by_value(*l, *r);
    }
  }
  // Any other pairing, such as a date with a logical or a longer string with a number, has no
  // order.
  return std::nullopt;
}

// accept maps the order to the operator's answer. With no order, the raised error's substituted
// Item gives the result through its logical.
bool compare_or_raise(const Item& left, const Item& right, int subcode, const char* op, bool (*accept)(Order)) {
  if (auto order = order_of(left, right)) return accept(*order);
  ErrorObject error = new_runtime_error({.gencode = kGenArgument,
                                         .subcode = subcode,
                                         .operation = op,
                                         .flags = kCanSubstitute,
                                         .args = std::vector<Item>{left, right}});
  return raise_error_substitute(error).as_logical();
}

}  // namespace

bool item_equals(const Item& left, const Item& right) {
  if (both_integers(left, right)) return left.as_int64() == right.as_int64();
  // A NIL side equals only another NIL and never raises.
  if (left.is_nil() || right.is_nil()) return left.is_nil() && right.is_nil();
  return compare_or_raise(left, right, 1071, "=", [](Order o) { return o == Order::equal; });
}

bool item_exactly_equals(const Item& left, const Item& right) {
  // == on two strings compares exactly, without trimming or the prefix rule, whatever the exact
  // setting.
  if (left.is_string() && right.is_string()) {
    return compare_strings(left.as_string(), right.as_string(), true) == 0;
  }
  if (left.is_nil() || right.is_nil()) return left.is_nil() && right.is_nil();
  return compare_or_raise(left, right, 1070, "==", [](Order o) { return o == Order::equal; });
}

// The ordering operators have no NIL case: a NIL operand has no order, so it raises the operator's
// argument error.
JQ_HOT_PATH bool item_greater(const Item& left, const Item& right) {
  if (both_integers(left, right)) return left.as_int64() > right.as_int64();
  return compare_or_raise(left, right, 1075, ">", [](Order o) { return o == Order::greater; });
}

bool item_less(const Item& left, const Item& right) {
  if (both_integers(left, right)) return left.as_int64() < right.as_int64();
  return compare_or_raise(left, right, 1073, "<", [](Order o) { return o == Order::less; });
}

bool item_greater_equal(const Item& left, const Item& right) {
  if (both_integers(left, right)) return left.as_int64() >= right.as_int64();
  return compare_or_raise(left, right, 1076, ">=", [](Order o) { return o != Order::less; });
}

bool item_less_equal(const Item& left, const Item& right) {
  if (both_integers(left, right)) return left.as_int64() <= right.as_int64();
  return compare_or_raise(left, right, 1074, "<=", [](Order o) { return o != Order::greater; });
}

}  // namespace jq
