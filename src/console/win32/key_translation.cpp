/*
 * Turns one console key-down record into an INKEY code by one of two routes. A special key, found
 * through special_key_of, goes to special_key_code with the record's modifiers and character;
 * anything else goes to character_key_code. special_key_of settles the two record-dependent cases
 * before it consults the constant table, and the static asserts check the table lookup while
 * compiling.
 */
#include "console/win32/key_translation.hpp"

#include <array>

namespace jq::win32 {

namespace {

struct VirtualKeyRow {
  int virtual_key;
  SpecialKey key;
};

// Every special key by its virtual-key code; F1 to F12 follow from kF1.
constexpr std::array<VirtualKeyRow, 18> kVirtualKeys = {{
    {vk::kBackspace, SpecialKey::backspace},
    {vk::kTab, SpecialKey::tab},
    {vk::kEnter, SpecialKey::enter},
    {vk::kEscape, SpecialKey::escape},
    {vk::kPageUp, SpecialKey::page_up},
    {vk::kPageDown, SpecialKey::page_down},
    {vk::kEnd, SpecialKey::end},
    {vk::kHome, SpecialKey::home},
    {vk::kLeft, SpecialKey::left},
    {vk::kUp, SpecialKey::up},
    {vk::kRight, SpecialKey::right},
    {vk::kDown, SpecialKey::down},
    {vk::kInsert, SpecialKey::insert},
    {vk::kDelete, SpecialKey::del},
    {vk::kPadMultiply, SpecialKey::pad_star},
    {vk::kPadAdd, SpecialKey::pad_plus},
    {vk::kPadSubtract, SpecialKey::pad_minus},
    {vk::kPadDivide, SpecialKey::pad_slash},
}};

// Scans the 18 rows first, then maps the F-key range by offset: kF1 + 3 gives f1 + 3, which is F4.
// A code found in neither gives nothing.
constexpr std::optional<SpecialKey> table_key(int virtual_key) {
  for (const VirtualKeyRow& row : kVirtualKeys) {
    if (row.virtual_key == virtual_key) return row.key;
  }
  if (virtual_key >= vk::kF1 && virtual_key <= vk::kF12) {
    return static_cast<SpecialKey>(static_cast<int>(SpecialKey::f1) + (virtual_key - vk::kF1));
  }
  return std::nullopt;
}

static_assert(table_key(vk::kF1) == SpecialKey::f1 && table_key(vk::kF12) == SpecialKey::f12);
static_assert(table_key(vk::kEscape) == SpecialKey::escape && table_key(vk::kDelete) == SpecialKey::del);
static_assert(!table_key(vk::kSlash) && !table_key(vk::kPadDecimal) && !table_key(vk::kAlt));
// The F-key arithmetic relies on this: f1 to f12 span exactly as many enumerators as kF1 to kF12,
// so no F-key code lands outside f1 to f12.
static_assert(static_cast<int>(SpecialKey::f12) - static_cast<int>(SpecialKey::f1) == vk::kF12 - vk::kF1);

}  // namespace

std::optional<SpecialKey> special_key_of(const KeyRecord& record) {
  // Returning nothing sends the key to the character route, which reports the '.' itself.
  if (record.virtual_key == vk::kDelete && record.character == '.') return std::nullopt;
  if (record.virtual_key == vk::kSlash) {
    return record.enhanced() ? std::optional(SpecialKey::pad_slash) : std::nullopt;
  }
  return table_key(record.virtual_key);
}

// Either Ctrl key sets the one ctrl flag, while the left and right Alt keys stay apart.
Modifiers modifiers_of(std::uint32_t control_state) {
  return Modifiers{
      .shift = (control_state & control::kShift) != 0,
      .ctrl = (control_state & (control::kLeftCtrl | control::kRightCtrl)) != 0,
      .left_alt = (control_state & control::kLeftAlt) != 0,
      .right_alt = (control_state & control::kRightAlt) != 0,
  };
}

int translate_key(const KeyRecord& record) {
  if (std::optional<SpecialKey> special = special_key_of(record)) {
    // Some layouts put "?" on the keypad's slash key when Shift is held;
    // it is still the keypad's slash.
    if (*special == SpecialKey::pad_slash && record.virtual_key == vk::kSlash && record.character == '?') {
      // Returned as a bare '/', with no modifiers applied.
      return '/';
    }
    return special_key_code(*special, modifiers_of(record.control_state), record.character);
  }
  return character_key_code(record.character, modifiers_of(record.control_state));
}

}  // namespace jq::win32
