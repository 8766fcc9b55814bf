/*
 * Maps a key and its held modifiers to an INKEY code by choosing one column of its table row. A 0
 * in that column falls back to the plain code.
 */
#include "console/key_table.hpp"

namespace jq {

namespace {

// First match wins; a 0 in the chosen column means the plain code.
int pick_column(const KeyColumns& row, Modifiers held, int reported) {
  int code = 0;
  if (held.shift && held.ctrl) {
    // Shift+Ctrl has no column of its own. Tab gives its own code, and any other key gives the
    // reported character.
    code = row.plain == key::kTab ? key::kShiftCtrlTab : reported;
  } else if (held.left_alt) {
    code = row.left_alt;
  } else if (held.right_alt) {
    code = row.right_alt;
  } else if (held.ctrl) {
    code = row.ctrl;
  } else if (held.shift) {
    code = row.shift;
  }
  return code != 0 ? code : row.plain;
}

}  // namespace

int special_key_code(SpecialKey which, Modifiers held, int reported) {
  return pick_column(kSpecialKeys[static_cast<std::size_t>(which)], held, reported);
}

int character_key_code(int reported, Modifiers held) {
  if (reported <= 0 || reported > 255) return key::kNone;
  if (reported >= 128) return reported;
  int row_character = reported;
  if (reported < kKeyTableFirst) {
    if (!held.ctrl) return reported;
    // With Ctrl, a control character uses the row 96 above it. For example, 1 maps to 'a', whose
    // ctrl column is 1.
    row_character = reported + 96;
  }
  return pick_column(key_table_row(row_character), held, reported);
}

}  // namespace jq
