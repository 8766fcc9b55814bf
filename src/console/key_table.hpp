// Key codes as INKEY returns them, and the tables that turn a key and the
// modifiers held into a code. Both bindings translate through these, so the
// same key gives the same code on the Windows console and in a terminal.
#pragma once

#include <array>
#include <cstdint>

namespace jq {

namespace key {
inline constexpr int kNone = 0;
inline constexpr int kHome = 1;
inline constexpr int kCtrlRight = 2;
inline constexpr int kPageDown = 3;
inline constexpr int kRight = 4;
inline constexpr int kUp = 5;
inline constexpr int kEnd = 6;
inline constexpr int kDelete = 7;
inline constexpr int kBackspace = 8;
inline constexpr int kTab = 9;
inline constexpr int kCtrlEnter = 10;
inline constexpr int kEnter = 13;
inline constexpr int kPageUp = 18;
inline constexpr int kLeft = 19;
inline constexpr int kInsert = 22;
inline constexpr int kDown = 24;
inline constexpr int kEscape = 27;
inline constexpr int kF1 = 28;
inline constexpr int kSpace = 32;
inline constexpr int kBreak = 256;  // Ctrl+Break or the console being closed
inline constexpr int kAltEscape = 257;
inline constexpr int kShiftTab = 271;
inline constexpr int kAltC = 302;
inline constexpr int kAltD = 288;
inline constexpr int kShiftCtrlTab = 423;
inline constexpr int kMouseMove = 1001;
inline constexpr int kLeftDown = 1002;
inline constexpr int kLeftUp = 1003;
inline constexpr int kRightDown = 1004;
inline constexpr int kRightUp = 1005;
inline constexpr int kLeftDouble = 1006;
inline constexpr int kRightDouble = 1007;
}  // namespace key

struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool left_alt = false;
  bool right_alt = false;
};

// One row of a key table: the code for each modifier column; 0 stands for
// the plain column's code.
struct KeyColumns {
  std::int16_t plain;
  std::int16_t left_alt;
  std::int16_t ctrl;
  std::int16_t shift;
  std::int16_t right_alt;
};

enum class SpecialKey : std::uint8_t {
  f1,
  f2,
  f3,
  f4,
  f5,
  f6,
  f7,
  f8,
  f9,
  f10,
  f11,
  f12,
  up,
  down,
  left,
  right,
  insert,
  del,
  home,
  end,
  page_up,
  page_down,
  backspace,
  tab,
  escape,
  enter,
  pad_star,
  pad_plus,
  pad_minus,
  pad_slash,
  count
};

inline constexpr std::array<KeyColumns, static_cast<std::size_t>(SpecialKey::count)> kSpecialKeys = {{
    {28, -30, -20, -10, -30},   // F1
    {-1, -31, -21, -11, -31},   // F2
    {-2, -32, -22, -12, -32},   // F3
    {-3, -33, -23, -13, -33},   // F4
    {-4, -34, -24, -14, -34},   // F5
    {-5, -35, -25, -15, -35},   // F6
    {-6, -36, -26, -16, -36},   // F7
    {-7, -37, -27, -17, -37},   // F8
    {-8, -38, -28, -18, -38},   // F9
    {-9, -39, -29, -19, -39},   // F10
    {-40, -46, -44, -42, -46},  // F11
    {-41, -47, -45, -43, -47},  // F12
    {5, 408, 397, 425, 408},    // Up
    {24, 416, 401, 427, 416},   // Down
    {19, 411, 26, 424, 411},    // Left
    {4, 413, 2, 426, 413},      // Right
    {22, 418, 402, 428, 418},   // Insert
    {7, 419, 403, 429, 419},    // Delete
    {1, 407, 29, 430, 407},     // Home
    {6, 415, 23, 431, 415},     // End
    {18, 409, 31, 432, 409},    // Page Up
    {3, 417, 30, 433, 417},     // Page Down
    {8, 270, 127, 0, 270},      // Backspace
    {9, 421, 404, 271, 421},    // Tab
    {27, 257, 27, 0, 421},      // Escape
    {13, 284, 10, 434, 284},    // Enter
    {42, 311, 406, 0, 311},     // keypad *
    {43, 334, 400, 0, 334},     // keypad +
    {45, 330, 398, 0, 330},     // keypad -
    {47, 420, 405, 0, 420},     // keypad /
}};

