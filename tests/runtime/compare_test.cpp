// compare_strings under the exact setting, and the Item comparison
// operators.
#include "runtime/compare.hpp"

#include <gtest/gtest.h>

#include "runtime/settings.hpp"
#include "support/error_match.hpp"
#include "support/error_recorder.hpp"

namespace jq {
namespace {

// Settings are created fresh before each test. recorder_ catches raised errors and answers them.
class CompareTest : public ::testing::Test {
 protected:
  void SetUp() override { create_settings(); }
  test::ErrorRecorder recorder_;
};

// exact_setting is the global setting in force during the case. exact selects `==` over `=`.
struct StringCase {
  const char* left;
  const char* right;
  bool exact_setting;
  bool exact;
  int expected;
};

TEST_F(CompareTest, CompareStrings) {
  // With the setting off, `=` only checks that the left string starts with the right one: "ABC" =
  // "AB" is 0, but "" against "A" is -1. With the setting on, trailing blanks are trimmed but
  // never below one character, so "   " equals " ". `==` compares every byte, blanks and lengths
  // included.
  const StringCase cases[] = {
      // exact setting off, `=`: a left string beginning with the right one is equal
      {"ABC", "AB", false, false, 0},
      {"AB", "ABC", false, false, -1},
      {"", "A", false, false, -1},
      {"A", "", false, false, 0},
      {"", "", false, false, 0},
      {"ABD", "ABC", false, false, 1},
      {"ABB", "ABC", false, false, -1},
      {"\xE9", "a", false, false, 1},  // unsigned bytes
      // `==`
      {"ABC", "AB", false, true, 1},
      {"AB", "AB", false, true, 0},
      {"A", "", false, true, 1},
      {"", "A", false, true, -1},
      // exact setting on: trailing blanks do not count, lengths do
      {"AB  ", "AB", true, false, 0},
      {"AB", "ABC", true, false, -1},
      {"ABC", "AB", true, false, 1},
      {"   ", " ", true, false, 0},  // never cut below one character
      {"A", "", true, false, 1},
      {"AB  ", "AB", true, true, 1},  // `==` keeps the blanks
  };
  for (const StringCase& c : cases) {
    // Switches the exact setting for this case alone.
    SET(args(1, c.exact_setting));
    EXPECT_EQ(compare_strings(c.left, c.right, c.exact), c.expected)
        << '"' << c.left << "\" vs \"" << c.right << "\" setting " << c.exact_setting << " exact " << c.exact;
  }
}

TEST_F(CompareTest, EqualityOperatorsOnItems) {
  // Item equality follows the `=` prefix rule. Numbers compare by value whatever their type (2 and
  // 2.0), and two nil items are equal.
  EXPECT_TRUE(item_equals(Item("ABC"), Item("AB")));
  EXPECT_FALSE(item_exactly_equals(Item("ABC"), Item("AB")));
  EXPECT_TRUE(item_equals(Item(2), Item(2.0)));
  EXPECT_TRUE(item_equals(Item::date(10), Item::date(10)));
  EXPECT_TRUE(item_equals(Item(), Item()));
  EXPECT_FALSE(item_equals(Item(), Item(1)));
  EXPECT_TRUE(recorder_.empty());
}

TEST_F(CompareTest, GreaterBetweenNumbersDatesAndOneCharacterTexts) {
  struct Case {
    Item left;
    Item right;
    bool expected;
  };
  // Numbers, dates and one-character texts compare by numeric value: a blank is code 32 and so
  // exceeds 1, while the empty date, day 0, does not.
  const Case cases[] = {
      {Item(2), Item(1), true},
      {Item(1), Item(1), false},
      {Item::floating(1.5, 3, 1), Item(1), true},
      {Item::floating(1.0, 3, 2), Item(1), false},
      {Item(-3), Item(1), false},
      {Item::date(0), Item(1), false},  // the empty date is day 0
      {Item::date(2460000), Item(1), true},
      {Item(" "), Item(1), true},  // code 32
      {Item("\x01"), Item(1), false},
      {Item(std::int64_t{5000000000}), Item(1), true},
  };
  for (const Case& c : cases) EXPECT_EQ(item_greater(c.left, c.right), c.expected);
  EXPECT_TRUE(recorder_.empty());
}

TEST_F(CompareTest, GreaterWithOtherTypesRaises1075ForSubstitution) {
  // A multi-character string against a number raises 1075. The result is the queued answer true,
  // which can replace the value but cannot be a default.
  recorder_.answer(Item(true));
  EXPECT_TRUE(item_greater(Item("AB"), Item(1)));
  ASSERT_EQ(recorder_.errors().size(), 1u);
  const ErrorObject& e = recorder_.last();
  EXPECT_TRUE(e.can_substitute);
  EXPECT_FALSE(e.can_default);
  EXPECT_TRUE(test::error_is(e, {.gencode = 1, .subcode = 1075, .operation = ">"}));
  ASSERT_TRUE(e.args.has_value());
  EXPECT_EQ((*e.args)[0].as_string(), "AB");

  recorder_.answer(Item(false));
  EXPECT_FALSE(item_greater(Item(true), Item(1)));
  EXPECT_EQ(recorder_.last().subcode, 1075);
  recorder_.answer(Item(false));
  // item_less raises its own subcode, 1073, for nil against a number.
  item_less(Item(), Item(1));
  EXPECT_EQ(recorder_.last().subcode, 1073);
}

}  // namespace
}  // namespace jq
