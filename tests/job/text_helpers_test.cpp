// MIESIAC, CENTRUJ and MONITOR.
#include "job/text_helpers.hpp"

#include <gtest/gtest.h>

#include "console/colour.hpp"
#include "job_fixture.hpp"

namespace jq {
namespace {

using TextHelpersTest = test::JobTest;

// MIESIAC takes the month name from the first two characters of the month argument. Known names
// are right-aligned to eleven columns; "nieznany" is left-aligned to that width. With the
// following blank, the apostrophe stays in one column for every case, and the year follows it as
// given.
TEST_F(TextHelpersTest, MonthLabels) {
  const std::pair<const char*, const char*> cases[] = {
      {"01", "    Styczen '24"}, {"02", "       Luty '24"}, {"05", "        Maj '24"},
      {"10", "Pazdziernik '24"}, {"12", "   Grudzien '24"}, {"13", "  Trzynasty '24"},
      {"00", "nieznany    '24"}, {"1", "nieznany    '24"},  {"011", "    Styczen '24"},  // prefix rule
      {"", "nieznany    '24"},
  };
  for (auto [month, expected] : cases) EXPECT_EQ(MIESIAC(Item(month), Item("24")).as_string(), expected) << month;
  EXPECT_EQ(MIESIAC(Item("13"), Item("2024")).as_string(), "  Trzynasty '2024");
}

// Blanks are (80 - length) / 2, rounded down, so 1 gives 39 and 75 gives 2. From 79 on no blanks
// are added, and text longer than 80, such as 95, is kept whole rather than cut.
TEST_F(TextHelpersTest, CentringOnAnEightyColumnLine) {
  const std::pair<std::size_t, std::size_t> cases[] = {{0, 40}, {1, 39}, {75, 2}, {78, 1}, {79, 0}, {80, 0}, {95, 0}};
  for (auto [length, blanks] : cases) {
    const std::string text(length, 'a');
    EXPECT_EQ(CENTRUJ(Item(text)).as_string(), std::string(blanks, ' ') + text) << length;
  }
}

// MONITOR with no arguments returns true and leaves the default preset. With any one argument the
// first colour pair becomes N/W while the other four pairs stay as they were.
TEST_F(TextHelpersTest, MonitorPresets) {
  EXPECT_TRUE(MONITOR({}).as_logical());
  EXPECT_EQ(SETCOLOR().as_string(), "W/N,W+/N,N/N,N/N,W+/N");
  MONITOR(args(1));
  EXPECT_EQ(SETCOLOR().as_string(), "N/W,W+/N,N/N,N/N,W+/N");
  MONITOR(args(Item()));  // only the number of arguments matters
  EXPECT_EQ(SETCOLOR().as_string(), "N/W,W+/N,N/N,N/N,W+/N");
}

}  // namespace
}  // namespace jq
