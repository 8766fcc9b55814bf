// ALERT: a framed message centred on the screen with a row of choices,
// answered by key or mouse; the screen, cursor and batching depth are as
// before afterwards.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/item.hpp"

namespace jq {

// ALERT(message [, options [, colour [, delay]]]): the chosen number, 0
// when cancelled, NIL when called without arguments or when the NOALERT
// switch was given.
Item ALERT(std::span<const Item> arguments);
// Switches the NOALERT behaviour off for the rest of the process.
Item __NONOALERT();

// The pieces, for the dialog and its tests.

inline constexpr std::size_t kAlertLineWidth = 58;

// Split at ";" and broken at blanks to at most 58 characters.
std::vector<std::string> alert_lines(std::string_view message);

struct AlertColours {
  std::string normal = "W+/R";
  std::string highlight = "W+/B";
};
AlertColours alert_colours(std::string_view text);

struct AlertChoice {
  std::string text;
  char hot_key = 0;
  int column = 0;
};

struct AlertLayout {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
  int width = 0;
  std::vector<int> line_columns;  // one per line, on rows top + 1 ...
  int choice_row = 0;
  std::vector<AlertChoice> choices;
};
AlertLayout alert_layout(const std::vector<std::string>& lines, const std::vector<std::string>& choices, int max_row,
                         int max_col);

// Forgets the NOALERT lookup (tests start each case afresh).
void reset_alert_switch();

}  // namespace jq
