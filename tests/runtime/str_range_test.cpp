// STR(n, 6), the width of the job's count, over every value that fits and
// the first ones that do not; the same values as floating numbers and as
// hundredths, each against an expectation built from integer digits.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "runtime/number_format.hpp"
#include "runtime/settings.hpp"
#include "support/error_recorder.hpp"

namespace jq {
namespace {

constexpr int kFirst = -99999;
constexpr int kLast = 999999;

class StrRangeTest : public ::testing::Test {
 protected:
  void SetUp() override { create_settings(); }
  test::ErrorRecorder recorder_;
};

std::string right_aligned(std::string text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// n / 100 written out from the digits of n: sign, whole part, two decimals.
std::string hundredths(int n) {
  const int magnitude = std::abs(n);
  std::string cents = std::to_string(magnitude % 100);
  if (cents.size() < 2) cents.insert(0, "0");
  return (n < 0 ? "-" : "") + std::to_string(magnitude / 100) + "." + cents;
}

TEST_F(StrRangeTest, EveryIntegerThatFitsSixPositions) {
  for (int n = kFirst; n <= kLast; ++n) {
    const std::string expected = right_aligned(std::to_string(n), 6);
    ASSERT_EQ(STR(args(n, 6)).as_string(), expected) << n;
  }
  EXPECT_TRUE(recorder_.empty());
}

TEST_F(StrRangeTest, FloatingWholeNumbersLikeIntegers) {
  for (int n = kFirst; n <= kLast; ++n) {
    const Item value = Item::floating(n, 10, 0);
    ASSERT_EQ(STR(args(value, 6)).as_string(), right_aligned(std::to_string(n), 6)) << n;
  }
}

TEST_F(StrRangeTest, HundredthsWithTwoDecimals) {
  for (int n = kFirst; n <= kLast; ++n) {
    const Item value = Item::floating(n / 100.0, 10, 2);
    ASSERT_EQ(STR(args(value, 8, 2)).as_string(), right_aligned(hundredths(n), 8)) << n;
  }
}

TEST_F(StrRangeTest, FirstValuesThatDoNotFitAreAsterisks) {
  for (const Item& value :
       {Item(1000000), Item(-100000), Item(std::int64_t{-9999999999}), Item::floating(1000000.0, 10, 0),
        Item::floating(-100000.0, 10, 0), Item::floating(999999.5, 10, 1), Item::floating(-99999.5, 10, 1)}) {
    EXPECT_EQ(STR(args(value, 6)).as_string(), "******") << value.as_double();
  }
  EXPECT_EQ(STR(args(Item::floating(999999.4, 10, 1), 6)).as_string(), "999999");
  EXPECT_EQ(STR(args(Item::floating(-99999.4, 10, 1), 6)).as_string(), "-99999");
}

}  // namespace
}  // namespace jq
