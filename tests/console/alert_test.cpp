// ALERT: lines, colours, geometry on 80 x 25, and the dialog answered by
// keys and the mouse on the memory console.
#include "console/alert.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/colour.hpp"
#include "console/console_state.hpp"
#include "console/key_table.hpp"
#include "console/screen.hpp"
#include "console_fixture.hpp"
#include "platform/clock.hpp"
#include "runtime/switches.hpp"
#include "support/number_texts.hpp"

namespace jq {
namespace {

using test::attribute_at;
using test::row_text;

TEST(AlertLinesTest, SplitsAtSemicolonsAndBreaksAt58) {
  EXPECT_EQ(alert_lines("a;b"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(alert_lines("one"), (std::vector<std::string>{"one"}));
  // A trailing semicolon still ends a line, which gives an empty last line.
  EXPECT_EQ(alert_lines("end;"), (std::vector<std::string>{"end", ""}));
  std::string seventy(70, 'x');
  // With no blank to break at, 70 characters are cut hard at 58, leaving 12.
  EXPECT_EQ(alert_lines(seventy), (std::vector<std::string>{std::string(58, 'x'), std::string(12, 'x')}));
  // At the last blank within 58, trailing blanks dropped, the rest kept
  // with its leading blanks and broken again if it is still too long.
  std::string words = std::string(50, 'a') + "  " + std::string(10, 'b') + " " + std::string(60, 'c');
  // The first 58 characters end inside the b's, and their last blank is the second of the pair at
  // 50 and 51, so the a's form line one. The remaining "bbbbbbbbbb " plus 60 c's is 71 long and
  // breaks after the b's. The 60 c's have no blank and are cut hard into 58 and 2.
  EXPECT_EQ(alert_lines(words), (std::vector<std::string>{std::string(50, 'a'), std::string(10, 'b'),
                                                          std::string(58, 'c'), std::string(2, 'c')}));
  std::string tabbed = std::string(40, 'd') + "\t" + std::string(30, 'e');
  // A tab breaks the line like a blank, but it stays at the end of the first line, unlike the
  // trailing blanks dropped above.
  EXPECT_EQ(alert_lines(tabbed), (std::vector<std::string>{std::string(40, 'd') + "\t", std::string(30, 'e')}));
}

TEST(AlertColoursTest, NormalAndHighlightColours) {
  struct Case {
    const char* given;
    const char* normal;
    const char* highlight;
  };
  const Case cases[] = {
      {"N/W", "N/W", "W/N"},
      {"GR+/B,W+/R", "GR+/B", "W+/R"},
      {"15/1", "W+/B", "B/W"},
      {"W+", "W+/R", "R/W"},
      {"bogus", "W+/R", "R/W"},
      {"W/Q", "W+/R", "R/W"},
      {" B / GR , R+ / W* ", "B/GR", "R+/W"},
      {"N/W,junk", "N/W", "W+/B"},
      {"N/W,14", "N/W", "GR+/B"},
      {"W*/B", "W*/B", "B/W"},
      {"16/1", "W+/R", "R/W"},
  };
  for (const Case& c : cases) {
    AlertColours colours = alert_colours(c.given);
    EXPECT_EQ(colours.normal, c.normal) << c.given;
    EXPECT_EQ(colours.highlight, c.highlight) << c.given;
  }
}

TEST(AlertLayoutTest, TheErrorDialogOnEightyByTwentyFive) {
  // The choices row, "   Quit    Retry    Default   ", needs 30 columns, more than the
  // 20-character line. left is INT((79 - 32) / 2 + 0.5) = 24 and right is left + width + 1 = 55,
  // the frame included. The five rows (frame, line, blank, choices, frame) centred in 25 give top
  // 10.
  AlertLayout layout = alert_layout({std::string(20, 'm')}, {"Quit", "Retry", "Default"}, 24, 79);
  EXPECT_EQ(layout.width, 30);
  EXPECT_EQ(layout.top, 10);
  EXPECT_EQ(layout.bottom, 14);
  EXPECT_EQ(layout.left, 24);
  EXPECT_EQ(layout.right, 55);
  EXPECT_EQ(layout.line_columns, std::vector<int>{30});
  EXPECT_EQ(layout.choice_row, 13);
  ASSERT_EQ(layout.choices.size(), 3u);
  EXPECT_EQ(layout.choices[0].column, 27);
  EXPECT_EQ(layout.choices[1].column, 35);
  EXPECT_EQ(layout.choices[2].column, 44);
  EXPECT_EQ(layout.choices[1].hot_key, 'R');
}

TEST(AlertLayoutTest, AMessageWiderThanTheScreenStartsLeftOfIt) {
  AlertLayout layout = alert_layout({std::string(90, 'w')}, {"Ok"}, 24, 79);
  // The box is six columns wider than the 90-character line, and the frame adds two more, giving
  // the 98 in the formula below.
  EXPECT_EQ(layout.width, 96);
  EXPECT_EQ(layout.left, -9);  // INT((79 - 98) / 2 + 0.5)
  EXPECT_EQ(layout.right, 88);
  AlertLayout narrow = alert_layout({std::string(89, 'w')}, {"Ok"}, 24, 79);
  EXPECT_EQ(narrow.left, -8);  // INT(-9 + 0.5): the fraction dropped towards zero
}

class AlertTest : public test::ConsoleFixture {
 protected:
  // The result is 0 for Escape, otherwise the 1-based number of the chosen option.
  int alert(std::vector<Item> arguments) { return static_cast<int>(ALERT(arguments).as_int64()); }
  int alert_qrd() {
    return alert({Item(kLine), Item(std::vector<Item>{Item("Quit"), Item("Retry"), Item("Default")})});
  }
  // The console as it was when the first key was read.
  const ScreenBuffer& during() const { return record_->shown_at_key.at(0); }
  const std::string kLine = "Error opening jq.dbf";  // 20 characters
};

TEST_F(AlertTest, DrawsTheBoxLineAndChoicesWithTheFirstHighlighted) {
  device_->play('r');
  EXPECT_EQ(alert_qrd(), 2);
  const ScreenBuffer& s = during();
  EXPECT_EQ(row_text(s, 10, 24, 55), "\xDA" + std::string(30, '\xC4') + "\xBF");
  EXPECT_EQ(row_text(s, 11, 24, 55), "\xB3     " + kLine + "     \xB3");
  EXPECT_EQ(row_text(s, 12, 24, 55), "\xB3" + std::string(30, ' ') + "\xB3");
  EXPECT_EQ(row_text(s, 13, 24, 55), "\xB3   Quit    Retry    Default   \xB3");
  EXPECT_EQ(row_text(s, 14, 24, 55), "\xC0" + std::string(30, '\xC4') + "\xD9");
  EXPECT_EQ(attribute_at(s, 10, 24), 0x4F);  // W+/R
  EXPECT_EQ(attribute_at(s, 13, 27), 0x1F);  // " Quit " in W+/B
  EXPECT_EQ(attribute_at(s, 13, 32), 0x1F);
  EXPECT_EQ(attribute_at(s, 13, 35), 0x4F);  // " Retry " normal
  EXPECT_EQ(record_->shape_sent, 1);         // given back afterwards
  EXPECT_EQ(record_->shapes.front(), 0);     // hidden while shown
}

TEST_F(AlertTest, PutsTheScreenCursorAndBatchesBack) {
  // Each row gets its own letter, so the restored screen can be checked cell by cell.
  for (int r = 0; r < 25; ++r) DISPOUTAT(Item(r), Item(0), Item(std::string(80, static_cast<char>('a' + r % 26))));
  SETCOLOR(Item("GR+/B"));
  SETPOS(Item(3), Item(7));
  SETCURSOR(Item(2));
  // A batch is open. The checks below show it is still open after the dialog, with a count of 1.
  DISPBEGIN();
  std::string before = test::rectangle_text(screen(), 0, 0, 24, 79);
  device_->play(key::kEscape);
  EXPECT_EQ(alert_qrd(), 0);
  EXPECT_EQ(test::rectangle_text(screen(), 0, 0, 24, 79), before);
  EXPECT_EQ(DISPCOUNT().as_int64(), 1);
  EXPECT_EQ(ROW().as_int64(), 3);
  EXPECT_EQ(COL().as_int64(), 7);
  EXPECT_EQ(SETCURSOR().as_int64(), 2);
  EXPECT_EQ(SETCOLOR().as_string(), "GR+/B,N/W,N/N,N/N,N/W");
  // The dialog itself reached the console although a batch was open.
  EXPECT_EQ(row_text(during(), 11, 30, 49), kLine);
  DISPEND();
}

TEST_F(AlertTest, KeysChooseMoveAndWrap) {
  struct Case {
    std::vector<int> keys;
    int result;
  };
  // Left from the first option wraps to Default. Three Tabs bring Quit back, where Space takes it.
  // Two Shift-Tabs go Default, then Retry. 'x' and -1 are ignored before the hot key 'd'. The code
  // 'q' + 256, whose low byte is 'q', still takes Quit.
  const Case cases[] = {
      {{'r'}, 2},
      {{'R'}, 2},
      {{key::kEscape}, 0},
      {{key::kEnter}, 1},
      {{key::kRight, key::kEnter}, 2},
      {{key::kLeft, key::kEnter}, 3},
      {{key::kTab, key::kTab, key::kTab, key::kSpace}, 1},
      {{key::kShiftTab, key::kShiftTab, key::kEnter}, 2},
      {{'x', -1, 'd'}, 3},
      {{'q' + 256}, 1},
  };
  for (const Case& c : cases) {
    for (int k : c.keys) device_->play(k);
    EXPECT_EQ(alert_qrd(), c.result) << c.keys.front();
  }
}

TEST_F(AlertTest, TheHighlightFollowsTheCurrentChoice) {
  device_->play(key::kRight);
  // Enter is offered only once the dialog waits again, so the second snapshot shows the highlight
  // moved to Retry.
  device_->play_when_waiting(key::kEnter);  // read after the redraw
  EXPECT_EQ(alert_qrd(), 2);
  const ScreenBuffer& second = record_->shown_at_key.at(1);
  EXPECT_EQ(attribute_at(second, 13, 27), 0x4F);
  EXPECT_EQ(attribute_at(second, 13, 35), 0x1F);
}

TEST_F(AlertTest, AClickOnAChoiceChoosesIt) {
  // These first two clicks, off the choices row and in the gap between " Quit " (27 to 32) and "
  // Retry " (from 35), choose nothing, so the dialog waits on.
  device_->play_mouse(test::MemoryConsole::Mouse::left_down, 12, 45);  // not the choices row
  device_->play_mouse(test::MemoryConsole::Mouse::left_down, 13, 34);  // between choices
  device_->play_mouse(test::MemoryConsole::Mouse::left_down, 13, 51);  // last cell of " Default "
  EXPECT_EQ(alert_qrd(), 3);
  device_->play_mouse(test::MemoryConsole::Mouse::left_down, 13, 35);
  EXPECT_EQ(alert_qrd(), 2);
  EXPECT_EQ(record_->masks.back(), 255);
}

TEST_F(AlertTest, WithoutOptionsTheChoiceIsOk) {
  device_->play(key::kEnter);
  // The empty string, the blank one and the number all leave no usable option, so the lone choice
  // is Ok.
  EXPECT_EQ(alert({Item("Just a note"), Item(std::vector<Item>{Item(""), Item("   "), Item(5)})}), 1);
  EXPECT_EQ(row_text(during(), 13, 37, 40), " Ok ");
}

TEST_F(AlertTest, ADelayTakesTheCurrentChoiceUntilAKeyMovesIt) {
  std::int64_t start = platform::monotonic_ms();
  // With no key, the 0.2-second limit runs out and gives the current choice, the first.
  EXPECT_EQ(alert({Item("Timed"), Item(), Item(), Item(0.2)}), 1);
  EXPECT_GE(platform::monotonic_ms() - start, 200);
  // Right ends the limit: Left, long after it would have run out, still
  // moves the highlight back before Enter takes it.
  device_->play(key::kRight);
  device_->play(key::kLeft, 400);
  device_->play(key::kEnter, 400);
  std::vector<Item> two{Item("A"), Item("B")};
  EXPECT_EQ(alert({Item("Timed"), Item(two), Item(), Item(0.2)}), 1);
}

TEST_F(AlertTest, MessagesOfOtherTypesAndLists) {
  device_->play(key::kEnter);
  // Each list element is a line as it stands. The number 5 shows on neither row, and the semicolon
  // is not a break.
  alert({Item(std::vector<Item>{Item("first line"), Item(5), Item("second; not split")})});
  EXPECT_EQ(row_text(during(), 10, 31, 48), "    first line    ");
  EXPECT_EQ(row_text(during(), 11, 31, 48), "second; not split ");
  device_->play(key::kEnter);
  // A logical is shown as .T., and 12.5 with two decimals as 12.50.
  alert({Item(true)});
  EXPECT_EQ(row_text(record_->shown_at_key.at(1), 11, 38, 40), ".T.");
  device_->play(key::kEnter);
  alert({Item::from_double(12.5, 2)});
  EXPECT_EQ(row_text(record_->shown_at_key.at(2), 11, 37, 41), "12.50");
}

// A number as the message is STR of it without its leading blanks.
TEST_F(AlertTest, ANumberIsShownAsStrDoesWithoutLeadingBlanks) {
  for (const test::NumberText& n : test::number_texts()) {
    SCOPED_TRACE(n.what);
    record_->shown_at_key.clear();
    device_->play(key::kEnter);
    alert({n.value});
    const std::string shown = row_text(during(), 11, 1, 78);  // the only line, inside the frame
    // This keeps what lies between the two frame bars, then trims the blanks on both sides before
    // comparing with the STR text.
    const std::string inside = shown.substr(shown.find('\xB3') + 1, shown.rfind('\xB3') - shown.find('\xB3') - 1);
    const std::size_t first = inside.find_first_not_of(' ');
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(inside.substr(first, inside.find_last_not_of(' ') - first + 1),
              n.text.substr(n.text.find_first_not_of(' ')));
  }
}

TEST_F(AlertTest, ColoursFromTheArgument) {
  device_->play(key::kEnter);
  alert({Item("Colours"), Item(), Item("N/W")});
  // 0x70 is black on white, the N/W given.
  EXPECT_EQ(attribute_at(during(), 10, 32), 0x70);
  EXPECT_EQ(attribute_at(during(), 13, 38), 0x07);  // " Ok " highlighted W/N
}

TEST_F(AlertTest, SilentWithoutArgumentsOrWithTheNoAlertSwitch) {
  // Without arguments nothing is drawn, and the result is NIL.
  EXPECT_TRUE(ALERT({}).is_nil());
  set_argument_vector({"prog", "//NOALERT"});
  // The switch is read from the argument vector set just before, so it must be re-read after that
  // vector changes.
  reset_alert_switch();
  device_->play(key::kEnter);
  EXPECT_TRUE(ALERT(args("Hidden")).is_nil());
  EXPECT_TRUE(record_->shown_at_key.empty());
  // This turns the suppression off again, so the next ALERT draws and takes Enter.
  __NONOALERT();
  EXPECT_EQ(ALERT(args("Shown")).as_int64(), 1);
  // The plain argument vector is restored so later tests do not inherit //NOALERT.
  set_argument_vector({"prog"});
}

TEST_F(AlertTest, WithoutAKeyboardTheFirstChoiceIsTakenAtOnce) {
  device_->set_keyboard_present(false);
  EXPECT_EQ(alert_qrd(), 1);
  // No wait happened at all: the first option was taken without reading a key.
  EXPECT_EQ(record_->waits, 0);
}

}  // namespace
}  // namespace jq
