// ColourTable and the colour texts ("W+/R",
// "W/N,N/W,N/N,N/N,N/W") that fill it and that it renders back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace jq {

// A colour value: the low byte is the attribute byte the screen gets
// (bits 0-2 foreground blue/green/red, 3 intensity, 4-6 background, 7
// background intensity); 0x800 and 0x8000 mark underline for foreground and
// background and never reach the screen.
using ColourValue = std::int32_t;

inline constexpr ColourValue kUnderlineForeground = 0x800;
inline constexpr ColourValue kUnderlineBackground = 0x8000;

// Slots by role.
inline constexpr int kSlotStandard = 0;
inline constexpr int kSlotEnhanced = 1;
inline constexpr int kSlotBorder = 2;
inline constexpr int kSlotBackground = 3;
inline constexpr int kSlotUnselected = 4;

inline constexpr const char* kDefaultColourSpec = "W/N,N/W,N/N,N/N,N/W";

class ColourTable {
 public:
  ColourTable();

  // The list grows with longer colour texts and never shrinks.
  const std::vector<ColourValue>& slots() const { return slots_; }
  std::vector<ColourValue>& slots() { return slots_; }

  int slot_in_use() const { return in_use_; }
  void set_slot_in_use(int slot) { in_use_ = slot; }

  // The attribute every output operation draws with.
  std::uint8_t current_attribute() const { return static_cast<std::uint8_t>(slots_[in_use_] & 0xFF); }

 private:
  std::vector<ColourValue> slots_;
  int in_use_ = kSlotStandard;
};

// Parses a colour text into the table. nullptr is refused with 1 and
// changes nothing; otherwise 0. No text is ever rejected.
int apply_colour_spec(ColourTable& table, const char* colours);
int apply_colour_spec(ColourTable& table, std::string_view colours);

// Renders the table as a colour text, at most 63 characters.
std::string colour_spec_text(const ColourTable& table);

}  // namespace jq
