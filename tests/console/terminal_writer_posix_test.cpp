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

// The VT100 set as xterm's entry gives it, and one like screen's: shifted
// in and out, enabled once first.
LineDrawingSet vt100_set() {
  return *line_drawing_from(TerminfoStrings{"\x1b(0", "\x1b(B", "jjkkllmmnnqqttuuvvwwxx", ""});
}
LineDrawingSet shifting_set() {
  return *line_drawing_from(TerminfoStrings{"\x0e", "\x0f", "jjkkllmmnnqqttuuvvwwxx", "\x1b(B\x1b)0"});
}

TEST_F(TerminalWriterTest, FramesGoOutInTheLineDrawingSetWhereTheEncodingHasNone) {
  struct Case {
    const char* codeset;
    const char* a_ogonek;  // 0xA5: a character the set has nothing to do with
    const char* shade;     // 0xB0: neither a line nor in ISO-8859-2
  };
  const Case cases[] = {
      {"ISO-8859-2", "\xb1", "?"},
      {"ANSI_X3.4-1968", "\u0105", "\u2591"},  // text as UTF-8, as an ASCII locale always had it
  };
  for (const Case& c : cases) {
    const TerminalCharset charset = make_terminal_charset(kConsoleCodePage, c.codeset, vt100_set());
    // The double frame as single lines, then the single frame and the
    // joints.
    const std::pair<std::uint8_t, char> pieces[] = {
        {0xC9, 'l'}, {0xCD, 'q'}, {0xBB, 'k'}, {0xBA, 'x'}, {0xBC, 'j'}, {0xC8, 'm'}, {0xDA, 'l'}, {0xC4, 'q'},
        {0xBF, 'k'}, {0xB3, 'x'}, {0xD9, 'j'}, {0xC0, 'm'}, {0xC3, 't'}, {0xB4, 'u'}, {0xC2, 'w'}, {0xC1, 'v'},
        {0xC5, 'n'}, {0xCC, 't'}, {0xB9, 'u'}, {0xCB, 'w'}, {0xCA, 'v'}, {0xCE, 'n'}};
    for (auto [byte, piece] : pieces) {
      EXPECT_EQ(charset.glyphs[byte], std::string(1, piece)) << c.codeset << " " << int(byte);
      EXPECT_TRUE(charset.glyphs.in_line_drawing(byte)) << c.codeset << " " << int(byte);
    }
    EXPECT_EQ(charset.glyphs[0xA5], c.a_ogonek) << c.codeset;
    EXPECT_EQ(charset.glyphs[0xB0], c.shade) << c.codeset;
    EXPECT_EQ(charset.glyphs['q'], "q") << c.codeset;
    EXPECT_FALSE(charset.glyphs.in_line_drawing(0xB0) || charset.glyphs.in_line_drawing('q')) << c.codeset;
    EXPECT_EQ(charset.glyphs.enter_line_drawing, "\x1b(0");
    EXPECT_EQ(charset.glyphs.exit_line_drawing, "\x1b(B");
  }
}

TEST_F(TerminalWriterTest, EncodingsWithFramesKeepTheirOwnCharacters) {
  // UTF-8 and a DOS code page draw frames themselves: the set is not used
  // and nothing is sent for it.
  const TerminalCharset utf8 = make_terminal_charset(kConsoleCodePage, "UTF-8", vt100_set());
  const TerminalCharset cp852 = make_terminal_charset(kConsoleCodePage, "CP852", vt100_set());
  for (int byte = 0; byte < 256; ++byte) {
    EXPECT_EQ(utf8.glyphs[byte], charset_.glyphs[byte]) << byte;
    EXPECT_FALSE(utf8.glyphs.in_line_drawing(byte) || cp852.glyphs.in_line_drawing(byte)) << byte;
  }
  EXPECT_EQ(cp852.glyphs[0xC9], "\xc9");
  EXPECT_EQ(utf8.glyphs.exit_line_drawing, "");
  TerminalWriter writer(25, 80, &utf8.glyphs);
  std::string out;
  writer.finish(out);
  EXPECT_EQ(out, "\x1b[0m\x1b[0 q\x1b[?25h");
  // Without a set (a terminal that has none) the frames stay as before.
  EXPECT_EQ(make_terminal_charset(kConsoleCodePage, "ISO-8859-2").glyphs[0xC9], "?");
}

