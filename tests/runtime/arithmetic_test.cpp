// The arithmetic operators: values and display attributes of their
// results, string concatenation, the zero divisor and the argument errors,
// both raised for substitution.
#include "runtime/arithmetic.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "runtime/error_object.hpp"
#include "runtime/number_format.hpp"
#include "runtime/settings.hpp"
#include "support/error_match.hpp"
#include "support/error_recorder.hpp"

namespace jq {
namespace {

// Settings are created fresh before each test. recorder_ catches each raised error and supplies
// whatever answer was queued for it.
class ArithmeticTest : public ::testing::Test {
 protected:
  void SetUp() override { create_settings(); }
  test::ErrorRecorder recorder_;
};

using Operation = Item (*)(const Item&, const Item&);

constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();

// A floating item with display width 10 and the given number of decimals.
Item real(double v, int decimals) { return Item::floating(v, 10, decimals); }

// One expected result: its type, numeric value, display width and decimals.
struct Case {
  const char* what;
  Item result;
  ItemType type;
  double value;
  int width;
  int decimals;
};

// Checks all four attributes, tagging each failure with the case's text.
void expect_result(const Case& c) {
  EXPECT_EQ(c.result.type(), c.type) << c.what;
  EXPECT_EQ(c.result.as_double(), c.value) << c.what;
  EXPECT_EQ(c.result.width(), c.width) << c.what;
  EXPECT_EQ(c.result.decimals(), c.decimals) << c.what;
}

TEST_F(ArithmeticTest, SumsAndDifferences) {
  // The type widens only when needed. 2147483647+1 leaves integer for long_integer, and int64
  // overflow (max64+1, min64-1, 0-min64) falls back to floating. A floating sum keeps the larger
  // operand decimals: 1.25 (2) + 1.5 (1) gives 2 decimals. It stays floating even when whole, as
  // 1.5+0.5 does.
  const Case cases[] = {
      {"2+3", item_add(2, 3), ItemType::integer, 5, 10, 0},
      {"max32+1", item_add(2147483647, 1), ItemType::long_integer, 2147483648.0, 10, 0},
      {"-999999999-1", item_subtract(-999999999, 1), ItemType::integer, -1e9, 20, 0},
      {"1e10+1", item_add(Item(std::int64_t{10000000000}), 1), ItemType::long_integer, 1e10 + 1, 11, 0},
      {"max64+1", item_add(Item(kMax64), 1), ItemType::floating, 9223372036854775808.0, 20, 0},
      {"min64-1", item_subtract(Item(kMin64), 1), ItemType::floating, -9223372036854775808.0, 20, 0},
      {"min64+max64", item_add(Item(kMin64), Item(kMax64)), ItemType::integer, -1, 10, 0},
      {"0-min64", item_subtract(0, Item(kMin64)), ItemType::floating, 9223372036854775808.0, 20, 0},
      {"1.5+2", item_add(real(1.5, 1), 2), ItemType::floating, 3.5, 10, 1},
      {"1.25+1.5", item_add(real(1.25, 2), real(1.5, 1)), ItemType::floating, 2.75, 10, 2},
      {"1.5+0.5 whole", item_add(real(1.5, 1), real(0.5, 1)), ItemType::floating, 2.0, 10, 1},
      {"1.5+0.5 no decimals", item_add(real(1.5, 0), real(0.5, 0)), ItemType::floating, 2.0, 10, 0},
      {"5e9+6e9", item_add(real(5e9, 0), real(6e9, 3)), ItemType::floating, 1.1e10, 20, 3},
      {"1.25-0.25", item_subtract(real(1.25, 2), real(0.25, 2)), ItemType::floating, 1.0, 10, 2},
      {"2-2.5", item_subtract(2, real(2.5, 1)), ItemType::floating, -0.5, 10, 1},
      {"-999999998.5-0.5", item_subtract(real(-999999998.5, 1), real(0.5, 1)), ItemType::floating, -999999999.0, 20, 1},
  };
  for (const Case& c : cases) expect_result(c);
  // At the very top of the range, max64-1+1 must give exactly max64 with no overflow to floating.
  EXPECT_EQ(item_add(Item(kMax64 - 1), 1).as_int64(), kMax64);
  EXPECT_TRUE(recorder_.empty());
}

TEST_F(ArithmeticTest, Products) {
  // Products of floating operands add their decimals: 1.5 (1) * 2.25 (2) gives 3. -2^62*2 is
  // exactly min64 and stays long_integer, while 2^62*2 and min64*-1 exceed max64 and become
  // floating.
  const Case cases[] = {
      {"6*7", item_multiply(6, 7), ItemType::integer, 42, 10, 0},
      {"1e5*1e5", item_multiply(100000, 100000), ItemType::long_integer, 1e10, 11, 0},
      {"-1e5*1e5", item_multiply(-100000, 100000), ItemType::long_integer, -1e10, 20, 0},
      {"2^32*2^32", item_multiply(Item(std::int64_t{4294967296}), Item(std::int64_t{4294967296})), ItemType::floating,
       18446744073709551616.0, 20, 0},
      {"min64*-1", item_multiply(Item(kMin64), -1), ItemType::floating, 9223372036854775808.0, 20, 0},
      {"-2^62*2", item_multiply(Item(std::int64_t{-4611686018427387904}), 2), ItemType::long_integer,
       -9223372036854775808.0, 20, 0},
      {"2^62*2", item_multiply(Item(std::int64_t{4611686018427387904}), 2), ItemType::floating, 9223372036854775808.0,
       20, 0},
      {"0*min64", item_multiply(0, Item(kMin64)), ItemType::integer, 0, 10, 0},
      {"1.5*2.25", item_multiply(real(1.5, 1), real(2.25, 2)), ItemType::floating, 3.375, 10, 3},
      {"1.5*2", item_multiply(real(1.5, 1), 2), ItemType::floating, 3.0, 10, 1},
  };
  for (const Case& c : cases) expect_result(c);
  // The exact int64 value of the -2^62*2 product, checked beyond what a double comparison could
  // show.
  EXPECT_EQ(item_multiply(Item(std::int64_t{-4611686018427387904}), 2).as_int64(), kMin64);
}

TEST_F(ArithmeticTest, QuotientsAreAlwaysFloatingWithTheDecimalsSetting) {
  // Every quotient is floating, even 10/5, and takes its decimals from the decimals setting (2
  // here), not from the operands: 1.5/0.5 with 4 divisor decimals still shows 2.
  const Case cases[] = {
      {"10/4", item_divide(10, 4), ItemType::floating, 2.5, 10, 2},
      {"10/5", item_divide(10, 5), ItemType::floating, 2.0, 10, 2},
      {"1.5/0.5", item_divide(real(1.5, 1), real(0.5, 4)), ItemType::floating, 3.0, 10, 2},
      {"1e10/1", item_divide(Item(std::int64_t{10000000000}), 1), ItemType::floating, 1e10, 20, 2},
      {"-1/4", item_divide(-1, 4), ItemType::floating, -0.25, 10, 2},
  };
  for (const Case& c : cases) expect_result(c);
  // Width 10, then the point and 2 decimals: 13 characters, nine blanks before 2.50.
  EXPECT_EQ(STR(args(item_divide(10, 4))).as_string(), "         2.50");

  // Changing the decimals setting changes the decimals of later quotients: 0 here, then 5 for 1/8
  // = 0.125.
  SET(args(Set::decimals, 0));
  expect_result({"10/5 with 0 decimals", item_divide(10, 5), ItemType::floating, 2.0, 10, 0});
  SET(args(Set::decimals, 5));
  expect_result({"1/8 with 5 decimals", item_divide(1, 8), ItemType::floating, 0.125, 10, 5});
}

TEST_F(ArithmeticTest, RemaindersTakeTheSignOfTheDividend) {
  // Worked signs: -7%3 is -1 and 7%-3 is 1. min64%-1 gives 0 rather than overflowing. A floating
  // remainder keeps the larger operand decimals: -7.5 (1) % 2 (3) gives 3.
  const Case cases[] = {
      {"7%3", item_modulus(7, 3), ItemType::integer, 1, 10, 0},
      {"-7%3", item_modulus(-7, 3), ItemType::integer, -1, 10, 0},
      {"7%-3", item_modulus(7, -3), ItemType::integer, 1, 10, 0},
      {"min64%-1", item_modulus(Item(kMin64), -1), ItemType::integer, 0, 10, 0},
      {"1e10%7", item_modulus(Item(std::int64_t{10000000000}), 7), ItemType::integer, 4, 10, 0},
      {"7.5%2", item_modulus(real(7.5, 1), 2), ItemType::floating, 1.5, 10, 1},
      {"-7.5%2", item_modulus(real(-7.5, 1), real(2, 3)), ItemType::floating, -1.5, 10, 3},
  };
  for (const Case& c : cases) expect_result(c);
}

TEST_F(ArithmeticTest, StringPlusStringConcatenates) {
  // STR(17, 6) pads 17 to width 6, so four blanks come before it in the joined text.
  EXPECT_EQ(item_add("Zmienielem", STR(args(17, 6))).as_string(), "Zmienielem    17");
  EXPECT_EQ(item_add(item_add("Zmienielem", " 3"), " pozycji").as_string(), "Zmienielem 3 pozycji");
  EXPECT_EQ(item_add("", "").as_string(), "");
  // Embedded NUL bytes are kept, so the result's length is the sum of both lengths.
  EXPECT_EQ(item_add(std::string("a\0", 2), std::string("\0b", 2)).as_string(), std::string("a\0\0b", 4));
  EXPECT_TRUE(item_add("a", "b").is_string());
  EXPECT_TRUE(recorder_.empty());
}

TEST_F(ArithmeticTest, ZeroDivisorIsRaisedForSubstitution) {
  struct ZeroCase {
    Operation operation;
    Item left;
    Item right;
    int subcode;
    const char* symbol;
  };
  // Each zero form counts, including a floating 0.0 and -0.0. The subcode follows the operator:
  // 1340 for /, 1341 for %.
  const ZeroCase cases[] = {
      {item_divide, 10, 0, 1340, "/"},
      {item_divide, real(1.5, 1), real(0.0, 2), 1340, "/"},
      {item_divide, 0, real(-0.0, 2), 1340, "/"},
      {item_modulus, 10, 0, 1341, "%"},
      {item_modulus, real(7.5, 1), real(0.0, 0), 1341, "%"},
  };
  for (const ZeroCase& c : cases) {
    recorder_.clear();
    // The queued answer 0 becomes the operation's result, which the loop then checks.
    recorder_.answer(Item(0));
    Item result = c.operation(c.left, c.right);
    EXPECT_TRUE(result.is_number());
    EXPECT_EQ(result.as_double(), 0.0);
    ASSERT_EQ(recorder_.errors().size(), 1u) << c.symbol;
    const ErrorObject& e = recorder_.last();
    EXPECT_TRUE(test::error_is(e, {.gencode = kGenZeroDivisor,
                                   .subcode = c.subcode,
                                   .subsystem = "BASE",
                                   .operation = c.symbol,
                                   .description = "Zero divisor",
                                   .flags = kCanSubstitute}));
    ASSERT_TRUE(e.args.has_value());
    ASSERT_EQ(e.args->size(), 2u);
    // The error's two arguments keep the operands' types, and the left one its value, so a handler
    // sees what was divided.
    EXPECT_EQ((*e.args)[0].as_double(), c.left.as_double());
    EXPECT_EQ((*e.args)[0].type(), c.left.type());
    EXPECT_EQ((*e.args)[1].type(), c.right.type());
  }
  // The handler's value is the result, whatever it is.
  recorder_.answer(Item(99));
  // The answer is returned unchanged, even a string from a numeric operation.
  EXPECT_EQ(item_divide(1, 0).as_int64(), 99);
  recorder_.answer(Item("x"));
  EXPECT_EQ(item_modulus(1, 0).as_string(), "x");
  // Substitution only: a handler that cannot answer has no way out.
  EXPECT_THROW(item_divide(1, 0), test::EscapedError);
}

TEST_F(ArithmeticTest, OtherPairingsAreArgumentErrorsForSubstitution) {
  struct BadCase {
    Operation operation;
    Item left;
    Item right;
    int subcode;
    const char* symbol;
  };
  // Each operator has its own subcode, from 1081 for + to 1085 for %. Nil, dates, logicals, arrays
  // and strings in the wrong pairing are all rejected.
  const BadCase cases[] = {
      {item_add, 1, "a", 1081, "+"},
      {item_add, "a", 1, 1081, "+"},
      {item_add, Item::date(2451545), 1, 1081, "+"},
      {item_add, Item(), Item(), 1081, "+"},
      {item_subtract, "a", "b", 1082, "-"},
      {item_subtract, true, 1, 1082, "-"},
      {item_multiply, Item(), 2, 1083, "*"},
      {item_multiply, "ab", 2, 1083, "*"},
      {item_divide, "a", 2, 1084, "/"},
      {item_divide, "a", 0, 1084, "/"},  // the type is wrong before the divisor is zero
      {item_modulus, true, 1, 1085, "%"},
      {item_modulus, 1, Item(std::vector<Item>{}), 1085, "%"},
  };
  for (const BadCase& c : cases) {
    recorder_.clear();
    recorder_.answer(Item("sub"));
    // Whatever the operator, the substituted answer is the whole result.
    EXPECT_EQ(c.operation(c.left, c.right).as_string(), "sub") << c.symbol;
    ASSERT_EQ(recorder_.errors().size(), 1u) << c.symbol;
    const ErrorObject& e = recorder_.last();
    EXPECT_TRUE(test::error_is(e, {.gencode = kGenArgument,
                                   .subcode = c.subcode,
                                   .subsystem = "BASE",
                                   .operation = c.symbol,
                                   .flags = kCanSubstitute}));
    ASSERT_TRUE(e.args.has_value());
    ASSERT_EQ(e.args->size(), 2u);
    EXPECT_EQ((*e.args)[0].type(), c.left.type());
    EXPECT_EQ((*e.args)[1].type(), c.right.type());
  }
}

}  // namespace
}  // namespace jq
