// The key tables: special keys by modifier column and KeyTable rows for
// the characters a console reports.
#include "console/key_table.hpp"

#include <gtest/gtest.h>

namespace jq {
namespace {

// The flags go in the order Shift, Ctrl, Alt, right Alt, as these constants show.
constexpr Modifiers kPlain{};
constexpr Modifiers kShift{true, false, false, false};
constexpr Modifiers kCtrl{false, true, false, false};
constexpr Modifiers kAlt{false, false, true, false};
constexpr Modifiers kRightAlt{false, false, false, true};
constexpr Modifiers kShiftCtrl{true, true, false, false};

// One row per special key: the code expected with no modifier and with each single modifier.
struct SpecialCase {
  SpecialKey key;
  int plain, alt, ctrl, shift, right_alt;
};

// The whole special-key table, with the 0 entries resolved to the plain
// code.
const SpecialCase kSpecialCases[] = {
    {SpecialKey::f1, 28, -30, -20, -10, -30},       {SpecialKey::f2, -1, -31, -21, -11, -31},
    {SpecialKey::f3, -2, -32, -22, -12, -32},       {SpecialKey::f4, -3, -33, -23, -13, -33},
    {SpecialKey::f5, -4, -34, -24, -14, -34},       {SpecialKey::f6, -5, -35, -25, -15, -35},
    {SpecialKey::f7, -6, -36, -26, -16, -36},       {SpecialKey::f8, -7, -37, -27, -17, -37},
    {SpecialKey::f9, -8, -38, -28, -18, -38},       {SpecialKey::f10, -9, -39, -29, -19, -39},
    {SpecialKey::f11, -40, -46, -44, -42, -46},     {SpecialKey::f12, -41, -47, -45, -43, -47},
    {SpecialKey::up, 5, 408, 397, 425, 408},        {SpecialKey::down, 24, 416, 401, 427, 416},
    {SpecialKey::left, 19, 411, 26, 424, 411},      {SpecialKey::right, 4, 413, 2, 426, 413},
    {SpecialKey::insert, 22, 418, 402, 428, 418},   {SpecialKey::del, 7, 419, 403, 429, 419},
    {SpecialKey::home, 1, 407, 29, 430, 407},       {SpecialKey::end, 6, 415, 23, 431, 415},
    {SpecialKey::page_up, 18, 409, 31, 432, 409},   {SpecialKey::page_down, 3, 417, 30, 433, 417},
    {SpecialKey::backspace, 8, 270, 127, 8, 270},   {SpecialKey::tab, 9, 421, 404, 271, 421},
    {SpecialKey::escape, 27, 257, 27, 27, 421},     {SpecialKey::enter, 13, 284, 10, 434, 284},
    {SpecialKey::pad_star, 42, 311, 406, 42, 311},  {SpecialKey::pad_plus, 43, 334, 400, 43, 334},
    {SpecialKey::pad_minus, 45, 330, 398, 45, 330}, {SpecialKey::pad_slash, 47, 420, 405, 47, 420},
};

// Each key is checked under every single modifier. SCOPED_TRACE names the failing row by its plain
// code.
TEST(KeyTableTest, SpecialKeysByModifierColumn) {
  for (const SpecialCase& c : kSpecialCases) {
    SCOPED_TRACE(c.plain);
    EXPECT_EQ(special_key_code(c.key, kPlain), c.plain);
    EXPECT_EQ(special_key_code(c.key, kAlt), c.alt);
    EXPECT_EQ(special_key_code(c.key, kCtrl), c.ctrl);
    EXPECT_EQ(special_key_code(c.key, kShift), c.shift);
    EXPECT_EQ(special_key_code(c.key, kRightAlt), c.right_alt);
  }
}

// With Shift and Ctrl, the third argument is the character the terminal reported. Tab with 9 gives
// 423, Up with 0 falls back to its plain 5, and Enter with 10 gives 10.
TEST(KeyTableTest, ShiftCtrlGivesTheReportedCharacterOrThePlainCode) {
  EXPECT_EQ(special_key_code(SpecialKey::tab, kShiftCtrl, 9), 423);
  EXPECT_EQ(special_key_code(SpecialKey::up, kShiftCtrl, 0), 5);
  EXPECT_EQ(special_key_code(SpecialKey::enter, kShiftCtrl, 10), 10);
  EXPECT_EQ(character_key_code(1, kShiftCtrl), 1);
  // Alt wins over Ctrl, and left Alt is looked at before right Alt.
  EXPECT_EQ(special_key_code(SpecialKey::up, Modifiers{false, true, true, false}), 408);
}

TEST(KeyTableTest, LettersDigitsAndSignsWithAlt) {
  const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const int alt[] = {286, 304, 302, 288, 274, 289, 290, 291, 279, 292, 293, 294, 306,
                     305, 280, 281, 272, 275, 287, 276, 278, 303, 273, 301, 277, 300};
  // For each letter, Alt and right Alt give the same code in either case. Ctrl on the small letter
  // gives its place in the alphabet, 1 to 26, and Shift leaves the capital as it is.
  for (int i = 0; i < 26; ++i) {
    EXPECT_EQ(character_key_code(letters[i], kAlt), alt[i]) << letters[i];
    EXPECT_EQ(character_key_code(letters[i] + 32, kAlt), alt[i]) << letters[i];
    EXPECT_EQ(character_key_code(letters[i] + 32, kRightAlt), alt[i]) << letters[i];
    EXPECT_EQ(character_key_code(letters[i] + 32, kCtrl), i + 1) << letters[i];
    EXPECT_EQ(character_key_code(letters[i], kShift), letters[i]);
  }
  // Digits 1 to 9 map to 376 to 384 under either Alt, and 0 maps to 385.
  for (int d = 0; d <= 9; ++d) {
    EXPECT_EQ(character_key_code('0' + d, kAlt), d == 0 ? 385 : 375 + d);
    EXPECT_EQ(character_key_code('0' + d, kRightAlt), d == 0 ? 385 : 375 + d);
  }
  // Under Alt, braces, bar and tilde share the codes of brackets, backslash and backquote; '{' and
  // '[' both give 282. '!' and '+' have no Alt code and come back unchanged.
  const std::pair<char, int> signs[] = {{'\'', 296}, {',', 307}, {'-', 386},  {'.', 308}, {'/', 309}, {';', 295},
                                        {'=', 387},  {'[', 282}, {'\\', 299}, {']', 283}, {'^', 381}, {'`', 297},
                                        {'{', 282},  {'|', 299}, {'}', 283},  {'~', 297}, {'!', '!'}, {'+', '+'}};
  for (auto [sign, code] : signs) {
    EXPECT_EQ(character_key_code(sign, kAlt), code) << sign;
    EXPECT_EQ(character_key_code(sign, kRightAlt), sign) << sign;  // right Alt: signs as they are
  }
  // DEL with either Alt gives 270, the same code as Alt with Backspace in the special table.
  EXPECT_EQ(character_key_code(127, kAlt), 270);
  EXPECT_EQ(character_key_code(127, kRightAlt), 270);
}

TEST(KeyTableTest, CtrlColumnAndControlCharacters) {
  // '9', space and '=' have no Ctrl code and come back as they are.
  const std::pair<int, int> ctrl[] = {{'\'', 7}, {'-', 398}, {'2', 259}, {'3', 27},  {'4', 28},  {'5', 29},
                                      {'6', 30}, {'7', 31},  {'8', 127}, {'?', 309}, {'{', 27},  {'|', 28},
                                      {'}', 29}, {'~', 297}, {127, 127}, {'9', '9'}, {' ', ' '}, {'=', '='}};
  for (auto [character, code] : ctrl) EXPECT_EQ(character_key_code(character, kCtrl), code) << character;
  // A control character with Ctrl uses the row 96 above it.
  EXPECT_EQ(character_key_code(20, kCtrl), 20);
  EXPECT_EQ(character_key_code(3, kCtrl), 3);
  EXPECT_EQ(character_key_code(28, kCtrl), 28);   // row of "|"
  // 30 plus 96 is 126, '~', so it takes that row's Ctrl code 297. Likewise 28 plus 96 is 124, '|',
  // whose Ctrl code is 28.
  EXPECT_EQ(character_key_code(30, kCtrl), 297);  // row of "~"
}

// Bytes above 127 pass through unchanged, as does zero with no modifier. Plain letters are their
// character codes.
TEST(KeyTableTest, NationalCharactersAndNoKey) {
  EXPECT_EQ(character_key_code(0xA5, kRightAlt), 0xA5);
  EXPECT_EQ(character_key_code(0xE4, kPlain), 0xE4);
  EXPECT_EQ(character_key_code(0, kPlain), 0);
  EXPECT_EQ(character_key_code('T', kPlain), 84);
  EXPECT_EQ(character_key_code('n', kPlain), 110);
}

}  // namespace
}  // namespace jq