TEST_F(TerminalWriterTest, LineDrawingIsEnteredAroundThePiecesAndLeftBeforeTheDrawEnds) {
  const TerminalCharset latin2 = make_terminal_charset(kConsoleCodePage, "ISO-8859-2", vt100_set());
  TerminalWriter writer(25, 80, &latin2.glyphs);
  put(0, 0, "\xC9\xCD\xBB", 0x07);
  put(1, 0, "\xBA\xA5\xBA", 0x07);
  // The row's end does not leave the set when the next row goes on in it.
  EXPECT_EQ(draw(writer, {0, 0, 1, 2}), "\x1b[H\x1b[0;37;40m\x1b(0lqk\r\nx\x1b(B\xb1\x1b(0x\x1b(B");
  std::string out;
  writer.finish(out);
  EXPECT_EQ(out.substr(0, 3), "\x1b(B");  // however the program ends, the terminal's own set comes back
}

TEST_F(TerminalWriterTest, AShiftingSetIsEnabledOnce) {
  const TerminalCharset ascii = make_terminal_charset(kConsoleCodePage, "ANSI_X3.4-1968", shifting_set());
  TerminalWriter writer(25, 80, &ascii.glyphs);
  put(0, 0, "a\xC4", 0x07);
  EXPECT_EQ(draw(writer, {0, 0, 0, 1}), "\x1b[H\x1b[0;37;40ma\x1b(B\x1b)0\x0eq\x0f");
  put(0, 0, "\xB3", 0x07);
  EXPECT_EQ(draw(writer, {0, 0, 0, 1}), "\r\x0ex\x0f");
  writer.forget();  // after a suspend the terminal may have lost it
  EXPECT_EQ(draw(writer, {0, 0, 0, 0}), "\x1b[H\x1b[0;37;40m\x1b(B\x1b)0\x0ex\x0f");
}

TEST_F(TerminalWriterTest, AGapIsNotRewrittenAcrossAPieceOfTheOtherSet) {
  const TerminalCharset latin2 = make_terminal_charset(kConsoleCodePage, "ISO-8859-2", vt100_set());
  TerminalWriter writer(25, 80, &latin2.glyphs);
  put(0, 0,
      "ab\xC4"
      "cd",
      0x07);
  draw(writer, {0, 0, 0, 4});
  put(0, 0, "A", 0x07);
  put(0, 3, "C", 0x07);
  // Rewriting the gap outside the set would show the line as "q".
  EXPECT_EQ(draw(writer, {0, 0, 0, 4}), "\rA\x1b[2CC");
}

TEST_F(TerminalWriterTest, ABlankScreenInTheDefaultPairIsKnownAndClearedInTheTerminalsColours) {
  ScreenBuffer small(3, 4);
  TerminalWriter writer(3, 4, &charset_.glyphs);
  EXPECT_FALSE(writer.shows_only_blanks(0x07)) << "nothing sent yet: the terminal shows what it showed before";
  std::string out;
  writer.draw(small, {0, 0, 1, 3}, out);
  EXPECT_FALSE(writer.shows_only_blanks(0x07)) << "row 2 never sent";
  writer.draw(small, {2, 0, 2, 3}, out);
  EXPECT_TRUE(writer.shows_only_blanks(0x07));
  EXPECT_FALSE(writer.shows_only_blanks(0x70));
  small.at(1, 2) = ScreenCell{'x', 0x07};
  writer.draw(small, {1, 2, 1, 2}, out);
  EXPECT_FALSE(writer.shows_only_blanks(0x07)) << "text on it";
  small.at(1, 2) = ScreenCell{0x00, 0x07};  // NUL shows as a blank
  writer.draw(small, {1, 2, 1, 2}, out);
  EXPECT_TRUE(writer.shows_only_blanks(0x07));
  small.at(0, 0) = ScreenCell{' ', 0x17};
  writer.draw(small, {0, 0, 0, 0}, out);
  EXPECT_FALSE(writer.shows_only_blanks(0x07)) << "a blank in another colour";

  out.clear();
  writer.clear_in_terminal_colours(out);
  EXPECT_EQ(out, "\x1b[0m\x1b[2J");
  // The terminal now shows its own colours: every cell is sent again.
  out.clear();
  writer.draw(small, {0, 0, 0, 1}, out);
  EXPECT_EQ(out, "\r\x1b[0;37;44m \x1b[40m ");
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
