// The display attributes numbers are made with: kind, width and decimals
// for integer results, floating results without an explicit width, whole
// floating results with 0 decimals, and numbers whose maker fixes them;
// strings and arrays as values.
#include "runtime/item.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/settings.hpp"

namespace jq {
namespace {

// Settings are reset per test because from_double without decimals reads the decimals setting, and
// one test sets it to 5.
class ItemTest : public ::testing::Test {
 protected:
  void SetUp() override { create_settings(); }
};

struct Made {
  Item item;
  ItemType type;
  int width;
  int decimals;
};

// Each failure message prints the value as a double to show which case failed.
void expect_made(const Made& m, const char* what) {
  EXPECT_EQ(m.item.type(), m.type) << what << " " << m.item.as_double();
  EXPECT_EQ(m.item.width(), m.width) << what << " " << m.item.as_double();
  EXPECT_EQ(m.item.decimals(), m.decimals) << what << " " << m.item.as_double();
}

constexpr std::int64_t kMax32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();

// Integers from -999999999 up to kMax32 get width 10. From -1000000000 down, kMin32 included, they
// get width 20. Item(7) follows the same rule as from_int.
TEST_F(ItemTest, IntegerResultsThatFitIn32Bits) {
  const Made cases[] = {
      {Item::from_int(0), ItemType::integer, 10, 0},
      {Item::from_int(123), ItemType::integer, 10, 0},
      {Item::from_int(-999999999), ItemType::integer, 10, 0},
      {Item::from_int(-1000000000), ItemType::integer, 20, 0},
      {Item::from_int(kMax32), ItemType::integer, 10, 0},
      {Item::from_int(kMin32), ItemType::integer, 20, 0},
      {Item(7), ItemType::integer, 10, 0},
  };
  for (const Made& m : cases) expect_made(m, "32-bit");
  EXPECT_EQ(Item::from_int(kMin32).as_int64(), kMin32);
}

// Values outside 32 bits become long_integer. The width is the digit count when it exceeds 10: 11
// digits for 99999999999 and 19 for kMax64. 2147483648 has 10 digits and stays at 10. Anything
// below kMin32 gets 20.
TEST_F(ItemTest, IntegerResultsThatNeed64Bits) {
  const Made cases[] = {
      {Item::from_int(kMax32 + 1), ItemType::long_integer, 10, 0},  // 2147483648: 10 digits
      {Item::from_int(99999999999), ItemType::long_integer, 11, 0},
      {Item::from_int(123456789012345), ItemType::long_integer, 15, 0},
      {Item::from_int(kMax64), ItemType::long_integer, 19, 0},
      {Item::from_int(kMin32 - 1), ItemType::long_integer, 20, 0},
      {Item::from_int(kMin64), ItemType::long_integer, 20, 0},
      {Item(std::int64_t{10000000000}), ItemType::long_integer, 11, 0},
  };
  for (const Made& m : cases) expect_made(m, "64-bit");
  EXPECT_EQ(Item::from_int(kMin64).as_int64(), kMin64);
  EXPECT_EQ(Item::from_int(kMax64).as_int64(), kMax64);
}

// The width is 10 below 1e10 and above -999999999. For example, 9999999999.5 gives 10 but 1e10
// gives 20, and -999999998.5 gives 10 but -999999999.0 gives 20. NaN and both infinities get 20.
// Asking for 150 decimals gives 99.
TEST_F(ItemTest, FloatingResultsWithoutAnExplicitWidth) {
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  const Made cases[] = {
      {Item::from_double(1.5), ItemType::floating, 10, 2},  // the decimals setting
      {Item(1.5), ItemType::floating, 10, 2},
      {Item::from_double(1.5, 3), ItemType::floating, 10, 3},
      {Item::from_double(2.0, 1), ItemType::floating, 10, 1},
      {Item::from_double(9999999999.5, 1), ItemType::floating, 10, 1},
      {Item::from_double(10000000000.0, 1), ItemType::floating, 20, 1},
      {Item::from_double(-999999998.5, 1), ItemType::floating, 10, 1},
      {Item::from_double(-999999999.0, 1), ItemType::floating, 20, 1},
      {Item::from_double(-999999999.5, 1), ItemType::floating, 20, 1},
      {Item::from_double(nan, 2), ItemType::floating, 20, 2},
      {Item::from_double(inf, 2), ItemType::floating, 20, 2},
      {Item::from_double(-inf, 2), ItemType::floating, 20, 2},
      {Item::from_double(0.25, 150), ItemType::floating, 10, 99},
  };
  for (const Made& m : cases) expect_made(m, "floating");
  // Here the width rule is called directly, without making an item.
  for (double v : {0.0, 9999999999.99, -999999998.99}) EXPECT_EQ(Item::floating_width(v), 10) << v;
  for (double v : {1e10, 1e300, -999999999.0, -1e300, nan}) EXPECT_EQ(Item::floating_width(v), 20) << v;

  // After the setting changes, from_double without decimals takes 5.
  SET(args(Set::decimals, 5));
  expect_made({Item::from_double(1.5), ItemType::floating, 10, 5}, "setting 5");
}

// A whole value that fits in 64 bits, asked for with 0 decimals, becomes an integer kind and takes
// the integer width rule. For example, 1e15 has 16 digits, so its width is 16. 2.5 is not whole
// and ±1e19 lie beyond 64 bits, so these stay floating.
TEST_F(ItemTest, WholeFloatingResultsWithZeroDecimalsBecomeIntegers) {
  const Made cases[] = {
      {Item::from_double(5.0, 0), ItemType::integer, 10, 0},
      {Item::from_double(-5.0, 0), ItemType::integer, 10, 0},
      {Item::from_double(-0.0, 0), ItemType::integer, 10, 0},
      {Item::from_double(-1000000000.0, 0), ItemType::integer, 20, 0},  // integer rule, not floating
      {Item::from_double(3000000000.0, 0), ItemType::long_integer, 10, 0},
      {Item::from_double(1e15, 0), ItemType::long_integer, 16, 0},
      {Item::from_double(-3000000000.0, 0), ItemType::long_integer, 20, 0},
      {Item::from_double(2.5, 0), ItemType::floating, 10, 0},   // not whole
      {Item::from_double(1e19, 0), ItemType::floating, 20, 0},  // does not fit
      {Item::from_double(-1e19, 0), ItemType::floating, 20, 0},
      {Item::from_double(std::numeric_limits<double>::infinity(), 0), ItemType::floating, 20, 0},
  };
  for (const Made& m : cases) expect_made(m, "0 decimals");
  EXPECT_EQ(Item::from_double(3000000000.0, 0).as_int64(), 3000000000);
  // -2^63 is exact as a double and fits in 64 bits, so it converts to kMin64.
  EXPECT_EQ(Item::from_double(-9223372036854775808.0, 0).as_int64(), kMin64);
}

// A given width is kept unless it is out of range. 120 becomes kWidestWidth, while kOverflowWidth
// is kept as given. A negative width or negative decimals become 0. Item::integer still chooses
// long_integer above 32 bits while keeping the width of 12.
TEST_F(ItemTest, NumbersWithAttributesFixedByTheirMaker) {
  const Made cases[] = {
      {Item::floating(12.5, 7, 2), ItemType::floating, 7, 2},
      // Too wide to show: the widest width, never the overflow mark by chance.
      {Item::floating(12.5, 120, 2), ItemType::floating, Item::kWidestWidth, 2},
      {Item::floating(12.5, Item::kOverflowWidth, 2), ItemType::floating, Item::kOverflowWidth, 2},
      {Item::floating(12.5, -3, -1), ItemType::floating, 0, 0},
      {Item::integer(42, 3), ItemType::integer, 3, 0},
      {Item::integer(5000000000, 12), ItemType::long_integer, 12, 0},
  };
  for (const Made& m : cases) expect_made(m, "fixed");
  EXPECT_EQ(Item::floating(12.5, 7, 2).as_double(), 12.5);
  EXPECT_EQ(Item::integer(5000000000, 12).as_int64(), 5000000000);
}

// Strings and arrays are held apart from the Item, and stay values: a copy
// is a copy, an emptied one is still a string, and an Item given a part of
// itself keeps that part.
TEST_F(ItemTest, StringsAndArraysAreValues) {
  // Reassigning the copy must leave the original's text unchanged.
  const std::string long_text(100, 'x');
  Item original(long_text);
  Item copy = original;
  copy = Item("other");
  EXPECT_EQ(original.as_string(), long_text);
  EXPECT_EQ(copy.as_string(), "other");

  // Three ways of making an empty text all give a string item with type letter 'C'.
  for (const Item& empty : {Item(""), Item(std::string()), Item(std::string_view())}) {
    EXPECT_TRUE(empty.is_string());
    EXPECT_EQ(empty.as_string(), "");
    EXPECT_EQ(empty.type_letter(), 'C');
  }

  // Self-assignment through a reference must keep the text intact.
  Item self(long_text);
  const Item& alias = self;
  self = alias;
  EXPECT_EQ(self.as_string(), long_text);

  // Each item is assigned an element of its own array. The element must survive the replacement of
  // the array that holds it, and this holds for both a string element and a nested array.
  Item holder(std::vector<Item>{Item(long_text), Item(std::vector<Item>{Item(7)})});
  Item nested = holder;
  holder = holder.as_array()[0];
  EXPECT_EQ(holder.as_string(), long_text);
  nested = nested.as_array()[1];
  ASSERT_TRUE(nested.is_array());
  ASSERT_EQ(nested.as_array().size(), 1U);
  EXPECT_EQ(nested.as_array()[0].as_int64(), 7);

  // After the move, the target holds the full text.
  Item moved_from(long_text);
  const Item moved_to = std::move(moved_from);
  EXPECT_EQ(moved_to.as_string(), long_text);
  // A number read as a string gives an empty text.
  EXPECT_EQ(Item(1).as_string(), "");
}

}  // namespace
}  // namespace jq