// KeyTable: one row per character 32 to 127 that the console reports.
inline constexpr int kKeyTableFirst = 32;
inline constexpr int kKeyTableLast = 127;
using KeyTable = std::array<KeyColumns, kKeyTableLast - kKeyTableFirst + 1>;

namespace detail {

constexpr std::array<std::int16_t, 26> kAltLetters = {286, 304, 302, 288, 274, 289, 290, 291, 279, 292, 293, 294, 306,
                                                      305, 280, 281, 272, 275, 287, 276, 278, 303, 273, 301, 277, 300};
constexpr std::array<std::int16_t, 10> kAltDigits = {385, 376, 377, 378, 379, 380, 381, 382, 383, 384};

struct Extra {
  char character;
  std::int16_t code;
};
constexpr std::array<Extra, 15> kAltSigns = {{{'\'', 296},
                                              {',', 307},
                                              {'-', 386},
                                              {'.', 308},
                                              {'/', 309},
                                              {';', 295},
                                              {'=', 387},
                                              {'[', 282},
                                              {'\\', 299},
                                              {']', 283},
                                              {'^', 381},
                                              {'`', 297},
                                              {'{', 282},
                                              {'|', 299},
                                              {'}', 283}}};
constexpr std::array<Extra, 14> kCtrlSigns = {{{'\'', 7},
                                               {'-', 398},
                                               {'2', 259},
                                               {'3', 27},
                                               {'4', 28},
                                               {'5', 29},
                                               {'6', 30},
                                               {'7', 31},
                                               {'8', 127},
                                               {'?', 309},
                                               {'{', 27},
                                               {'|', 28},
                                               {'}', 29},
                                               {'~', 297}}};

constexpr KeyTable make_key_table() {
  KeyTable table{};
  for (int c = kKeyTableFirst; c <= kKeyTableLast; ++c) {
    KeyColumns row{static_cast<std::int16_t>(c), 0, 0, 0, 0};
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      int letter = (c >= 'a') ? c - 'a' : c - 'A';
      row.left_alt = row.right_alt = kAltLetters[static_cast<std::size_t>(letter)];
      row.ctrl = static_cast<std::int16_t>(letter + 1);
    } else if (c >= '0' && c <= '9') {
      row.left_alt = row.right_alt = kAltDigits[static_cast<std::size_t>(c - '0')];
    } else if (c == 127) {
      row.left_alt = row.right_alt = 270;
    }
    for (const Extra& e : kAltSigns) {
      if (e.character == c) row.left_alt = e.code;
    }
    if (c == '~') row.left_alt = 297;
    for (const Extra& e : kCtrlSigns) {
      if (e.character == c) row.ctrl = e.code;
    }
    if (c == 127) row.ctrl = 127;
    table[static_cast<std::size_t>(c - kKeyTableFirst)] = row;
  }
  return table;
}

}  // namespace detail

inline constexpr KeyTable kKeyTable = detail::make_key_table();

constexpr const KeyColumns& key_table_row(int character) {
  return kKeyTable[static_cast<std::size_t>(character - kKeyTableFirst)];
}

static_assert(key_table_row('A').left_alt == 286 && key_table_row('a').left_alt == 286);
static_assert(key_table_row('c').left_alt == 302 && key_table_row('C').right_alt == 302);
static_assert(key_table_row('z').ctrl == 26 && key_table_row('t').ctrl == 20);
static_assert(key_table_row('9').left_alt == 384 && key_table_row('9').right_alt == 384);
static_assert(key_table_row('~').left_alt == 297 && key_table_row('~').right_alt == 0);
static_assert(key_table_row('~').ctrl == 297 && key_table_row('2').ctrl == 259);
static_assert(key_table_row(127).left_alt == 270 && key_table_row(127).ctrl == 127);
static_assert(key_table_row('+').left_alt == 0 && key_table_row('+').ctrl == 0);
static_assert(key_table_row(' ').plain == 32 && key_table_row('T').shift == 0);
static_assert(kSpecialKeys[static_cast<std::size_t>(SpecialKey::tab)].shift == key::kShiftTab);
static_assert(kSpecialKeys[static_cast<std::size_t>(SpecialKey::f12)].right_alt == -47);

// The code of a special key. `reported` is the character the console
// reports with it (0 for most), which Shift+Ctrl gives.
int special_key_code(SpecialKey which, Modifiers held, int reported = 0);

// The code of a reported character: 32-127 by KeyTable, 1-31 with Ctrl by
// the row of the character 96 above, 128-255 as it is, 0 no key.
int character_key_code(int reported, Modifiers held);

}  // namespace jq
