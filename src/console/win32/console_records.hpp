// Console input records as plain data: the fields of a Windows console
// key or mouse record that the key reader looks at, with the console's own
// bit values. The reader and its translation work on these, never on the
// Windows structures, so they are pure functions that every target can
// build and test from tables of records; only the device converts.
#pragma once

#include <cstdint>

namespace jq::win32 {

// dwControlKeyState bits of key and mouse records.
namespace control {
inline constexpr std::uint32_t kRightAlt = 0x0001;
inline constexpr std::uint32_t kLeftAlt = 0x0002;
inline constexpr std::uint32_t kRightCtrl = 0x0004;
inline constexpr std::uint32_t kLeftCtrl = 0x0008;
inline constexpr std::uint32_t kShift = 0x0010;
inline constexpr std::uint32_t kNumLock = 0x0020;
inline constexpr std::uint32_t kScrollLock = 0x0040;
inline constexpr std::uint32_t kCapsLock = 0x0080;
inline constexpr std::uint32_t kEnhancedKey = 0x0100;
// Set on the release of Alt that ends a number typed on the keypad.
inline constexpr std::uint32_t kAltNumpadEnd = 1u << 26;
}  // namespace control

// Virtual-key codes the translation looks for.
namespace vk {
inline constexpr int kBackspace = 0x08;
inline constexpr int kTab = 0x09;
inline constexpr int kEnter = 0x0D;
inline constexpr int kShift = 0x10;
inline constexpr int kControl = 0x11;
inline constexpr int kAlt = 0x12;
inline constexpr int kEscape = 0x1B;
inline constexpr int kPageUp = 0x21;
inline constexpr int kPageDown = 0x22;
inline constexpr int kEnd = 0x23;
inline constexpr int kHome = 0x24;
inline constexpr int kLeft = 0x25;
inline constexpr int kUp = 0x26;
inline constexpr int kRight = 0x27;
inline constexpr int kDown = 0x28;
inline constexpr int kInsert = 0x2D;
inline constexpr int kDelete = 0x2E;
inline constexpr int kPadMultiply = 0x6A;
inline constexpr int kPadAdd = 0x6B;
inline constexpr int kPadSubtract = 0x6D;
inline constexpr int kPadDecimal = 0x6E;
inline constexpr int kPadDivide = 0x6F;
inline constexpr int kF1 = 0x70;
inline constexpr int kF12 = 0x7B;
inline constexpr int kSlash = 0xBF;  // the "/ ?" key of the main block (VK_OEM_2)
}  // namespace vk

// Scan codes of the Alt+keypad entry.
namespace scan {
inline constexpr int kAlt = 0x38;
}  // namespace scan

// dwButtonState and dwEventFlags of mouse records.
namespace mouse {
inline constexpr std::uint32_t kLeftButton = 0x0001;
inline constexpr std::uint32_t kRightButton = 0x0002;
inline constexpr std::uint32_t kMoved = 0x0001;
inline constexpr std::uint32_t kDoubleClick = 0x0002;
}  // namespace mouse

struct KeyRecord {
  bool key_down = true;
  int repeat_count = 1;
  int virtual_key = 0;
  int scan_code = 0;
  std::uint8_t character = 0;  // the byte in the console's code page; 0 for none
  std::uint32_t control_state = 0;

  bool enhanced() const { return (control_state & control::kEnhancedKey) != 0; }
};

struct MouseRecord {
  int column = 0;
  int row = 0;
  std::uint32_t buttons = 0;
  std::uint32_t event_flags = 0;
  std::uint32_t control_state = 0;
};

// One console input record; focus, menu and buffer-size records are
// `other` and give no key.
struct InputRecord {
  enum class Kind : std::uint8_t { key, mouse, other };
  Kind kind = Kind::other;
  KeyRecord key;
  MouseRecord mouse;

  static InputRecord of(const KeyRecord& k) { return {Kind::key, k, {}}; }
  static InputRecord of(const MouseRecord& m) { return {Kind::mouse, {}, m}; }
};

}  // namespace jq::win32
