// Settings: defaults by kind, SET's acceptance rules, the argument error.
#include "runtime/settings.hpp"

#include <gtest/gtest.h>

#include "runtime/run_state.hpp"
#include "support/error_match.hpp"
#include "support/error_recorder.hpp"

namespace jq {
namespace {

// recorder_ collects every raised error, so a test can check that none was raised or that exactly
// one was.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { create_settings(); }
  test::ErrorRecorder recorder_;
};

// SET returns the setting's value from before the call, so set1 only reads and set2 writes while
// returning the old value.
Item set1(int n) { return SET(args(n)); }
template <class V>
Item set2(int n, V v) {
  return SET(args(n, v));
}

// What SET reads back for every setting at start: its kind and default.
// A text setting that starts with no text ("none") reads back as NIL, the
// line-break setting as the console's line break; "" is the empty text.
TEST_F(SettingsTest, EverySettingReadsBackItsDefault) {
  struct Case {
    int number;
    Item expected;
  };
  const Item none{};
  const std::vector<Case> cases = {
      {1, Item(false)},
      {2, Item(false)},
      {3, Item(2)},
      {4, Item("mm/dd/yy")},
      {5, Item(1900)},
      {6, Item("")},
      {7, Item("")},
      {8, Item(true)},
      {9, Item(false)},
      {10, Item(false)},
      {11, Item(false)},
      {12, Item(true)},
      {13, Item(false)},
      {14, Item(50)},
      {15, Item("W/N,N/W,N/N,N/N,N/W")},
      {16, Item(1)},
      {17, Item(true)},
      {18, Item(false)},
      {19, none},
      {20, Item("SCREEN")},
      {21, Item(false)},
      {22, none},
      {23, Item(false)},
      {24, Item("PRN")},
      {25, Item(0)},
      {26, Item(false)},
      {27, Item(false)},
      {28, Item(true)},
      {29, Item(false)},
      {30, Item(false)},
      {31, Item(true)},
      {32, Item(true)},
      {33, Item(false)},
      {34, Item("::")},
      {35, Item(false)},
      {36, Item(0)},
      {37, Item(false)},
      {38, Item(true)},
      {39, Item(128)},
      {40, Item(0)},
      {41, Item(0)},
      {42, Item("")},
      {43, Item(false)},
      {44, Item(true)},
      {45, Item(true)},
      {46, Item(0)},
      {47, Item(0)},
      {100, Item("EN")},
      {101, Item(true)},
      {102, Item(true)},
      {103, Item("trace.log")},
      {104, Item(2)},
      {105, Item(0)},
      {106, Item(0)},
      {107, Item("\\")},
      {108, Item(8)},
      {109, Item(true)},
      {110, Item(0)},
      {111, Item(false)},
      {112, Item(false)},
      {113, Item(1)},
      {114, Item(0)},
      {115, none},
      {116, Item(true)},
      {117, Item(false)},
      {118, Item(console_line_break())},
  };
  // The type letter is compared first; the string, integer and logical views are then all
  // compared, so one loop covers settings of every kind.
  for (const Case& c : cases) {
    Item value = set1(c.number);
    ASSERT_EQ(value.type_letter(), c.expected.type_letter()) << "setting " << c.number;
    EXPECT_EQ(value.as_string(), c.expected.as_string()) << c.number;
    EXPECT_EQ(value.as_int64(), c.expected.as_int64()) << c.number;
    EXPECT_EQ(value.as_logical(), c.expected.as_logical()) << c.number;
  }
  // Setting 119 reads back as a two-element array of file name and append flag, so it is checked
  // apart from the table.
  Item log = set1(119);
  ASSERT_TRUE(log.is_array());
  ASSERT_EQ(log.as_array().size(), 2u);
  EXPECT_EQ(log.as_array()[0].as_string(), "error.log");
  EXPECT_FALSE(log.as_array()[1].as_logical());
  // Every number from 1 to 47 and from 100 to 119 exists, no other.
  for (int n = 1; n <= 119; ++n) EXPECT_EQ(setting_exists(n), n <= 47 || n >= 100) << n;
}

// A setting with no text keeps none until one is given; NIL then sets the
// empty text. The line-break setting follows the console's line break
// (CR LF while the console runs) until it is given one of its own.
TEST_F(SettingsTest, TextSettingsWithoutTextAndTheLineBreak) {
  // Setting a name returns NIL, the earlier "none". Setting NIL returns that name and stores the
  // empty text, which then reads back as the string "".
  for (int n : {19, 22, 115}) {
    EXPECT_TRUE(set2(n, "name.txt").is_nil()) << n;
    EXPECT_EQ(set2(n, Item()).as_string(), "name.txt") << n;
    EXPECT_TRUE(set1(n).is_string()) << n;
    EXPECT_EQ(set1(n).as_string(), "") << n;
    EXPECT_EQ(setting_text(n), "") << n;
  }
  set_console_line_break("\r\n");
  EXPECT_EQ(set1(118).as_string(), "\r\n");
  set_console_line_break("\n");
  EXPECT_EQ(set1(118).as_string(), "\n");
  // A value of its own returns the console's "\n" that it was following. After that it reads "|"
  // even though the console break changes to "\r\n".
  EXPECT_EQ(set2(118, "|").as_string(), "\n");
  set_console_line_break("\r\n");
  EXPECT_EQ(set1(118).as_string(), "|");
  set_console_line_break("\n");
  // None of the text and line-break changes above raised an error.
  EXPECT_TRUE(recorder_.empty());
}

TEST_F(SettingsTest, NumbersOutsideTheTableGiveNil) {
  // Numbers outside 1–47 and 100–119 give NIL for both read and write. So does a call with no
  // number, or with a number given as a string.
  for (int n : {0, 48, 99, 120, 999, -1}) {
    EXPECT_TRUE(set1(n).is_nil()) << n;
    EXPECT_TRUE(set2(n, 5).is_nil()) << n;
  }
  EXPECT_TRUE(SET({}).is_nil());
  EXPECT_TRUE(SET(args("1")).is_nil());
}

TEST_F(SettingsTest, FileCaseTakesNamesAndReturnsThePreviousValue) {
  // "lower" is 1, "upper" in any case is 2 and "mixed" is 0; the second "lower" returns the 1 that
  // the first one stored.
  EXPECT_EQ(set2(105, "lower").as_int64(), 0);
  EXPECT_EQ(set2(105, "lower").as_int64(), 1);
  EXPECT_EQ(set1(105).as_int64(), 1);
  set2(105, "UpPeR");
  EXPECT_EQ(set1(105).as_int64(), 2);
  set2(105, "mixed");
  EXPECT_EQ(set1(105).as_int64(), 0);
  set2(106, 2);
  EXPECT_EQ(set1(106).as_int64(), 2);
  set2(106, 7);  // numbers other than 1 and 2 act as mixed
  EXPECT_EQ(set1(106).as_int64(), 0);
  EXPECT_TRUE(recorder_.empty());
}

TEST_F(SettingsTest, RefusedValuesRaiseArgumentError2020AndKeepTheSetting) {
  struct Case {
    int number;
    Item value;
  };
  const Case cases[] = {{105, Item("Small")}, {105, Item(-1)}, {106, Item("x")}, {3, Item(-2)},
                        {5, Item(-1)},        {108, Item(-8)}, {110, Item(-1)},  {114, Item(-3)}};
  // Each refused value raises argument error 2020 with flags 0, so no answer can resume. The
  // recorder then throws EscapedError, and the setting keeps the value read into before.
  for (const Case& c : cases) {
    Item before = set1(c.number);
    // Clearing after the read means the count below holds only the refused SET's error.
    recorder_.clear();
    EXPECT_THROW(SET(std::array<Item, 2>{Item(c.number), c.value}), test::EscapedError) << c.number;
    ASSERT_EQ(recorder_.errors().size(), 1u) << c.number;
    const ErrorObject& e = recorder_.last();
    EXPECT_TRUE(
        test::error_is(e, {.gencode = 1, .subcode = 2020, .subsystem = "BASE", .operation = "SET", .flags = 0}));
    ASSERT_TRUE(e.args.has_value());
    EXPECT_EQ((*e.args)[0].as_int64(), c.number);
    EXPECT_EQ(set1(c.number).as_int64(), before.as_int64()) << c.number;
  }
}

// Setting 14 takes a negative value with no error, unlike settings 3, 5, 108, 110 and 114 above.
TEST_F(SettingsTest, NegativeNumbersAreAcceptedWhereNotRefused) {
  set2(14, -5);
  EXPECT_EQ(set1(14).as_int64(), -5);
  EXPECT_TRUE(recorder_.empty());
}

TEST_F(SettingsTest, LogicalSettingsTakeOnAndOffTexts) {
  struct Case {
    Item value;
    bool expected;
  };
  // Starting from off each time.
  const Case cases[] = {{Item("ON"), true}, {Item("on"), true}, {Item("oNx"), true},  {Item("O"), false},
                        {Item(true), true}, {Item(1), false},   {Item("YES"), false}, {Item(), false}};
  // The setting is reset to off before each case, so a value that is ignored shows as false. "ON"
  // counts in any case, even with trailing text; "O", the number 1, "YES" and NIL change nothing.
  for (const Case& c : cases) {
    set2(112, false);
    SET(std::array<Item, 2>{Item(112), c.value});
    EXPECT_EQ(set1(112).as_logical(), c.expected);
  }
  set2(112, true);
  set2(112, "OF");  // too short for OFF: unchanged
  EXPECT_TRUE(set1(112).as_logical());
  set2(112, "off");
  EXPECT_FALSE(set1(112).as_logical());
}

TEST_F(SettingsTest, NumberSettingsTakeNumbersAndOneCharacterStrings) {
  // A number is cut to its whole part (4.9 gives 4), and a one-character string gives its
  // character code (65 for "A"). Longer strings and logicals leave the value as it is.
  set2(3, 4.9);
  EXPECT_EQ(set1(3).as_int64(), 4);
  set2(3, "A");
  EXPECT_EQ(set1(3).as_int64(), 65);
  set2(3, "AB");  // unchanged
  EXPECT_EQ(set1(3).as_int64(), 65);
  set2(3, true);
  EXPECT_EQ(set1(3).as_int64(), 65);
}

TEST_F(SettingsTest, TextAndSeparatorAndErrorLogRules) {
  set2(7, "data");
  EXPECT_EQ(set1(7).as_string(), "data");
  SET(std::array<Item, 2>{Item(7), Item()});
  EXPECT_EQ(set1(7).as_string(), "");
  // A non-text value for text setting 7 is ignored, so the empty text set by NIL stays.
  set2(7, 5);  // not a text: unchanged
  EXPECT_EQ(set1(7).as_string(), "");

  // The separator keeps only the first character, and an empty text is ignored.
  set2(107, "/x");
  EXPECT_EQ(set1(107).as_string(), "/");
  set2(107, "");
  EXPECT_EQ(set1(107).as_string(), "/");

  SET(args(119, "other.log", true));
  EXPECT_EQ(error_log_target().name, "other.log");
  EXPECT_TRUE(error_log_target().append);
  // The name is checked first: when it is not a string, the append flag given with it is ignored
  // too.
  SET(args(119, 5, false));  // a non-string name changes nothing, not even the flag
  EXPECT_TRUE(error_log_target().append);
  // A 300-character name is cut to 255, and the append flag set earlier stays when none is given.
  SET(args(119, std::string(300, 'a')));
  EXPECT_EQ(error_log_target().name.size(), 255u);
  EXPECT_TRUE(error_log_target().append);
}

TEST_F(SettingsTest, HooksSupplyValuesAndHearChanges) {
  int changes = 0;
  // The read hook's 3 replaces the stored default of 1. The change hook runs only on the write,
  // not on the read.
  install_setting_hook(16, SettingHook{[] { return Item(3); }, [&] { ++changes; }});
  EXPECT_EQ(set1(16).as_int64(), 3);
  EXPECT_EQ(changes, 0);
  set2(16, 2);
  EXPECT_EQ(changes, 1);
  release_settings();
}

}  // namespace
}  // namespace jq
