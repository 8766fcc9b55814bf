// Number formatting: format_number's digits, rounding, 16-digit cut, sign
// and overflow; STR's width and decimals rules and its argument error;
// LTRIM; number_text.
#include "runtime/number_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "runtime/arithmetic.hpp"
#include "runtime/call_stack.hpp"
#include "runtime/settings.hpp"
#include "support/error_match.hpp"
#include "support/error_recorder.hpp"

namespace jq {
namespace {

class NumberFormatTest : public ::testing::Test {
 protected:
  void SetUp() override { create_settings(); }
  test::ErrorRecorder recorder_;
};

std::string str(const Item& number) { return STR(args(number)).as_string(); }
std::string str(const Item& number, const Item& width) { return STR(args(number, width)).as_string(); }
std::string str(const Item& number, const Item& width, const Item& decimals) {
  return STR(args(number, width, decimals)).as_string();
}
std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// A floating value (never an integer, even with 0 decimals).
Item real(double v, int decimals) { return Item::floating(v, Item::floating_width(v), decimals); }

TEST_F(NumberFormatTest, ValuesTheSystemProduces) {
  struct Case {
    std::string got;
    std::string expected;
  };
  const Case cases[] = {
      {str(0, 6), blanks(5) + "0"},
      {str(17, 6), blanks(4) + "17"},
      {str(123456, 6), "123456"},
      {str(1234567, 6), "******"},
      {str(-12345, 6), "-12345"},
      {str(-123456, 6), "******"},
      {str(5), blanks(9) + "5"},
      {str(2.5, 6, 2), blanks(2) + "2.50"},
      {str(2.345, 6, 2), blanks(2) + "2.35"},
      {str(9.999, 5, 2), "10.00"},
      {str(99.999, 5, 2), "*****"},
      {str(1.5, 3, 2), "***"},
      {str(2, 5, 2), " 2.00"},
      {str(item_divide(10, 4)), blanks(9) + "2.50"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
  EXPECT_TRUE(recorder_.empty());
}

struct FormatCase {
  Item value;
  int size;
  int decimals;
  std::string text;
  bool ok;
};

void expect_formats(const FormatCase& c) {
  FormattedNumber f = format_number(c.value, c.size, c.decimals);
  EXPECT_EQ(f.text, c.text) << c.value.as_double() << " in " << c.size << "," << c.decimals;
  EXPECT_EQ(f.ok, c.ok) << c.value.as_double() << " in " << c.size << "," << c.decimals;
  EXPECT_EQ(f.text.size(), static_cast<std::size_t>(c.size));
}

TEST_F(NumberFormatTest, IntegerKindsAreExactRightAlignedAndPaddedWithZeroDecimals) {
  const std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();
  const FormatCase cases[] = {
      {0, 1, 0, "0", true},
      {7, 3, 0, "  7", true},
      {-7, 3, 0, " -7", true},
      {-7, 2, 0, "-7", true},
      {-7, 1, 0, "*", false},
      {100, 2, 0, "**", false},
      {2, 5, 2, " 2.00", true},
      {-2, 5, 2, "-2.00", true},
      {-20, 5, 2, "*****", false},  // no room for the sign
      {2, 4, 2, "2.00", true},
      {2, 3, 2, "***", false},  // no integer position at all
      {2, 2, 2, "**", false},   // not even room for the point
      {0, 6, 3, " 0.000", true},
      {Item(std::int64_t{123456789012345}), 15, 0, "123456789012345", true},
      {Item(kMin64), 20, 0, "-9223372036854775808", true},
      {Item(kMin64), 19, 0, std::string(19, '*'), false},
      {Item(std::numeric_limits<std::int64_t>::max()), 19, 0, "9223372036854775807", true},
      {Item(), 3, 0, "  0", true},  // not a number: 0
      {Item("12"), 4, 1, " 0.0", true},
      {5, 3, -4, "  5", true},  // negative decimals count as 0
  };
  for (const FormatCase& c : cases) expect_formats(c);
}

TEST_F(NumberFormatTest, FloatingDigitsRoundingAndCarry) {
  const FormatCase cases[] = {
      {real(2.5, 1), 6, 2, "  2.50", true},
      {real(0.5, 1), 4, 2, "0.50", true},
      {real(0.0, 2), 4, 2, "0.00", true},
      {real(123.456, 3), 7, 2, " 123.46", true},
      {real(123.454, 3), 7, 2, " 123.45", true},
      {real(0.125, 3), 5, 2, " 0.13", true},  // exact half rounds up
      {real(2.5, 1), 3, 0, "  3", true},
      {real(3.5, 1), 3, 0, "  4", true},
      {real(0.4, 1), 3, 0, "  0", true},
      {real(9.995, 3), 5, 2, "10.00", true},    // carry into the leading blank
      {real(99.995, 3), 5, 2, "*****", false},  // no blank left
      {real(9.995, 3), 6, 2, " 10.00", true},
      {real(999.5, 1), 4, 0, "1000", true},
      {real(999.5, 1), 3, 0, "***", false},
      {real(0.996, 3), 4, 2, "1.00", true},  // carry into the zero before the point
      {real(1000.0, 2), 3, 0, "***", false},
      {real(12.34, 2), 5, 0, "   12", true},
      {real(0.001, 3), 4, 2, "0.00", true},
      {real(0.005, 3), 4, 2, "0.01", true},
      {real(0.0049, 4), 4, 2, "0.00", true},
      {real(0.1449, 4), 6, 2, "  0.14", true},  // 4, a 9, then not nines
      {real(8.995, 3), 6, 2, "  9.00", true},   // held as 8.99499999...
      {real(2.345, 3), 6, 2, "  2.35", true},   // held as 2.34500000000000019...
      {real(9.995, 3), 5, 2, "10.00", true},    // held as 9.99499999...
      {real(1.005, 3), 6, 2, "  1.01", true},   // held as 1.00499999...
      {real(1.0049999, 7), 6, 2, "  1.00", true},
  };
  for (const FormatCase& c : cases) expect_formats(c);
}

TEST_F(NumberFormatTest, SignGoesLeftOfTheFirstSignificantDigit) {
  const FormatCase cases[] = {
      {real(-0.5, 1), 6, 2, " -0.50", true},
      {real(-0.5, 1), 4, 2, "****", false},  // the sign would go left of the buffer
      {real(-0.5, 1), 5, 2, "-0.50", true},
      {real(-2.5, 1), 6, 2, " -2.50", true},
      {real(-123.0, 1), 4, 0, "-123", true},
      {real(-123.0, 1), 3, 0, "***", false},
      {real(-0.001, 3), 6, 2, "  0.00", true},  // rounds to zero: no sign
      {real(-0.4, 1), 3, 0, "  0", true},
      {real(-0.005, 3), 6, 2, " -0.01", true},
      {real(-0.996, 3), 6, 2, " -1.00", true},  // sign moves with the carry
      {real(-9.995, 3), 6, 2, "-10.00", true},
      {real(-9.995, 3), 5, 2, "*****", false},
      {real(-99.5, 1), 4, 0, "-100", true},
      {real(-99.5, 1), 3, 0, "***", false},
      {real(-0.0, 2), 5, 2, " 0.00", true},
  };
  for (const FormatCase& c : cases) expect_formats(c);
}

TEST_F(NumberFormatTest, OnlySixteenSignificantDigitsShow) {
  Item third = item_divide(1, 3);
  Item two_thirds = item_divide(2, 3);
  const FormatCase cases[] = {
      {third, 23, 20, " 0." + std::string(16, '3') + "0000", true},
      {two_thirds, 23, 20, " 0." + std::string(16, '6') + "0000", true},
      // 0.001/3: the first significant digit is the third fraction digit.
      {item_divide(Item(0.001), 3), 25, 22, " 0.000" + std::string(16, '3') + "000", true},
      // Held as 0.000123456789012345671...: digit 17 is 7.
      {real(0.000123456789012345678, 21), 25, 22, " 0.0001234567890123457000", true},
      // Held as 12345678901234567168: digit 17 is 7, so 16 digits round up.
      {real(12345678901234567890.0, 0), 20, 0, "12345678901234570000", true},
      {real(12345678901234567890.0, 0), 23, 2, "12345678901234570000.00", true},
      // Held as 1234567890123456.75: the first fraction digit decides.
      {real(1234567890123456.75, 2), 19, 2, "1234567890123457.00", true},
      {real(1234567890123456.25, 2), 19, 2, "1234567890123456.00", true},
      // Sixteen digits and two decimals fit when the value has fewer.
      {real(12345678901234.5, 1), 17, 2, "12345678901234.50", true},
      {real(-12345678901234567890.0, 0), 21, 0, "-12345678901234570000", true},
  };
  for (const FormatCase& c : cases) expect_formats(c);
}

TEST_F(NumberFormatTest, ValuesThatCannotShowAreAsterisks) {
  const double inf = std::numeric_limits<double>::infinity();
  const FormatCase cases[] = {
      {Item::floating(std::nan(""), 20, 2), 8, 2, "********", false},
      {Item::floating(inf, 20, 0), 5, 0, "*****", false},
      {Item::floating(-inf, 20, 0), 5, 0, "*****", false},
      {Item::floating(1.0, Item::kOverflowWidth, 0), 4, 0, "****", false},
      {real(1e300, 2), 30, 2, std::string(30, '*'), false},
      {real(1.5, 1), 2, 2, "**", false},
  };
  for (const FormatCase& c : cases) expect_formats(c);
  EXPECT_EQ(format_number(1, 0, 0).text, "");
  EXPECT_FALSE(format_number(1, 0, 0).ok);
  EXPECT_FALSE(format_number(1, -3, 0).ok);
}

// Values whose decimal expansion is short (eighths, and decimals of up to
// four places with at most twelve significant digits) must come out
// exactly as the C library prints them whenever the digits dropped are not
// a tie: then the binary error is far too small to change a digit.
TEST_F(NumberFormatTest, AgreesWithTheCLibraryAwayFromTies) {
  std::mt19937_64 random(20261216);
  char expected[64];
  int compared = 0;
  for (int i = 0; i < 40000; ++i) {
    const int places = static_cast<int>(random() % 5);
    const std::int64_t mantissa = static_cast<std::int64_t>(random() % 100000000) * (random() % 2 ? 1 : -1);
    const int shown = static_cast<int>(random() % 6);
    const double value = static_cast<double>(mantissa) / std::pow(10.0, places);
    if (shown < places) {
      // The first dropped digit and those after it must not be a tie.
      std::int64_t dropped = std::llabs(mantissa) % static_cast<std::int64_t>(std::pow(10, places - shown));
      std::int64_t half = static_cast<std::int64_t>(std::pow(10, places - shown)) / 2;
      if (dropped == half) continue;
    }
    std::snprintf(expected, sizeof expected, "%*.*f", 16, shown, value);
    const std::string text = expected;
    if (text.find('-') != std::string::npos && text.find_first_of("123456789") == std::string::npos) {
      continue;  // the C library keeps the sign of a value rounded to zero
    }
    ASSERT_EQ(format_number(real(value, places), 16, shown).text, text) << value << " " << shown;
    ++compared;
  }
  for (int eighths = -800; eighths <= 800; ++eighths) {
    const double value = eighths / 8.0;
    for (int shown = 3; shown <= 6; ++shown) {
      std::snprintf(expected, sizeof expected, "%*.*f", 12, shown, value);
      ASSERT_EQ(format_number(real(value, 3), 12, shown).text, expected) << value;
    }
  }
  EXPECT_GT(compared, 30000);
}

// Ties of two decimals round away from zero, also where the double holds
// the value a hair below the tie (the C library rounds those down). From 1
// to 8 every such tail reads as nines up to the 16th significant digit.
TEST_F(NumberFormatTest, DecimalTiesRoundAwayFromZero) {
  for (int cents = 100; cents < 800; ++cents) {
    const double value = (cents * 10 + 5) / 1000.0;  // e.g. 2.345 for 234
    const int rounded = cents + 1;
    char expected[32];
    std::snprintf(expected, sizeof expected, "%3d.%02d", rounded / 100, rounded % 100);
    ASSERT_EQ(format_number(real(value, 3), 6, 2).text, expected) << value;
    std::string negative = std::string(" ") + expected;
    negative[negative.find_first_not_of(' ') - 1] = '-';
    ASSERT_EQ(format_number(real(-value, 3), 7, 2).text, negative) << -value;
  }
  // Farther below the tie the tail is not taken for a 5: 8.165 is held as
  // 8.16499999999999914..., whose 17th significant digit is 1.
  EXPECT_EQ(format_number(real(8.165, 3), 5, 2).text, " 8.16");
}

TEST_F(NumberFormatTest, StrWidthAndDecimalsRules) {
  const Item quarter = real(0.25, 2);
  const Item integer = 42;
  struct Case {
    std::string got;
    std::string expected;
  };
  const Case cases[] = {
      {str(integer, 0), blanks(8) + "42"},         // width 0 means 10
      {str(integer, -5), blanks(8) + "42"},        // as does a negative width
      {str(quarter, 6), "     0"},                 // a width alone drops the decimals
      {str(quarter, 6, -1), "     0"},             // negative decimals: none
      {str(quarter, Item(), 3), "     0.250"},     // own width 10, less the decimals
      {str(quarter, Item(), 0), blanks(9) + "0"},  // zero decimals asked for: none
      {str(quarter, Item(), Item()), blanks(9) + "0.25"},
      {str(quarter, 3, 2), "***"},  // width = decimals + 1
      {str(quarter, 2, 2), "**"},   // width below it
      {str(quarter, 1, 5), "*"},
      {str(quarter, Item(), 9), ""},                          // own width 10 = 9 + 1
      {str(quarter, 0, 9), ""},                               // width 0 is 10, not decimals + 1
      {str(Item::floating(7.0, 0, 0)), ""},                   // a number without width
      {str(Item::floating(7.0, 0, 0), Item(), 2), ""},        // size would be 0
      {str(real(1.5, 1), 8.9, 2.7), "    1.50"},              // fractions of width are cut
      {str(Item::floating(1.0, 95, 1)), blanks(89) + "1.0"},  // own width at most 90
      {str(Item::floating(1.0, Item::kOverflowWidth, 0)), std::string(90, '*')},
      {str(Item(std::int64_t{123456789012345})), "123456789012345"},
      {str(Item(std::int64_t{-123456789012345})), blanks(4) + "-123456789012345"},
      {str(-1000000000), blanks(9) + "-1000000000"},  // width 20
      {str(-999999999), "-999999999"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
  // A huge width is held to a bound instead of asking for gigabytes.
  EXPECT_EQ(str(1, 1e12).size(), 65535u);
  EXPECT_EQ(str(1, 1e12, 1e12), std::string(65535, '*'));
  EXPECT_TRUE(recorder_.empty());
}

TEST_F(NumberFormatTest, StrIgnoresTheFixedDecimalsSetting) {
  SET(args(Set::fixed, true));
  SET(args(Set::decimals, 4));
  EXPECT_EQ(str(real(2.5, 1)), blanks(9) + "2.5");
  EXPECT_EQ(str(7), blanks(9) + "7");
  EXPECT_EQ(str(item_divide(10, 4)), blanks(9) + "2.5000");
}

TEST_F(NumberFormatTest, StrWithAFourthArgumentTrimsWhenItIsTrue) {
  EXPECT_EQ(STR(args(17, 6, Item(), true)).as_string(), "17");
  EXPECT_EQ(STR(args(2.5, 6, 2, true)).as_string(), "2.50");
  EXPECT_EQ(STR(args(2.5, 6, 2, false)).as_string(), "  2.50");
  EXPECT_EQ(STR(args(2.5, 6, 2, "yes")).as_string(), "  2.50");
  EXPECT_EQ(STR(args(1234567, 6, Item(), true)).as_string(), "******");
  EXPECT_TRUE(recorder_.empty());
}

TEST_F(NumberFormatTest, StrArgumentErrorIsRaisedForSubstitution) {
  const std::vector<std::vector<Item>> cases = {
      {},
      {Item("12")},
      {Item()},
      {Item(true), Item(6)},
      {Item(12), Item("6")},
      {Item(12), Item(6), Item("2")},
      {Item(12), Item(), Item(Item::date(2451545))},
  };
  ProcFrame caller("MAIN", "jq");
  for (const std::vector<Item>& arguments : cases) {
    recorder_.clear();
    recorder_.answer(Item("substitute"));
    Item result = STR(arguments);
    EXPECT_EQ(result.as_string(), "substitute");
    ASSERT_EQ(recorder_.errors().size(), 1u);
    const ErrorObject& e = recorder_.last();
    EXPECT_TRUE(test::error_is(e, {.gencode = kGenArgument,
                                   .subcode = 1099,
                                   .subsystem = "BASE",
                                   .operation = "STR",
                                   .description = "Argument error",
                                   .flags = kCanSubstitute}));
    EXPECT_EQ(e.procname, "STR");
    EXPECT_EQ(e.procline, 0);
    EXPECT_EQ(e.modulename, "number_format");
    ASSERT_TRUE(e.args.has_value());
    ASSERT_EQ(e.args->size(), arguments.size());
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      EXPECT_EQ((*e.args)[i].type_letter(), arguments[i].type_letter());
      EXPECT_EQ((*e.args)[i].as_string(), arguments[i].as_string());
      EXPECT_EQ((*e.args)[i].as_double(), arguments[i].as_double());
    }
  }
  // The frame is gone again: the caller is the running routine.
  EXPECT_EQ(active_frames().size(), 1u);
  // A number is a valid result too, and any value passes through.
  recorder_.answer(Item(3));
  EXPECT_EQ(STR(args("x")).as_int64(), 3);
  // Without an answer the error cannot be defaulted.
  EXPECT_THROW(STR(args("x")), test::EscapedError);
}

TEST_F(NumberFormatTest, LtrimRemovesLeadingSpaceOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"     ", ""},
      {"  \t\r\n x y  ", "x y  "},
      {"abc", "abc"},
      {std::string("  a\0b", 5), std::string("a\0b", 3)},
      {"\v x", "\v x"},  // vertical tab is not leading space
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(LTRIM(Item(text)).as_string(), expected);
  EXPECT_TRUE(recorder_.empty());
}

TEST_F(NumberFormatTest, LtrimOfANonStringIsAnArgumentError) {
  for (const Item& value : {Item(12), Item(), Item(true), Item::date(2451545)}) {
    recorder_.clear();
    recorder_.answer(Item("sub"));
    EXPECT_EQ(LTRIM(value).as_string(), "sub");
    ASSERT_EQ(recorder_.errors().size(), 1u);
    const ErrorObject& e = recorder_.last();
    EXPECT_TRUE(
        test::error_is(e, {.gencode = kGenArgument, .subcode = 1101, .operation = "LTRIM", .flags = kCanSubstitute}));
    EXPECT_EQ(e.procname, "LTRIM");
    ASSERT_TRUE(e.args.has_value());
    ASSERT_EQ(e.args->size(), 1u);
    EXPECT_EQ((*e.args)[0].type_letter(), value.type_letter());
  }
}

TEST_F(NumberFormatTest, NumberTextIsStrWithoutLeadingBlanks) {
  EXPECT_EQ(number_text(2), "2");
  EXPECT_EQ(number_text(-1001), "-1001");
  EXPECT_EQ(number_text(1001), "1001");
  EXPECT_EQ(number_text(item_divide(10, 4)), "2.50");
  EXPECT_EQ(number_text(Item(std::int64_t{123456789012345})), "123456789012345");
  EXPECT_EQ(number_text(Item::floating(1.0, Item::kOverflowWidth, 0)), std::string(90, '*'));
  EXPECT_TRUE(recorder_.empty());
}

}  // namespace
}  // namespace jq
