// Field bytes to values and values to field bytes, by kind: the widths and
// decimals numbers carry, numeric text reading, the type and width
// outcomes, memo block numbers.
#include "table/field_codec.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "runtime/date.hpp"
#include "runtime/number_format.hpp"

namespace jq {
namespace {

FieldDescriptor field(FieldKind kind, std::uint32_t length, std::uint8_t decimals = 0) {
  FieldDescriptor f;
  f.name = "F";
  f.kind = kind;
  f.length = length;
  f.decimals = decimals;
  return f;
}

// Turns each int into one byte of a string, so values such as 0xFE or 0x80 end up as raw bytes
// with the high bit set, not as text.
std::string bin(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// parse_numeric_text reads a sign and digits up to the first character that cannot continue a
// number. value holds the full reading, and whole holds it cut toward zero. For example, "-1.5"
// gives -1.5 and -1, "12a4" stops at the a and gives 12, and " 3 4" stops at the inner blank and
// gives 3.
TEST(FieldCodec, NumericTextReading) {
  struct Case {
    const char* text;
    double value;
    std::int64_t whole;
  };
  const Case cases[] = {
      {"   ", 0, 0},
      {" 7", 7, 7},
      {"  -2", -2, -2},
      {"+15", 15, 15},
      {"1.50", 1.5, 1},
      {"-1.5", -1.5, -1},
      {" 1.00", 1.0, 1},
      {"12a4", 12, 12},
      {"1.2.3", 1.2, 1},
      {"-", 0, 0},
      {".25", 0.25, 0},
      {" 3 4", 3, 3},
      {"0000000000000000000012.5", 12.5, 12},
      {"-0.00", 0, 0},
      {"***", 0, 0},
      {"123456789012345", 123456789012345.0, 123456789012345},
  };
  for (const Case& c : cases) {
    const NumericText n = parse_numeric_text(c.text);
    EXPECT_DOUBLE_EQ(n.value, c.value) << c.text;
    EXPECT_EQ(n.whole, c.whole) << c.text;
    // A negative zero must never come out, so "-0.00" and "-" must give +0.
    EXPECT_FALSE(std::signbit(n.value) && n.value == 0) << c.text;
  }
  // Thirty digits overflow a 64-bit whole, so whole_fits turns false. The double reading still
  // holds the number.
  const NumericText huge = parse_numeric_text("123456789012345678901234567890");
  EXPECT_FALSE(huge.whole_fits);
  EXPECT_EQ(huge.value, 123456789012345678901234567890.0);
  // The edges of the 64-bit range: the most negative value fits, but one past the largest positive
  // value does not.
  EXPECT_TRUE(parse_numeric_text("-9223372036854775808").whole_fits);
  EXPECT_FALSE(parse_numeric_text("9223372036854775808").whole_fits);
}

// A short numeric field without decimals is read without the general
// parser when its text is plain; whatever the text, the value must be the
// one the general reading gives.
TEST(FieldCodec, ShortWholeNumberFieldsReadAsTheGeneralReadingDoes) {
  // The texts mix plain digits with ones the quick path cannot take ("1.5", "12a", "\t5", " 1e3").
  // Both readings must agree on every one.
  const char* texts[] = {"   ", "  7", " -2", "-12", "+15",       "1.5",       "12a",  "1 2",
                         "  -", "***", "007", "-0",  "123456789", "-12345678", " 1e3", "\t5"};
  for (const char* text : texts) {
    const std::string bytes(text);
    const auto length = static_cast<std::uint32_t>(bytes.size());
    const Item v = decode_field(field(FieldKind::numeric, length), bytes);
    EXPECT_EQ(v.type(), ItemType::integer) << text;
    EXPECT_EQ(v.as_int64(), parse_numeric_text(bytes).whole) << text;
    // The width reported is the field's length, whatever the text holds, even for blanks or "***".
    EXPECT_EQ(v.width(), static_cast<int>(length)) << text;
  }
}

TEST(FieldCodec, ValuesByKind) {
  struct Case {
    const char* what;
    FieldDescriptor f;
    std::string bytes;
    ItemType type;
    double number;
    int width;
    int decimals;
  };
  // Some width outcomes: N(6,2) gives 6 - 1 - 2 = 3 whole places, and B with 2 decimals gives 20 -
  // 3 = 17. Numeric fields of 2 and 5 read as integer but N(10) reads as floating, and N(5)'s
  // fraction is dropped toward zero. Binary integers carry a width by their byte count: 4 for one
  // byte, 6 for two, 10 for three or four, and 20 for eight.
  const Case cases[] = {
      {"N(2) blanks", field(FieldKind::numeric, 2), "  ", ItemType::integer, 0, 2, 0},
      {"N(2) blank and 7", field(FieldKind::numeric, 2), " 7", ItemType::integer, 7, 2, 0},
      {"N(5) fraction dropped", field(FieldKind::numeric, 5), " -2.7", ItemType::integer, -2, 5, 0},
      {"N(10) floating", field(FieldKind::numeric, 10), "      1234", ItemType::floating, 1234, 10, 0},
      {"N(6,2)", field(FieldKind::numeric, 6, 2), "  1.50", ItemType::floating, 1.5, 3, 2},
      {"I1", field(FieldKind::integer, 1), bin({0xFE}), ItemType::integer, -2, 4, 0},
      {"I2", field(FieldKind::integer, 2), bin({0x00, 0x80}), ItemType::integer, -32768, 6, 0},
      {"I3", field(FieldKind::integer, 3), bin({0xFF, 0xFF, 0x7F}), ItemType::integer, 8388607, 10, 0},
      {"I4", field(FieldKind::integer, 4), bin({1, 0, 0, 0}), ItemType::integer, 1, 10, 0},
      {"I8", field(FieldKind::integer, 8), bin({0, 0, 0, 0, 0, 0, 0, 0x80}), ItemType::long_integer,
       -9223372036854775808.0, 20, 0},
      {"B d=0", field(FieldKind::double_, 8), bin({0, 0, 0, 0, 0, 0, 0xF8, 0x3F}), ItemType::floating, 1.5, 20, 0},
      {"B d=2", field(FieldKind::double_, 8, 2), bin({0, 0, 0, 0, 0, 0, 0xF8, 0x3F}), ItemType::floating, 1.5, 17, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Item v = decode_field(c.f, c.bytes);
    EXPECT_EQ(v.type(), c.type);
    EXPECT_DOUBLE_EQ(v.as_double(), c.number);
    EXPECT_EQ(v.width(), c.width);
    EXPECT_EQ(v.decimals(), c.decimals);
  }
}

// A wide numeric field holds its first significant digit anywhere in its
// width: a fraction's leading zeros are no digits of precision, and the
// digits after them are read whatever their place. The values are those a
// correctly rounded reading of the whole text gives, compared exactly.
TEST(FieldCodec, EverySignificantDigitReadWhereverItStands) {
  // Sixty-one zeros after the point and then "15" put the first significant digit at place 62,
  // which gives 1.5e-62.
  const std::string z61(61, '0');
  struct Case {
    std::string text;
    double value;
  };
  const Case cases[] = {
      {"0." + z61 + "15", 1.5e-62},
      {"0." + std::string(70, '0') + "1", 1e-71},
      {"-0." + std::string(64, '0') + "25", -2.5e-65},
      {"." + std::string(77, '0') + "75", 7.5e-78},
      {"0." + std::string(40, '0') + "123456789012345678", 1.23456789012345678e-41},
      {"1" + std::string(70, '0'), 1e70},
      {"-1" + std::string(70, '0') + ".5", -1e70},
      {"123456789012345678901234567890.5", 123456789012345678901234567890.5},
      {"0.1" + std::string(60, '0') + "9", 0.1},
      {"  12.5", 12.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_LE(c.text.size(), 80u);
    // Each text is padded with leading blanks to fill a field 80 characters wide, so the digits
    // sit at the right, as written fields hold them.
    const Item v = decode_field(field(FieldKind::numeric, 80), std::string(80 - c.text.size(), ' ') + c.text);
    EXPECT_EQ(v.type(), ItemType::floating);
    // This compares exactly, not within a tolerance, because the reading must be correctly
    // rounded. "0.1" followed by 60 zeros and a 9 must round back to 0.1 itself.
    EXPECT_EQ(v.as_double(), c.value);
    EXPECT_EQ(v.width(), 80);
    EXPECT_EQ(parse_numeric_text(c.text).value, c.value);
  }
  // Past a double's range: the largest and the smallest there are.
  EXPECT_EQ(parse_numeric_text("1" + std::string(400, '0')).value, std::numeric_limits<double>::infinity());
  EXPECT_EQ(parse_numeric_text("-1" + std::string(400, '0')).value, -std::numeric_limits<double>::infinity());
  // A value too small for a double reads as zero, and as positive zero even though the text
  // carries a minus sign.
  const NumericText tiny = parse_numeric_text("-0." + std::string(400, '0') + "1");
  EXPECT_EQ(tiny.value, 0.0);
  EXPECT_FALSE(std::signbit(tiny.value));
}

// Width 99 marks an overflowed number; a field 99 or more characters wide
// must not read as one. Its number is as wide as a number can be, 98, and
// shows its digits.
TEST(FieldCodec, WideNumericFieldsNeverReadAsOverflowed) {
  struct Case {
    std::uint32_t length;
    std::uint8_t decimals;
    int width;
  };
  // A width is capped at 98 whatever the field's length or decimals. In the 50,2 case it stays in
  // range: 50 - 2 - 1 = 47.
  const Case cases[] = {{98, 0, 98}, {99, 0, 98}, {120, 0, 98}, {100, 1, 98}, {101, 1, 98}, {120, 2, 98}, {50, 2, 47}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + "," + std::to_string(c.decimals));
    // The text is "42" or "42." followed by as many fives as there are decimals, padded on the
    // left with blanks to fill the field.
    const std::string text = c.decimals == 0 ? "42" : "42." + std::string(c.decimals, '5');
    const Item v =
        decode_field(field(FieldKind::numeric, c.length, c.decimals), std::string(c.length - text.size(), ' ') + text);
    EXPECT_EQ(v.width(), c.width);
    EXPECT_EQ(v.decimals(), c.decimals);
    EXPECT_NE(v.width(), Item::kOverflowWidth);
    const std::string shown = number_display(v);
    // A display with asterisks would mean the number was shown as overflowed. Instead the text
    // must appear whole at the right end of the display.
    EXPECT_EQ(shown.find('*'), std::string::npos) << shown;
    EXPECT_EQ(shown.substr(shown.size() - text.size()), text);
  }
  // Given by a maker, widths above 99 are held as the widest too; only a
  // maker that means the mark gives 99.
  EXPECT_EQ(Item::floating(1.5, 120, 1).width(), Item::kWidestWidth);
  EXPECT_EQ(Item::integer(15, 300).width(), Item::kWidestWidth);
  EXPECT_EQ(Item::floating(1.5, Item::kOverflowWidth, 1).width(), Item::kOverflowWidth);
}

TEST(FieldCodec, CharacterLogicalDate) {
  // Character fields come back at full length, with their trailing blanks kept.
  EXPECT_EQ(decode_field(field(FieldKind::character, 5), "ab   ").as_string(), "ab   ");
  for (char c : std::string("TtYy"))
    EXPECT_TRUE(decode_field(field(FieldKind::logical, 1), std::string(1, c)).as_logical());
  // Only T, t, Y and y read as true. Every other byte reads as false, including a blank and a
  // question mark.
  for (char c : std::string("FfNn ?"))
    EXPECT_FALSE(decode_field(field(FieldKind::logical, 1), std::string(1, c)).as_logical());
  const std::int32_t day = julian_from_calendar(2024, 2, 29);
  EXPECT_EQ(decode_field(field(FieldKind::date, 8), "20240229").as_date(), day);
  EXPECT_EQ(decode_field(field(FieldKind::date, 8), "        ").as_date(), 0);
  // A date that cannot exist reads as 0, the same as a blank date.
  EXPECT_EQ(decode_field(field(FieldKind::date, 8), "20230229").as_date(), 0);  // no such day
  // A three-byte date holds the day number with its lowest byte first.
  const std::string three = bin({day & 0xFF, (day >> 8) & 0xFF, (day >> 16) & 0xFF});
  EXPECT_EQ(decode_field(field(FieldKind::date, 3), three).as_date(), day);
  EXPECT_TRUE(decode_field(field(FieldKind::date, 3), three).is_date());
}

TEST(FieldCodec, NumericWrites) {
  struct Case {
    std::uint32_t length;
    std::uint8_t decimals;
    Item value;
    const char* bytes;
    PutOutcome outcome;
  };
  // The cases cover several outcomes. 2.6 is rounded to "  3". A number too wide fills the whole
  // field with asterisks. A non-numeric value leaves the old bytes untouched.
  const Case cases[] = {
      {1, 0, Item(2), "2", PutOutcome::ok},
      {3, 0, Item(2), "  2", PutOutcome::ok},
      {3, 0, Item(-2), " -2", PutOutcome::ok},
      {5, 2, Item(2), " 2.00", PutOutcome::ok},
      {3, 0, Item(1000), "***", PutOutcome::too_wide},
      {3, 0, Item(-99), "-99", PutOutcome::ok},
      {3, 0, Item(-100), "***", PutOutcome::too_wide},
      {3, 0, Item(0), "  0", PutOutcome::ok},
      {1, 0, Item(-1), "*", PutOutcome::too_wide},
      {3, 0, Item(2.6), "  3", PutOutcome::ok},
      {3, 0, Item("2"), "old", PutOutcome::type_mismatch},
      {3, 0, Item(true), "old", PutOutcome::type_mismatch},
  };
  for (const Case& c : cases) {
    // The buffer is prefilled from "old", cut to the field's length and padded with 'o', and a
    // 3-byte field is set to "old" exactly. That way any byte the write skips shows up in the
    // comparison.
    std::string bytes = std::string("old").substr(0, c.length);
    bytes.resize(c.length, 'o');
    if (c.length == 3) bytes = "old";
    EXPECT_EQ(encode_field(field(FieldKind::numeric, c.length, c.decimals), c.value, bytes.data()), c.outcome);
    EXPECT_EQ(bytes, c.bytes);
  }
}

TEST(FieldCodec, IntegerWritesAndRanges) {
  struct Case {
    std::uint32_t length;
    Item value;
    PutOutcome outcome;
    std::string bytes;
  };
  // Binary integer limits are set by the byte count, from -128..127 for one byte up to 8 bytes.
  // Unlike numeric text fields, a value out of range leaves every byte as it was instead of
  // writing asterisks. Fractions are cut toward zero, so -2.9 is stored as -2.
  const Case cases[] = {
      {1, Item(127), PutOutcome::ok, bin({0x7F})},
      {1, Item(-128), PutOutcome::ok, bin({0x80})},
      {1, Item(128), PutOutcome::too_wide, "x"},
      {1, Item(-129), PutOutcome::too_wide, "x"},
      {2, Item(-32768), PutOutcome::ok, bin({0x00, 0x80})},
      {2, Item(32768), PutOutcome::too_wide, "xx"},
      {3, Item(8388607), PutOutcome::ok, bin({0xFF, 0xFF, 0x7F})},
      {3, Item(-8388609), PutOutcome::too_wide, "xxx"},
      {4, Item(2.9), PutOutcome::ok, bin({2, 0, 0, 0})},  // cut toward zero
      {4, Item(-2.9), PutOutcome::ok, bin({0xFE, 0xFF, 0xFF, 0xFF})},
      {4, Item(2147483648LL), PutOutcome::too_wide, "xxxx"},
      {8, Item(1e30), PutOutcome::too_wide, "xxxxxxxx"},
      {8, Item(-1LL), PutOutcome::ok, std::string(8, '\xFF')},
      {4, Item("1"), PutOutcome::type_mismatch, "xxxx"},
  };
  for (const Case& c : cases) {
    // The 'x' prefill makes it visible when a refused write has touched any byte.
    std::string bytes(c.length, 'x');
    EXPECT_EQ(encode_field(field(FieldKind::integer, c.length), c.value, bytes.data()), c.outcome) << c.length;
    EXPECT_EQ(bytes, c.bytes) << c.length;
  }
}

TEST(FieldCodec, OtherKindsWriteAndReadBack) {
  const std::int32_t day = julian_from_calendar(2026, 12, 16);
  struct Case {
    const char* what;
    FieldDescriptor f;
    Item value;
    std::string bytes;
  };
  // Character values are padded with blanks or cut to the field's length. Date 0 is written as
  // eight blanks.
  const Case cases[] = {
      {"character padded", field(FieldKind::character, 5), Item("ab"), "ab   "},
      {"character cut", field(FieldKind::character, 3), Item("abcdef"), "abc"},
      {"logical", field(FieldKind::logical, 1), Item(true), "T"},
      {"date 8", field(FieldKind::date, 8), Item::date(day), "20261216"},
      {"empty date", field(FieldKind::date, 8), Item::date(0), "        "},
      {"date 3", field(FieldKind::date, 3), Item::date(day), bin({day & 0xFF, (day >> 8) & 0xFF, day >> 16})},
      {"double", field(FieldKind::double_, 8), Item(-0.25), bin({0, 0, 0, 0, 0, 0, 0xD0, 0xBF})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every byte starts as '?', so each byte of the field must be written for the comparison to
    // pass.
    std::string bytes(c.f.length, '?');
    ASSERT_EQ(encode_field(c.f, c.value, bytes.data()), PutOutcome::ok);
    EXPECT_EQ(bytes, c.bytes);
  }
  // Three refused kinds are written into the same one-byte buffer. It must still hold '?' after
  // all three, which shows that a type mismatch writes nothing.
  std::string b(1, '?');
  EXPECT_EQ(encode_field(field(FieldKind::logical, 1), Item(1), b.data()), PutOutcome::type_mismatch);
  EXPECT_EQ(encode_field(field(FieldKind::date, 8), Item(1), b.data()), PutOutcome::type_mismatch);
  EXPECT_EQ(encode_field(field(FieldKind::character, 1), Item(1), b.data()), PutOutcome::type_mismatch);
  EXPECT_EQ(b, "?");
}

// Memo block numbers are stored as decimal text in a 10-byte field and as binary in a 4-byte one,
// lowest byte first. For example, 5 + 1 × 256 = 261. Blanks and all zeros both give block 0.
TEST(FieldCodec, MemoBlockNumbers) {
  const FieldDescriptor ten = field(FieldKind::memo, 10);
  const FieldDescriptor four = field(FieldKind::memo, 4);
  const FieldDescriptor odd = field(FieldKind::memo, 3);
  EXPECT_EQ(decode_memo_block(ten, "          "), 0u);
  EXPECT_EQ(decode_memo_block(ten, "        17"), 17u);
  EXPECT_EQ(decode_memo_block(ten, "0000000000"), 0u);
  EXPECT_EQ(decode_memo_block(four, bin({5, 1, 0, 0})), 261u);
  EXPECT_EQ(decode_memo_block(odd, " 42"), 42u);  // only its own bytes
  std::string b(10, '?');
  ASSERT_TRUE(encode_memo_block(ten, 1234, b.data()));
  EXPECT_EQ(b, "      1234");
  // Block 0 is written as blanks, not as zeros, matching the blank reading above.
  ASSERT_TRUE(encode_memo_block(ten, 0, b.data()));
  EXPECT_EQ(b, std::string(10, ' '));
  std::string f(4, '?');
  ASSERT_TRUE(encode_memo_block(four, 261, f.data()));
  EXPECT_EQ(f, bin({5, 1, 0, 0}));
  std::string o(3, '?');
  // 1000 needs four digits, which do not fit a 3-byte field. The write reports false and the
  // buffer keeps its '?' bytes.
  EXPECT_FALSE(encode_memo_block(odd, 1000, o.data()));
  EXPECT_EQ(o, "???");
}

}  // namespace
}  // namespace jq
