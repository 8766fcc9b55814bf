// A key-down record of the Windows console turned into the key code INKEY
// returns. Special keys are found by virtual-key code alone: whether the
// console marks them as enhanced keys and which character it reports with
// them differs between consoles (wine reports Escape with character 0 and
// the arrows without the enhanced flag), the key does not. Everything else
// goes by the character the console reports, through the shared KeyTable.
#pragma once

#include <optional>

#include "console/key_table.hpp"
#include "console/win32/console_records.hpp"

namespace jq::win32 {

// The special key a virtual-key code stands for, if any. `record` decides
// the two keys whose meaning depends on it: Delete reported with "." is
// the keypad's decimal point, and the main block's slash key counts as the
// keypad's only when the console marks it as enhanced.
std::optional<SpecialKey> special_key_of(const KeyRecord& record);

// The modifier columns held in a control-key state.
Modifiers modifiers_of(std::uint32_t control_state);

// The code of one key-down record (one repetition); 0 when the key gives
// none (Shift or Alt alone, a dead key, a key the layout has no character
// for).
int translate_key(const KeyRecord& record);

}  // namespace jq::win32
