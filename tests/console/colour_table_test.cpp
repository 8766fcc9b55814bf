// Colour texts: parsing into the colour table, rendering back,
// SETCOLOR's round trip and the colour setting.
#include "console/colour_table.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/colour.hpp"
#include "console/console_state.hpp"
#include "console/screen.hpp"
#include "console_fixture.hpp"

namespace jq {
namespace {

using test::ConsoleFixture;

// One row of the parameterised colour test: a colour text, the slots a fresh default table holds
// after it, the text rendered back, and slot 0's attribute. The cases put the foreground in the
// low four bits and the background in the next four, so "15/1" gives 0x1F.
struct SpecCase {
  const char* colours;
  // Values can pass one byte: U as foreground adds 0x800 and U as background adds 0x8000, and the
  // rendered text shows both as U again.
  std::vector<ColourValue> slots;  // all five after the call
  const char* text;                // what the next SETCOLOR() returns
  // Only the low byte is drawn, so 0x808 shows as 0x08 and 0x800 as 0x00.
  std::uint8_t on_screen;          // attribute of slot 0 as drawn
};

// Every colour text the system uses, from the default table.
const SpecCase kSpecCases[] = {
    {"", {0x07, 0x70, 0x00, 0x00, 0x70}, "W/N,N/W,N/N,N/N,N/W", 0x07},
    {"0/7", {0x70, 0x70, 0x00, 0x00, 0x70}, "N/W,N/W,N/N,N/N,N/W", 0x70},
    {"N/W", {0x70, 0x70, 0x00, 0x00, 0x70}, "N/W,N/W,N/N,N/N,N/W", 0x70},
    {"W+/R", {0x4F, 0x70, 0x00, 0x00, 0x70}, "W+/R,N/W,N/N,N/N,N/W", 0x4F},
    {"\"RG+/N\"", {0x0E, 0x70, 0x00, 0x00, 0x70}, "GR+/N,N/W,N/N,N/N,N/W", 0x0E},
    {"\"R+/N\"", {0x0C, 0x70, 0x00, 0x00, 0x70}, "R+/N,N/W,N/N,N/N,N/W", 0x0C},
    {"\"W+/N\"", {0x0F, 0x70, 0x00, 0x00, 0x70}, "W+/N,N/W,N/N,N/N,N/W", 0x0F},
    {"W,W+", {0x07, 0x0F, 0x00, 0x00, 0x0F}, "W/N,W+/N,N/N,N/N,W+/N", 0x07},
    {"U,U+", {0x800, 0x808, 0x00, 0x00, 0x808}, "U/N,U+/N,N/N,N/N,U+/N", 0x00},
    {"\"U+\"", {0x808, 0x70, 0x00, 0x00, 0x70}, "U+/N,N/W,N/N,N/N,N/W", 0x08},
    {"W/N,N/W,N/N,N/N,N/W", {0x07, 0x70, 0x00, 0x00, 0x70}, "W/N,N/W,N/N,N/N,N/W", 0x07},
    // Worked values.
    {"15/1", {0x1F, 0x70, 0x00, 0x00, 0x70}, "W+/B,N/W,N/N,N/N,N/W", 0x1F},
    {"W*/B", {0x97, 0x70, 0x00, 0x00, 0x70}, "W/B*,N/W,N/N,N/N,N/W", 0x97},
    {"BG/RB", {0x53, 0x70, 0x00, 0x00, 0x70}, "BG/BR,N/W,N/N,N/N,N/W", 0x53},
    {",N/W", {0x07, 0x70, 0x00, 0x00, 0x70}, "W/N,N/W,N/N,N/N,N/W", 0x07},
    {"I", {0x70, 0x70, 0x00, 0x00, 0x70}, "N/W,N/W,N/N,N/N,N/W", 0x70},
    {"X/W", {0x70, 0x70, 0x00, 0x00, 0x70}, "N/W,N/W,N/N,N/N,N/W", 0x70},
    {"A", {0x00, 0x70, 0x00, 0x00, 0x70}, "N/N,N/W,N/N,N/N,N/W", 0x00},
    // Lower case letters, blanks and other signs count as nothing.
    {"w+/r", {0x4F, 0x70, 0x00, 0x00, 0x70}, "W+/R,N/W,N/N,N/N,N/W", 0x4F},
    {" gr + / b ", {0x1E, 0x70, 0x00, 0x00, 0x70}, "GR+/B,N/W,N/N,N/N,N/W", 0x1E},
    // Numbers keep their low four bits; digits past the sixth are ignored.
    {"17/0", {0x01, 0x70, 0x00, 0x00, 0x70}, "B/N,N/W,N/N,N/N,N/W", 0x01},
    {"0000077/0000011", {0x17, 0x70, 0x00, 0x00, 0x70}, "W/B,N/W,N/N,N/N,N/W", 0x17},
    // Inverse with a slash, blank foreground, underline made visible.
    {"I/", {0x07, 0x70, 0x00, 0x00, 0x70}, "W/N,N/W,N/N,N/N,N/W", 0x07},
    {"R/XG", {0x20, 0x70, 0x00, 0x00, 0x70}, "N/G,N/W,N/N,N/N,N/W", 0x20},
    {"X", {0x00, 0x70, 0x00, 0x00, 0x70}, "N/N,N/W,N/N,N/N,N/W", 0x00},
    {"U/", {0x801, 0x70, 0x00, 0x00, 0x70}, "U/N,N/W,N/N,N/N,N/W", 0x01},
    {"N/U", {0x8000, 0x70, 0x00, 0x00, 0x70}, "N/U,N/W,N/N,N/N,N/W", 0x00},
    // Three entries with an empty one: slot 1 kept and copied to slot 4.
    {"N/W,,W+/R", {0x70, 0x70, 0x4F, 0x00, 0x70}, "N/W,N/W,W+/R,N/N,N/W", 0x70},
    // Four entries copy nothing into slot 4.
    {"B,G,R,W", {0x01, 0x02, 0x04, 0x07, 0x70}, "B/N,G/N,R/N,W/N,N/W", 0x01},
    {"B,G", {0x01, 0x02, 0x00, 0x00, 0x02}, "B/N,G/N,N/N,N/N,G/N", 0x01},
};

class ColourSpecTest : public ::testing::TestWithParam<SpecCase> {};

TEST_P(ColourSpecTest, ParsesIntoTheSlotsAndRendersBack) {
  const SpecCase& c = GetParam();
  // Each case starts from a fresh table, so no case depends on the ones before it.
  ColourTable table;
  // Zero is the success result; the call with a null text below returns 1.
  EXPECT_EQ(apply_colour_spec(table, c.colours), 0);
  EXPECT_EQ(table.slots(), c.slots) << c.colours;
  EXPECT_EQ(colour_spec_text(table), c.text) << c.colours;
  EXPECT_EQ(table.current_attribute(), c.on_screen) << c.colours;
  EXPECT_EQ(table.slot_in_use(), kSlotStandard);
}

INSTANTIATE_TEST_SUITE_P(ColourTexts, ColourSpecTest, ::testing::ValuesIn(kSpecCases));

// The earlier "W+/R" must survive, so the refusal is checked by the unchanged slot 0 as well as by
// the return value.
TEST(ColourTableTest, AMissingTextIsRefusedAndChangesNothing) {
  ColourTable table;
  apply_colour_spec(table, "W+/R");
  EXPECT_EQ(apply_colour_spec(table, static_cast<const char*>(nullptr)), 1);
  EXPECT_EQ(table.slots()[0], 0x4F);
}

// All five slots are set to distinct values first, so a reset to the defaults could not pass for
// keeping them.
TEST(ColourTableTest, ASingleEntryNeverTouchesTheOtherSlots) {
  ColourTable table;
  apply_colour_spec(table, "R/B,GR/BG,B/G,G/R,BG/N");
  std::vector<ColourValue> before = table.slots();
  apply_colour_spec(table, "W+/R");
  EXPECT_EQ(table.slots()[0], 0x4F);
  for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(table.slots()[i], before[i]) << i;
}

TEST(ColourTableTest, AnEmptyEntryKeepsAnUnderlinedSlotVisible) {
  // The kept value runs through the closing rules again: an underlined
  // black is made blue.
  ColourTable table;
  // U alone is underline on a black foreground, 0x800, which draws as 0x00.
  apply_colour_spec(table, "U");
  ASSERT_EQ(table.slots()[0], 0x800);
  // The empty first entry keeps 0x800 and re-runs the closing rules on it, giving 0x801. The
  // second entry sets slot 1 to 0x07.
  apply_colour_spec(table, ",W");
  EXPECT_EQ(table.slots()[0], 0x801);
  EXPECT_EQ(table.slots()[1], 0x07);
}

// Entries past the fifth append slots: R/G gives 0x24 (background 2, foreground 4) and B/GR gives
// 0x61.
TEST(ColourTableTest, MoreThanFiveEntriesLengthenTheTableForGood) {
  ColourTable table;
  apply_colour_spec(table, "W/N,N/W,N/N,N/N,N/W,R/G,B/GR");
  ASSERT_EQ(table.slots().size(), 7u);
  EXPECT_EQ(table.slots()[5], 0x24);
  EXPECT_EQ(table.slots()[6], 0x61);
  EXPECT_EQ(colour_spec_text(table), "W/N,N/W,N/N,N/N,N/W,R/G,B/GR");
  // A shorter text rewrites only the front slots.
  apply_colour_spec(table, "W+/R");
  EXPECT_EQ(table.slots().size(), 7u);  // never shrinks
  EXPECT_EQ(table.slots()[6], 0x61);
}

// Each entry has 7 characters, so n entries with commas take 8n - 1. Eight take 63 and a ninth
// would reach 71, so the text stops after eight while the table holds twelve.
TEST(ColourTableTest, TheTextStopsBeforeSixtyFourCharacters) {
  ColourTable table;
  std::string colours;
  for (int i = 0; i < 12; ++i) colours += (i ? "," : "") + std::string("GR+/GR*");
  apply_colour_spec(table, colours);
  ASSERT_EQ(table.slots().size(), 12u);
  std::string text = colour_spec_text(table);
  EXPECT_LE(text.size(), 63u);
  EXPECT_EQ(text, "GR+/GR*,GR+/GR*,GR+/GR*,GR+/GR*,GR+/GR*,GR+/GR*,GR+/GR*,GR+/GR*");
}

TEST(ColourTableTest, TheTextEndsAtAZeroByte) {
  ColourTable table;
  // The view is 9 bytes with a zero at index 4. Parsing stops there, so ",B/G" is never read and
  // slot 1 keeps its default 0x70.
  apply_colour_spec(table, std::string_view("W+/R\0,B/G", 9));
  EXPECT_EQ(table.slots()[0], 0x4F);
  EXPECT_EQ(table.slots()[1], 0x70);
}

using SetColourTest = ConsoleFixture;

// SETCOLOR returns the text in force and then applies its argument. A call without an argument
// only reads.
TEST_F(SetColourTest, ReturnsTheTextInForceBeforeTheCall) {
  EXPECT_EQ(SETCOLOR(Item("W+/R")).as_string(), "W/N,N/W,N/N,N/N,N/W");
  EXPECT_EQ(SETCOLOR().as_string(), "W+/R,N/W,N/N,N/N,N/W");
  EXPECT_EQ(current_attribute(), 0x4F);
  // The setting holds the colours in force before the last call.
  EXPECT_EQ(setting_text(Set::color), "W+/R,N/W,N/N,N/N,N/W");
}

// An empty text brings back the defaults but still returns the previous text. That text shows slot
// 4 as a copy of slot 1, because only two entries were given.
TEST_F(SetColourTest, EmptyTextRestoresTheDefaults) {
  SETCOLOR(Item("W+/R,B/G"));
  EXPECT_EQ(SETCOLOR(Item("")).as_string(), "W+/R,B/G,N/N,N/N,B/G");
  EXPECT_EQ(SETCOLOR().as_string(), "W/N,N/W,N/N,N/N,N/W");
}

// An Item holding a number leaves the table as it was, and the call still returns the current
// text.
TEST_F(SetColourTest, ANonStringChangesNothing) {
  SETCOLOR(Item("GR+/B"));
  EXPECT_EQ(SETCOLOR(Item(7)).as_string(), "GR+/B,N/W,N/N,N/N,N/W");
  EXPECT_EQ(current_attribute(), 0x1E);
}

// Underline, blink and inverse are mixed here, so rendering the slots to text and parsing them
// back must give the very same values, underline bits included.
TEST_F(SetColourTest, TheRoundTripRestoresUnderlineMarks) {
  SETCOLOR(Item("U/B,GR+/U,R/G,B*/W,I,W+/BG*"));
  std::vector<ColourValue> before = console_state().colours.slots();
  Item text = SETCOLOR(Item("W+/R"));
  SETCOLOR(text);
  EXPECT_EQ(console_state().colours.slots(), before);
}

// Set::color alone reads the table. With a text it applies the text as SETCOLOR does, so "R/B"
// gives 0x14.
TEST_F(SetColourTest, TheColourSettingReadsAndSetsTheTable) {
  SETCOLOR(Item("B/W"));
  EXPECT_EQ(SET(args(Set::color)).as_string(), "B/W,N/W,N/N,N/N,N/W");
  SET(args(Set::color, "R/B"));
  EXPECT_EQ(current_attribute(), 0x14);
}

// The settings are recreated after the stop and the colour is set before the next start. The start
// then applies it, so the attribute is 0x1E before any SETCOLOR call.
TEST_F(SetColourTest, StartUpAppliesTheColourSetting) {
  stop_console();
  create_settings();
  SET(args(Set::color, "GR+/B"));
  auto device = std::make_unique<test::MemoryConsole>();
  start_console(std::move(device));
  EXPECT_EQ(current_attribute(), 0x1E);
}

// The fixture's device is 25 x 80, and MAXROW and MAXCOL give the last index of each, 24 and 79.
TEST_F(SetColourTest, IsColourAndTheScreenSize) {
  EXPECT_TRUE(ISCOLOR().as_logical());
  EXPECT_EQ(MAXROW().as_int64(), 24);
  EXPECT_EQ(MAXCOL().as_int64(), 79);
}

}  // namespace
}  // namespace jq
