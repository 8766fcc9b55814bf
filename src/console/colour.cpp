/*
 * Connects SETCOLOR, ScopedColour and the screen-size queries to the colour table in the shared
 * console state.
 */
#include "console/colour.hpp"

#include "console/colour_table.hpp"
#include "console/console_state.hpp"
#include "runtime/settings.hpp"

namespace jq {

// The Set::color setting records the text in force before the call; a non-string argument only
// reads it.
Item SETCOLOR(const Item& colours) {
  ColourTable& table = console_state().colours;
  std::string previous = colour_spec_text(table);
  store_setting_text(Set::color, previous);
  if (colours.is_string()) apply_colour_spec(table, std::string_view(colours.as_string()));
  return Item(previous);
}

Item ISCOLOR() { return Item(true); }

Item MAXROW() { return Item(max_row()); }
Item MAXCOL() { return Item(max_col()); }

// A non-string colour leaves active_ false, so the destructor restores nothing.
ScopedColour::ScopedColour(const Item& colour) {
  if (!colour.is_string()) return;
  active_ = true;
  previous_ = colour_spec_text(console_state().colours);
  apply_colour_spec(console_state().colours, std::string_view(colour.as_string()));
}

ScopedColour::~ScopedColour() {
  if (active_) apply_colour_spec(console_state().colours, std::string_view(previous_));
}

}  // namespace jq
