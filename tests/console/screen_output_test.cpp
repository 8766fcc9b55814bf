// Screen output on the memory console: clearing and scrolling, the cursor,
// writing at the cursor and at a position, console writing, frames, saved
// regions and batches.
#include <gtest/gtest.h>

#include <string>

#include "console/colour.hpp"
#include "console/console_state.hpp"
#include "console/screen.hpp"
#include "console_fixture.hpp"
#include "support/number_texts.hpp"

namespace jq {
namespace {

using test::attribute_at;
using test::rectangle_text;
using test::row_text;

// The helpers write the screen straight through the device and read the cursor back through ROW
// and COL.
class ScreenOutputTest : public test::ConsoleFixture {
 protected:
  // Every cell a letter by row and column, in one attribute.
  void fill_pattern(std::uint8_t attribute = 0x1E) {
    for (int r = 0; r < 25; ++r) {
      std::string line;
      // Cell (r, c) holds 'A' + (r + c) % 26, so expected text follows from the position: (19, 70)
      // gives 89 % 26 = 11, 'L'.
      for (int c = 0; c < 80; ++c) line += static_cast<char>('A' + (r + c) % 26);
      console_device().put_text(r, 0, attribute, line);
    }
  }
  int row() { return static_cast<int>(ROW().as_int64()); }
  int col() { return static_cast<int>(COL().as_int64()); }
};

TEST_F(ScreenOutputTest, ScrollWithoutArgumentsBlanksTheScreenAndKeepsTheCursor) {
  fill_pattern();
  SETPOS(Item(7), Item(9));
  // An empty colour string gives attribute 0x07, which the blanked cells then carry.
  SETCOLOR(Item(""));
  SCROLL();
  for (int r = 0; r < 25; ++r) {
    EXPECT_EQ(row_text(shown(), r), std::string(80, ' ')) << r;
    for (int c = 0; c < 80; ++c) ASSERT_EQ(attribute_at(shown(), r, c), 0x07);
  }
  EXPECT_EQ(row(), 7);
  EXPECT_EQ(col(), 9);
}

// A positive count moves the content up or left and a negative one down or right; a count as large
// as the rectangle's height or width blanks all of it, as does 0, 0.
TEST_F(ScreenOutputTest, ScrollMovesTheRectangleUpDownLeftAndRight) {
  struct Case {
    int rows, cols;
    const char* expected;  // rows 1..3 of columns 1..4 afterwards
  };
  // The pattern at (r, c) is 'A' + r + c: row 1 "CDEF", row 2 "DEFG", row 3 "EFGH".
  const Case cases[] = {
      {0, 0, "    \n    \n    \n"}, {1, 0, "DEFG\nEFGH\n    \n"},  {-1, 0, "    \nCDEF\nDEFG\n"},
      {0, 1, "DEF \nEFG \nFGH \n"}, {0, -2, "  CD\n  DE\n  EF\n"}, {1, 1, "EFG \nFGH \n    \n"},
      {3, 0, "    \n    \n    \n"}, {0, 4, "    \n    \n    \n"},
  };
  for (const Case& c : cases) {
    fill_pattern();
    SCROLL(Item(1), Item(1), Item(3), Item(4), Item(c.rows), Item(c.cols));
    EXPECT_EQ(rectangle_text(shown(), 1, 1, 3, 4), c.expected) << c.rows << "," << c.cols;
    EXPECT_EQ(row_text(shown(), 0, 0, 5), "ABCDEF");  // outside untouched
    EXPECT_EQ(row_text(shown(), 4, 0, 5), "EFGHIJ");
    EXPECT_EQ(row_text(shown(), 2, 5, 6), "HI");
  }
}

TEST_F(ScreenOutputTest, ScrollNormalisesItsRectangle) {
  fill_pattern();
  // Bottom and right beyond the screen are cut to row 24 and column 79; row 19, above the
  // rectangle, keeps 'L' and 'M'.
  SCROLL(Item(20), Item(70), Item(99), Item(99));  // cut to the screen
  EXPECT_EQ(row_text(shown(), 24, 70, 79), std::string(10, ' '));
  EXPECT_EQ(row_text(shown(), 19, 70, 71), "LM");
  fill_pattern();
  SCROLL(Item(5), Item(5), Item(4), Item(10));  // bottom above top: nothing
  SCROLL(Item(5), Item(5), Item(10), Item(4));
  SCROLL(Item(-3), Item(-3), Item(0), Item(1));  // top and left brought to 0
  EXPECT_EQ(row_text(shown(), 0, 0, 2), "  C");
  // Row 5 still holding 'K' and 'L' shows that the two reversed rectangles blanked nothing.
  EXPECT_EQ(row_text(shown(), 5, 5, 6), "KL");
}

TEST_F(ScreenOutputTest, ScrollUsesTheCurrentColour) {
  SETCOLOR(Item("W+/R"));
  SCROLL(Item(2), Item(2), Item(2), Item(3));
  // W+/R is 0x4F, red background 4 times 16 plus bright white 15; column 4, outside the rectangle,
  // keeps the initial 0x07.
  EXPECT_EQ(attribute_at(shown(), 2, 2), 0x4F);
  EXPECT_EQ(attribute_at(shown(), 2, 4), 0x07);
}

TEST_F(ScreenOutputTest, SetPosWrapsNegativeColumnsAndStopsPastTheEdges) {
  struct Case {
    Item row, col;
    int want_row, want_col;
    bool cursor_shown;
  };
  // Column -1 is the last column of the row above, and -161 = -2 * 80 - 1 goes three rows up, from
  // 5 to 2; row 0 cannot go higher and keeps column 79. Past the bottom or right the cursor stops
  // one beyond the last row or column, 25 or 80, and is hidden.
  const Case cases[] = {
      {Item(3), Item(4), 3, 4, true},     {Item(0), Item(-1), 0, 79, true},   {Item(5), Item(-1), 4, 79, true},
      {Item(5), Item(-161), 2, 79, true}, {Item(-4), Item(2), 0, 2, true},    {Item(29), Item(0), 25, 0, false},
      {Item(3), Item(200), 3, 80, false}, {Item(24), Item(79), 24, 79, true},
  };
  for (const Case& c : cases) {
    SETPOS(c.row, c.col);
    EXPECT_EQ(row(), c.want_row);
    EXPECT_EQ(col(), c.want_col);
    EXPECT_EQ(record_->shape_sent != 0, c.cursor_shown) << c.want_row << "," << c.want_col;
    if (c.cursor_shown) {
      EXPECT_EQ(record_->position_sent, (CursorPosition{c.want_row, c.want_col}));
    }
  }
  SETPOS(Item("3"), Item(4));  // ignored unless both are numbers
  EXPECT_EQ(row(), 24);
}

TEST_F(ScreenOutputTest, AnOffScreenCursorComesBackWithItsShape) {
  SETCURSOR(Item(2));
  SETPOS(Item(MAXROW().as_int64() + 5), Item(0));
  EXPECT_EQ(row(), 25);
  EXPECT_EQ(record_->shape_sent, 0);
  EXPECT_EQ(SETCURSOR(Item(3)).as_int64(), 2);  // the shape is kept, not shown
  EXPECT_EQ(record_->shape_sent, 0);
  SETPOS(Item(0), Item(0));
  // Coming back onto the screen sends the stored shape 3 together with the position.
  EXPECT_EQ(record_->shape_sent, 3);
  EXPECT_EQ(record_->position_sent, (CursorPosition{0, 0}));
}

TEST_F(ScreenOutputTest, SetCursorReturnsThePreviousShapeAndIgnoresOthers) {
  // The initial shape is 1; 7 and -1 are refused and leave it, while 0 and 4 are taken.
  EXPECT_EQ(SETCURSOR().as_int64(), 1);
  EXPECT_EQ(SETCURSOR(Item(7)).as_int64(), 1);
  EXPECT_EQ(SETCURSOR(Item(-1)).as_int64(), 1);
  EXPECT_EQ(SETCURSOR(Item(0)).as_int64(), 1);
  EXPECT_EQ(record_->shape_sent, 0);
  EXPECT_EQ(SETCURSOR(Item(4)).as_int64(), 0);
  EXPECT_EQ(record_->shape_sent, 4);
  EXPECT_EQ(SET(args(Set::cursor)).as_int64(), 4);
}

TEST_F(ScreenOutputTest, DevOutCutsAtTheEdgeAndMovesByTheWholeLength) {
  SETCOLOR(Item("GR+/B"));
  DEVPOS(Item(3), Item(75));
  DEVOUT(Item("abcdefghij"));
  EXPECT_EQ(row_text(shown(), 3, 75, 79), "abcde");
  EXPECT_EQ(row_text(shown(), 4, 0, 4), "     ");
  // GR+/B is 0x1E: blue background 1, bright yellow 14.
  EXPECT_EQ(attribute_at(shown(), 3, 75), 0x1E);
  EXPECT_EQ(col(), 85);
  EXPECT_EQ(record_->shape_sent, 0);  // past the edge: hidden
  DEVOUT(Item("x"));                  // off the screen: dropped
  EXPECT_EQ(col(), 85);
}

TEST_F(ScreenOutputTest, DevOutConvertsValuesAndTakesAColourForOneOutput) {
  SETPOS(Item(1), Item(0));
  DEVOUT(Item(true));
  DEVOUT(Item(false));
  DEVOUT(Item());
  DEVOUT(Item("!"), Item("W+/R"));
  DEVOUT(Item(""));
  // DEVOUT shows true and false as T and F and NIL as NIL; the empty string adds nothing, so the
  // column ends at 6.
  EXPECT_EQ(row_text(shown(), 1, 0, 5), "TFNIL!");
  EXPECT_EQ(attribute_at(shown(), 1, 5), 0x4F);
  EXPECT_EQ(attribute_at(shown(), 1, 4), 0x07);
  EXPECT_EQ(col(), 6);
  // The colour given with "!" lasts for that output only: the attribute and the colour string are
  // the defaults again.
  EXPECT_EQ(current_attribute(), 0x07);
  EXPECT_EQ(SETCOLOR().as_string(), "W/N,N/W,N/N,N/N,N/W");
}

TEST_F(ScreenOutputTest, DevOutShowsNumbersInTheirWidth) {
  SETPOS(Item(2), Item(0));
  DEVOUT(Item(42));
  EXPECT_EQ(row_text(shown(), 2, 0, 9), "        42");
}

// QQOUT, QOUT, DEVOUT and DISPOUTAT show a number as STR does: its width
// counts the part before the point only.
TEST_F(ScreenOutputTest, EveryOutputShowsNumbersAsStrDoes) {
  for (const test::NumberText& n : test::number_texts()) {
    SCOPED_TRACE(n.what);
    const int length = static_cast<int>(n.text.size());
    // Blanks to the end of the 80-column row, so the whole row is compared and nothing else may
    // appear on it.
    const std::string rest(static_cast<std::size_t>(80 - length), ' ');
    // Each number starts on a blank screen, so rows left by the previous number cannot match by
    // chance.
    SCROLL();
    SETPOS(Item(0), Item(0));
    QQOUT(std::span<const Item>(&n.value, 1));
    EXPECT_EQ(row_text(shown(), 0), n.text + rest) << "QQOUT";
    EXPECT_EQ(col(), length) << "QQOUT";
    QOUT(std::span<const Item>(&n.value, 1));
    EXPECT_EQ(row_text(shown(), 1), n.text + rest) << "QOUT";
    SETPOS(Item(2), Item(0));
    DEVOUT(n.value);
    EXPECT_EQ(row_text(shown(), 2), n.text + rest) << "DEVOUT";
    DISPOUTAT(Item(3), Item(0), n.value);
    EXPECT_EQ(row_text(shown(), 3), n.text + rest) << "DISPOUTAT";
    EXPECT_EQ(col(), length) << "DISPOUTAT";
  }
}

TEST_F(ScreenOutputTest, DispOutAtWritesOnlyOnTheScreen) {
  DISPOUTAT(Item(5), Item(78), Item("xyz"), Item("B/W"));
  // B/W is 0x71: white background 7, blue 1; the text is cut at column 79 while the column moves
  // on to 78 + 3 = 81.
  EXPECT_EQ(row_text(shown(), 5, 78, 79), "xy");
  EXPECT_EQ(attribute_at(shown(), 5, 78), 0x71);
  EXPECT_EQ(row(), 5);
  EXPECT_EQ(col(), 81);
  SETPOS(Item(0), Item(0));
  DISPOUTAT(Item(25), Item(0), Item("lost"));
  DISPOUTAT(Item(0), Item(-1), Item("lost"));
  // A row past the bottom or a negative column drops the text and leaves the cursor where it was.
  EXPECT_EQ(row_text(shown(), 24, 0, 3), "    ");
  EXPECT_EQ(row(), 0);
  EXPECT_EQ(col(), 0);
}

TEST_F(ScreenOutputTest, ConsoleWritingFollowsControlBytesAndWraps) {
  SETPOS(Item(2), Item(77));
  QQOUT(args("abcde\x07"));
  EXPECT_EQ(row_text(shown(), 2, 77, 79), "abc");
  EXPECT_EQ(row_text(shown(), 3, 0, 1), "de");
  EXPECT_EQ(row(), 3);
  // The bell byte shows nothing and takes no column: after "de" the cursor is at column 2.
  EXPECT_EQ(col(), 2);
  QQOUT(args("\bX\rY\nZ"));
  // Backspace returns to column 1, where X replaces 'e'; CR goes to column 0, where Y replaces
  // 'd'.
  EXPECT_EQ(row_text(shown(), 3, 0, 1), "YX");
  // Z lands in column 0 though Y left the cursor at column 1, so a line feed alone also returns to
  // the start of the next row.
  EXPECT_EQ(row_text(shown(), 4, 0, 0), "Z");
  SETPOS(Item(6), Item(0));
  QQOUT(args("\b!"));  // column 0: to the last column of the row above
  EXPECT_EQ(row_text(shown(), 5, 79, 79), "!");
}

TEST_F(ScreenOutputTest, QOutStartsALineAndSeparatesValuesByBlanks) {
  SETPOS(Item(0), Item(5));
  QOUT(args("Error at", 12, true, Item()));
  // "Error at" is 8 columns, then a blank, 12 in ten columns, a blank, .T., a blank and NIL: 8 + 1
  // + 10 + 1 + 3 + 1 + 3 = 27, the final column.
  EXPECT_EQ(row_text(shown(), 1, 0, 28), "Error at         12 .T. NIL  ");
  EXPECT_EQ(row(), 1);
  EXPECT_EQ(col(), 27);
}

TEST_F(ScreenOutputTest, ConsoleWritingScrollsFromTheLastRow) {
  fill_pattern(0x07);
  SETPOS(Item(24), Item(3));
  QQOUT(args("ab\r\ncd"));
  // The line feed on row 24 scrolls the whole screen up one row; the old row 24 began 'Y' 'Z' 'A'
  // and had "ab" written at columns 3 and 4.
  EXPECT_EQ(row_text(shown(), 23, 0, 4), "YZAab");  // the old row 24, moved up
  EXPECT_EQ(row_text(shown(), 24, 0, 3), "cd  ");
  EXPECT_EQ(row_text(shown(), 0, 0, 2), "BCD");  // old row 1 is now row 0
  EXPECT_EQ(row(), 24);
  EXPECT_EQ(col(), 2);
  SETPOS(Item(MAXROW().as_int64() + 3), Item(0));  // below: works on the last row
  QQOUT(args("q"));
  // 'q' replaces 'c' at column 0 of row 24, without a scroll.
  EXPECT_EQ(row_text(shown(), 24, 0, 2), "qd ");
}

TEST_F(ScreenOutputTest, ConsoleWritingHonoursTheConsoleSetting) {
  SET(args(Set::console, false));
  SETPOS(Item(0), Item(0));
  QQOUT(args("hidden"));
  EXPECT_EQ(row_text(shown(), 0, 0, 5), "      ");
  EXPECT_EQ(col(), 0);
}

TEST_F(ScreenOutputTest, TheJobWindowFrameAndCursor) {
  SCROLL(Item(15), Item(30), Item(19), Item(72));
  DISPBOX(Item(15), Item(30), Item(19), Item(72), Item(2));
  // Frame 2 draws these corner and edge bytes; 41 edge cells lie between the corners at columns 30
  // and 72, and the inside stays blank from the SCROLL.
  EXPECT_EQ(row_text(shown(), 15, 30, 72), "\xC9" + std::string(41, '\xCD') + "\xBB");
  for (int r = 16; r <= 18; ++r) {
    EXPECT_EQ(row_text(shown(), r, 30, 72), "\xBA" + std::string(41, ' ') + "\xBA") << r;
  }
  EXPECT_EQ(row_text(shown(), 19, 30, 72), "\xC8" + std::string(41, '\xCD') + "\xBC");
  EXPECT_EQ(row(), 16);
  EXPECT_EQ(col(), 31);
}

TEST_F(ScreenOutputTest, FrameStringsAndTheSingleFrame) {
  fill_pattern(0x07);
  DISPBOX(Item(0), Item(0), Item(2), Item(3), Item("*"));
  EXPECT_EQ(rectangle_text(shown(), 0, 0, 2, 3), "****\n*CD*\n****\n");  // no fill
  DISPBOX(Item(4), Item(0), Item(6), Item(3), Item("123456789"));
  // A nine-character string gives top-left, top, top-right, right, bottom-right, bottom,
  // bottom-left, left and fill in that order: row 4 reads 1223, row 5 8994, row 6 7665.
  EXPECT_EQ(rectangle_text(shown(), 4, 0, 6, 3), "1223\n8994\n7665\n");
  DISPBOX(Item(8), Item(0), Item(10), Item(3), Item(""));
  EXPECT_EQ(rectangle_text(shown(), 8, 0, 10, 3), "    \n    \n    \n");
  DISPBOX(Item(12), Item(0), Item(14), Item(3), Item(7), Item("W+/R"));
  // Frame 7 draws the single-line bytes without filling, so the pattern's O and P remain inside.
  EXPECT_EQ(rectangle_text(shown(), 12, 0, 14, 3), "\xDA\xC4\xC4\xBF\n\xB3OP\xB3\n\xC0\xC4\xC4\xD9\n");
  // The colour applies to the frame only: the inside keeps 0x07 and the current attribute is
  // unchanged.
  EXPECT_EQ(attribute_at(shown(), 12, 0), 0x4F);
  EXPECT_EQ(attribute_at(shown(), 13, 1), 0x07);
  EXPECT_EQ(current_attribute(), 0x07);
}

TEST_F(ScreenOutputTest, FramesAreClippedToTheScreen) {
  fill_pattern(0x07);
  DISPBOX(Item(-1), Item(77), Item(1), Item(82), Item("123456789"));  // runs off top and right
  // Row -1 is off the screen, so row 0 is a middle row: the left edge '8' at column 77, fill '9'
  // after it, the right edge at 82 never drawn; column 76 keeps 'Y'.
  EXPECT_EQ(row_text(shown(), 0, 76, 79), "Y899");
  EXPECT_EQ(row_text(shown(), 1, 76, 79), "Z766");
  EXPECT_EQ(row(), 0);
  // The cursor goes one inside the top-left corner, (-1 + 1, 77 + 1), even when that corner is off
  // the screen.
  EXPECT_EQ(col(), 78);
  DISPBOX(Item(23), Item(70), Item(-1), Item(-1), Item("123456789"));  // negative: past the edge
  // Negative bottom and right put those edges past the screen, so row 24 is a middle row of 8 and
  // 9 with no bottom or right edge.
  EXPECT_EQ(row_text(shown(), 23, 70, 79), "1222222222");
  EXPECT_EQ(row_text(shown(), 24, 70, 79), "8999999999");
}

TEST_F(ScreenOutputTest, OneRowAndOneColumnBoxesAreLines) {
  fill_pattern(0x07);
  DISPBOX(Item(3), Item(2), Item(3), Item(5), Item("123456789"));
  // A one-row box is a line of the top character '2' from column 2 to 5; a one-column box likewise
  // uses the right character '4'.
  EXPECT_EQ(row_text(shown(), 3, 1, 6), "E2222J");
  DISPBOX(Item(5), Item(10), Item(7), Item(10), Item("123456789"));
  EXPECT_EQ(rectangle_text(shown(), 5, 9, 7, 11), "O4Q\nP4R\nQ4S\n");
  DISPBOX(Item(-2), Item(20), Item(0), Item(22), Item("123456789"));  // clipped to one row
  EXPECT_EQ(row_text(shown(), 0, 19, 23), "T222X");
  fill_pattern(0x07);
  SETPOS(Item(9), Item(9));
  DISPBOX(Item(5), Item(5), Item(4), Item(8), Item("123456789"));  // bottom above top: nothing
  DISPBOX(Item(5), Item(5), Item(8), Item(4), Item("123456789"));
  DISPBOX(Item(5), Item(5), Item(8), Item("8"), Item("123456789"));
  // Row 5 keeps K to N and the cursor stays at row 9: none of the three boxes drew anything.
  EXPECT_EQ(row_text(shown(), 5, 5, 8), "KLMN");
  EXPECT_EQ(row(), 9);
}

TEST_F(ScreenOutputTest, SaveAndRestoreARegionExactly) {
  fill_pattern(0x1E);
  SETCOLOR(Item("W+/R"));
  DISPOUTAT(Item(17), Item(40), Item("changed"));
  Item saved = SAVESCREEN(Item(15), Item(30), Item(20), Item(72));
  // Rows 15 to 20 by columns 30 to 72 are 6 * 43 = 258 cells of two bytes each.
  ASSERT_EQ(saved.as_string().size(), 516u);
  EXPECT_EQ(SAVESCREEN(Item(20), Item(72), Item(15), Item(30)).as_string(), saved.as_string());
  // Each cell is its character then its attribute; (15, 30) holds 'A' + 45 % 26, 'T'.
  EXPECT_EQ(saved.as_string().substr(0, 4), std::string("T\x1E"
                                                        "U\x1E"));
  std::string before = rectangle_text(shown(), 15, 30, 20, 72);
  SCROLL(Item(15), Item(30), Item(20), Item(72));
  RESTSCREEN(Item(15), Item(30), Item(20), Item(72), saved);
  EXPECT_EQ(rectangle_text(shown(), 15, 30, 20, 72), before);
  // Each restored cell has its own attribute again: 0x4F where DISPOUTAT wrote, 0x1E beside it.
  EXPECT_EQ(attribute_at(shown(), 17, 40), 0x4F);
  EXPECT_EQ(attribute_at(shown(), 17, 39), 0x1E);
  EXPECT_EQ(SAVESCREEN().as_string().size(), 25u * 80u * 2u);
}

TEST_F(ScreenOutputTest, RestScreenWithAShortBufferRestoresTheCellsItHolds) {
  fill_pattern(0x07);
  RESTSCREEN(Item(0), Item(0), Item(1), Item(3), Item(std::string("ab") + "cd" + "e"));
  // Five bytes fill two whole cells, character then attribute; the odd fifth byte leaves cell 2
  // with its 'C'.
  EXPECT_EQ(row_text(shown(), 0, 0, 3), "acCD");
  EXPECT_EQ(attribute_at(shown(), 0, 0), 'b');
  RESTSCREEN(Item(0), Item(0), Item(1), Item(3), Item(5));  // not a string: nothing
  EXPECT_EQ(row_text(shown(), 0, 0, 3), "acCD");
}

TEST_F(ScreenOutputTest, ABatchReachesTheConsoleAtItsLastEnd) {
  int presents = record_->presents;
  DISPBEGIN();
  DISPBEGIN();
  EXPECT_EQ(DISPCOUNT().as_int64(), 2);
  DISPOUTAT(Item(0), Item(0), Item("hello"));
  DISPBOX(Item(2), Item(2), Item(5), Item(9), Item(2));
  // During a batch drawing goes into the buffer that screen() shows, while shown() keeps the old
  // content.
  EXPECT_EQ(row_text(screen(), 0, 0, 4), "hello");
  EXPECT_EQ(row_text(shown(), 0, 0, 4), "     ");
  DISPEND();
  EXPECT_EQ(row_text(shown(), 0, 0, 4), "     ");
  EXPECT_EQ(record_->presents, presents);
  DISPEND();
  DISPEND();  // not below 0
  EXPECT_EQ(DISPCOUNT().as_int64(), 0);
  EXPECT_EQ(row_text(shown(), 0, 0, 4), "hello");
  EXPECT_EQ(record_->presents, presents + 1);
}

TEST_F(ScreenOutputTest, HidingTheCursorIsNotHeldBackByABatch) {
  DISPBEGIN();
  SETCURSOR(Item(0));
  EXPECT_EQ(record_->shape_sent, 0);
  SETCURSOR(Item(2));
  // Showing the cursor with shape 2 is held until the batch ends.
  EXPECT_EQ(record_->shape_sent, 0);
  DISPEND();
  EXPECT_EQ(record_->shape_sent, 2);
}

TEST_F(ScreenOutputTest, EachDrawingOperationIsOneFlush) {
  int presents = record_->presents;
  DISPBOX(Item(2), Item(2), Item(10), Item(40), Item(2));
  EXPECT_EQ(record_->presents, presents + 1);
  SCROLL();
  EXPECT_EQ(record_->presents, presents + 2);
  SETPOS(Item(24), Item(0));
  presents = record_->presents;
  QQOUT(args("one\r\ntwo\r\nthree"));
  EXPECT_EQ(record_->presents, presents + 1);
}

TEST(NoScreenTest, EverythingWorksWithoutATerminal) {
  // Without the fixture, the settings are created before the console is started, and the console
  // is stopped at the end.
  create_settings();
  // A console of 0 by 0 cells, for which MAXROW and MAXCOL report -1.
  auto device = std::make_unique<test::MemoryConsole>(0, 0);
  start_console(std::move(device));
  EXPECT_EQ(MAXROW().as_int64(), -1);
  EXPECT_EQ(MAXCOL().as_int64(), -1);
  SCROLL();
  SETPOS(Item(3), Item(-4));
  DEVOUT(Item("text"));
  QOUT(args("line one", 1));
  QOUT(args("line two"));
  DISPBOX(Item(0), Item(0), Item(5), Item(5), Item(2));
  DISPOUTAT(Item(0), Item(0), Item("x"));
  EXPECT_EQ(SAVESCREEN().as_string(), "");
  RESTSCREEN(Item(0), Item(0), Item(1), Item(1), Item("abcd"));
  stop_console();
}

}  // namespace
}  // namespace jq
