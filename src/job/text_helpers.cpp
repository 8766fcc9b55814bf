/*
 * MIESIAC turns a month number into an 11-wide label followed by a space, an apostrophe and the
 * year, so "03" with "24" gives "     Marzec '24". CENTRUJ prefixes enough blanks to centre a text
 * on an 80-column line. MONITOR picks one of two colour settings, depending on whether it got an
 * argument and whether the screen is colour.
 */
#include "job/text_helpers.hpp"

#include <array>
#include <string>

#include "console/colour.hpp"
#include "runtime/call_stack.hpp"
#include "runtime/compare.hpp"

namespace jq {

namespace {

constexpr const char* kModule = "_fun1";

struct MonthLabel {
  const char* month;
  const char* label;
};

// Each label is 11 characters: names right-aligned, the unknown one left.
constexpr auto kMonthLabels = std::to_array<MonthLabel>({
    MonthLabel{"01", "    Styczen"}, MonthLabel{"02", "       Luty"}, MonthLabel{"03", "     Marzec"},
    MonthLabel{"04", "   Kwiecien"}, MonthLabel{"05", "        Maj"}, MonthLabel{"06", "   Czerwiec"},
    MonthLabel{"07", "     Lipiec"}, MonthLabel{"08", "   Sierpien"}, MonthLabel{"09", "   Wrzesien"},
    MonthLabel{"10", "Pazdziernik"}, MonthLabel{"11", "   Listopad"}, MonthLabel{"12", "   Grudzien"},
    MonthLabel{"13", "  Trzynasty"},
});
constexpr const char* kUnknownMonth = "nieznany   ";

constexpr bool all_labels_are_eleven_wide() {
  for (const auto& m : kMonthLabels) {
    if (std::char_traits<char>::length(m.label) != 11) return false;
  }
  return std::char_traits<char>::length(kUnknownMonth) == 11;
}
// The fixed width keeps the year in the same column for every month, unknown months included.
static_assert(all_labels_are_eleven_wide());

}  // namespace

Item MIESIAC(const Item& month, const Item& year) {
  ProcFrame frame("MIESIAC", kModule);
  frame.at(1);
  // The ordinary equality: with the exact setting off "011" matches "01".
  const char* label = kUnknownMonth;
  for (const auto& m : kMonthLabels) {
    // A month past 13, or any unmatched text, falls through to the unknown label.
    if (item_equals(month, Item(m.month))) {
      label = m.label;
      break;
    }
  }
  frame.at(2);
  return Item(std::string(label) + " '" + year.as_string());
}

Item CENTRUJ(const Item& text) {
  ProcFrame frame("CENTRUJ", kModule);
  frame.at(1);
  // A 20-character text gets (80 - 20) / 2 = 30 blanks. From 79 characters on, no blanks are
  // added.
  const int blanks = (80 - static_cast<int>(text.as_string().size())) / 2;
  return Item(std::string(blanks > 0 ? static_cast<std::size_t>(blanks) : 0, ' ') + text.as_string());
}

Item MONITOR(std::span<const Item> arguments) {
  ProcFrame frame("MONITOR", kModule);
  frame.at(1);
  const bool colour = ISCOLOR().as_logical();
  if (arguments.empty()) {
    SETCOLOR(colour ? "W,W+" : "U,U+");
  } else {
    SETCOLOR(colour ? "N/W" : "\"U+\"");
  }
  return Item(true);
}

}  // namespace jq
