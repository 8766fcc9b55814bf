// What a flush sends to the terminal: cells translated into the terminal's
// character set with explicit colours, cursor moves and SGR only where
// needed.
#include <gtest/gtest.h>

#include <string>

#include "console/posix/charset.hpp"
#include "console/posix/terminal_writer.hpp"
#include "console/screen.hpp"

namespace jq {
namespace {

class TerminalWriterTest : public ::testing::Test {
 protected:
  TerminalWriterTest() : charset_(make_terminal_charset(kConsoleCodePage, "UTF-8")), screen_(25, 80) {}

  void put(int row, int col, std::string_view text, std::uint8_t attribute) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      screen_.at(row, col + static_cast<int>(i)) = ScreenCell{static_cast<std::uint8_t>(text[i]), attribute};
    }
  }
  std::string draw(TerminalWriter& writer, DirtyRectangle area) {
    std::string out;
    writer.draw(screen_, area, out);
    return out;
  }

  TerminalCharset charset_;
  ScreenBuffer screen_;
};

TEST_F(TerminalWriterTest, AttributesBecomeTheSixteenAnsiColours) {
  struct Case {
    std::uint8_t attribute;
    const char* sgr;
  };
  const Case cases[] = {
      {0x07, "\x1b[37;40m"}, {0x70, "\x1b[30;47m"}, {0x4F, "\x1b[97;41m"},  {0x1E, "\x1b[93;44m"},
      {0x0C, "\x1b[91;40m"}, {0x01, "\x1b[34;40m"}, {0x97, "\x1b[37;104m"}, {0x53, "\x1b[36;45m"},
      {0x00, "\x1b[30;40m"}, {0x08, "\x1b[90;40m"}, {0xFF, "\x1b[97;107m"},
  };
  for (const Case& c : cases) EXPECT_EQ(sgr_for(c.attribute), c.sgr) << int(c.attribute);
}

TEST_F(TerminalWriterTest, BoxDrawingBytesShowAsUnicodeFrames) {
  EXPECT_EQ(charset_.glyphs[0xC9], "\u2554");
  EXPECT_EQ(charset_.glyphs[0xCD], "\u2550");
  EXPECT_EQ(charset_.glyphs[0xBB], "\u2557");
  EXPECT_EQ(charset_.glyphs[0xBA], "\u2551");
  EXPECT_EQ(charset_.glyphs[0xBC], "\u255D");
  EXPECT_EQ(charset_.glyphs[0xC8], "\u255A");
  EXPECT_EQ(charset_.glyphs[0xDA], "\u250C");
  EXPECT_EQ(charset_.glyphs[0xC4], "\u2500");
  EXPECT_EQ(charset_.glyphs[0xBF], "\u2510");
  EXPECT_EQ(charset_.glyphs[0xB3], "\u2502");
  EXPECT_EQ(charset_.glyphs[0xD9], "\u2518");
  EXPECT_EQ(charset_.glyphs[0xC0], "\u2514");
  EXPECT_EQ(charset_.glyphs[0xA5], "\u0105");  // a ogonek in code page 852
  EXPECT_EQ(charset_.glyphs['A'], "A");
  EXPECT_EQ(charset_.glyphs[0x00], " ");
  EXPECT_EQ(charset_.glyphs[0x07], "\u2022");  // never a control byte to the terminal
  EXPECT_EQ(charset_.glyphs[0x1B], "\u2190");
}

TEST_F(TerminalWriterTest, ALatin2TerminalGetsItsOwnBytes) {
  TerminalCharset latin2 = make_terminal_charset(kConsoleCodePage, "ISO-8859-2");
  EXPECT_EQ(latin2.glyphs[0xA5], "\xb1");
  EXPECT_EQ(latin2.glyphs[0xC9], "?");  // no frames there
}

TEST_F(TerminalWriterTest, TheFirstDrawSetsEveryColourExplicitly) {
  TerminalWriter writer(25, 80, &charset_.glyphs);
  put(3, 5, "ab", 0x4F);
  EXPECT_EQ(draw(writer, {3, 5, 3, 6}), "\x1b[4;6H\x1b[0;97;41mab");
}

TEST_F(TerminalWriterTest, OnlyChangedCellsAreSent) {
  TerminalWriter writer(25, 80, &charset_.glyphs);
  put(0, 0, "hello world", 0x07);
  draw(writer, {0, 0, 24, 79});
  put(0, 6, "W", 0x07);
  EXPECT_EQ(draw(writer, {0, 0, 24, 79}), std::string("\x1b[1;7H") + "W");
  EXPECT_EQ(draw(writer, {0, 0, 24, 79}), "");
}

TEST_F(TerminalWriterTest, ShortGapsAreRewrittenLongOnesSkipped) {
  TerminalWriter writer(25, 80, &charset_.glyphs);
  put(2, 0, std::string(40, '.'), 0x07);
  draw(writer, {2, 0, 2, 39});
  put(2, 0, "x", 0x07);
  put(2, 2, "y", 0x07);                                      // gap of one unchanged cell: rewritten
  put(2, 30, "z", 0x07);                                     // gap of 27: a forward move
  EXPECT_EQ(draw(writer, {2, 0, 2, 39}), "\rx.y\x1b[27Cz");  // still on row 2
}

TEST_F(TerminalWriterTest, OnlyTheChangedHalfOfTheColourIsSent) {
  TerminalWriter writer(25, 80, &charset_.glyphs);
  put(1, 0, "a", 0x07);
  put(1, 1, "b", 0x0F);
  put(1, 2, "c", 0x1F);
  EXPECT_EQ(draw(writer, {1, 0, 1, 2}), "\x1b[2H\x1b[0;37;40ma\x1b[97mb\x1b[44mc");
}

TEST_F(TerminalWriterTest, WholeRowsFollowEachOtherWithCrLf) {
  TerminalWriter writer(3, 4, &charset_.glyphs);
  ScreenBuffer small(3, 4);
  std::string out;
  writer.draw(small, {0, 0, 2, 3}, out);
  EXPECT_EQ(out, "\x1b[H\x1b[0;37;40m    \r\n    \r\n    ");
}

TEST_F(TerminalWriterTest, CursorShapesAndTheLinuxConsole) {
  TerminalWriter xterm(25, 80, &charset_.glyphs);
  std::string out;
  xterm.cursor_shape(0, out);
  xterm.cursor_shape(1, out);
  xterm.cursor_shape(2, out);
  EXPECT_EQ(out, "\x1b[?25l\x1b[3 q\x1b[?25h\x1b[1 q\x1b[?25h");
  TerminalWriter linux_console(25, 80, &charset_.glyphs, TerminalTraits{false});
  out.clear();
  linux_console.cursor_shape(1, out);
  linux_console.finish(out);
  EXPECT_EQ(out, "\x1b[?25h\x1b[0m\x1b[?25h");
}

TEST_F(TerminalWriterTest, ForgetSendsEverythingAgain) {
  TerminalWriter writer(25, 80, &charset_.glyphs);
  put(0, 0, "ab", 0x07);
  draw(writer, {0, 0, 0, 1});
  writer.forget();
  EXPECT_EQ(draw(writer, {0, 0, 0, 1}), "\x1b[H\x1b[0;37;40mab");
}

}  // namespace
}  // namespace jq
