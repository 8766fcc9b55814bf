// TerminalWriter: what a flush sends to the terminal. It remembers what
// the terminal shows (cells, colours, cursor) and turns the cells of a
// changed rectangle into the fewest bytes it can: only cells that differ,
// cursor moves only across gaps (a forward move, CR LF or a rewrite of the
// gap, whichever is shortest), SGR only where the colour changes. Every
// cell carries explicit colours, never the terminal's defaults, which a
// light theme would show differently. A pure piece: bytes out, no I/O.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/device.hpp"
#include "console/posix/charset.hpp"
#include "console/screen_buffer.hpp"

namespace jq {

// The ANSI colour index of the attribute's three colour bits: the console
// counts blue as 1 and red as 4, ANSI the other way round.
constexpr int ansi_colour(int bits) { return ((bits & 1) << 2) | (bits & 2) | ((bits & 4) >> 2); }
static_assert(ansi_colour(1) == 4 && ansi_colour(4) == 1 && ansi_colour(2) == 2 && ansi_colour(6) == 3);

// SGR for an attribute: intensity as the bright colours (90-97, 100-107).
std::string sgr_for(std::uint8_t attribute);

struct TerminalTraits {
  bool cursor_styles = true;  // DECSCUSR; the Linux console has none
};

class TerminalWriter {
 public:
  TerminalWriter(int rows, int columns, const OutputGlyphs* glyphs, TerminalTraits traits = {});

  // Appends the bytes that bring the rectangle up to `screen`.
  void draw(const ScreenBuffer& screen, const DirtyRectangle& area, std::string& out);
  void move_cursor(CursorPosition to, std::string& out);
  void cursor_shape(int shape, std::string& out);

  // The terminal's cells and modes are no longer known (after a suspend):
  // the next draw sends every cell of its rectangle.
  void forget();

  // Whether every cell the terminal shows was sent by this writer and is a
  // blank in `attribute`.
  bool shows_only_blanks(std::uint8_t attribute) const;
  // Clears the terminal in its own default colours (SGR 0, then erase).
  void clear_in_terminal_colours(std::string& out);

  // Gives the terminal back: its own character set, default colours, the
  // normal cursor shown.
  void finish(std::string& out);

 private:
  struct Shown {
    ScreenCell cell;
    bool known = false;
  };
  Shown& shown(int row, int column) { return shown_[static_cast<std::size_t>(row * columns_ + column)]; }
  void go_to(const ScreenBuffer& screen, int row, int column, std::string& out);
  void set_attribute(std::uint8_t attribute, std::string& out);
  void set_line_drawing(bool on, std::string& out);

  int rows_;
  int columns_;
  const OutputGlyphs* glyphs_;
  TerminalTraits traits_;
  std::vector<Shown> shown_;
  int attribute_ = -1;         // -1: not known
  int row_ = -1;               // -1: not known
  int column_ = -1;            // -1: not known (also after writing the last column)
  bool line_drawing_ = false;  // inside the line-drawing set (only within a draw)
  bool line_drawing_enabled_ = false;
};

}  // namespace jq
