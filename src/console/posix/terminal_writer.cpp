#include "console/posix/terminal_writer.hpp"

#include <algorithm>

namespace jq {

namespace {

std::string csi(int a, char final) { return "\x1b[" + std::to_string(a) + final; }

int foreground_code(std::uint8_t attribute) { return ((attribute & 0x08) ? 90 : 30) + ansi_colour(attribute & 7); }

int background_code(std::uint8_t attribute) {
  return ((attribute & 0x80) ? 100 : 40) + ansi_colour((attribute >> 4) & 7);
}

}  // namespace

std::string sgr_for(std::uint8_t attribute) {
  return "\x1b[" + std::to_string(foreground_code(attribute)) + ";" + std::to_string(background_code(attribute)) + "m";
}

TerminalWriter::TerminalWriter(int rows, int columns, const OutputGlyphs* glyphs, TerminalTraits traits)
    : rows_(rows),
      columns_(columns),
      glyphs_(glyphs),
      traits_(traits),
      shown_(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns)) {}

void TerminalWriter::forget() {
  for (Shown& s : shown_) s.known = false;
  attribute_ = row_ = column_ = -1;
  line_drawing_enabled_ = false;
}

// Only what differs changes: foreground, background or both. The first
// SGR also resets bold, underline and the like that the shell may have
// left on.
void TerminalWriter::set_attribute(std::uint8_t attribute, std::string& out) {
  if (attribute_ == attribute) return;
  if (attribute_ < 0) {
    out +=
        "\x1b[0;" + std::to_string(foreground_code(attribute)) + ";" + std::to_string(background_code(attribute)) + "m";
  } else {
    const bool fore = foreground_code(attribute) != foreground_code(static_cast<std::uint8_t>(attribute_));
    const bool back = background_code(attribute) != background_code(static_cast<std::uint8_t>(attribute_));
    if (fore && back) {
      out += sgr_for(attribute);
    } else if (fore) {
      out += csi(foreground_code(attribute), 'm');
    } else if (back) {
      out += csi(background_code(attribute), 'm');
    }
  }
  attribute_ = attribute;
}

void TerminalWriter::move_cursor(CursorPosition to, std::string& out) {
  if (to.row == row_ && to.column == column_) return;
  if (to.column == 0) {
    out += to.row == 0 ? std::string("\x1b[H") : csi(to.row + 1, 'H');
  } else {
    out += "\x1b[" + std::to_string(to.row + 1) + ";" + std::to_string(to.column + 1) + "H";
  }
  row_ = to.row;
  column_ = to.column;
}

// The cheapest way to the cell: rewriting a short gap of cells the
// terminal already shows in the current colour, a forward move, CR LF to
// the start of the next row, or an absolute move.
void TerminalWriter::go_to(const ScreenBuffer& screen, int row, int column, std::string& out) {
  if (row == row_ && column == column_) return;
  if (row == row_ && column_ >= 0 && column > column_) {
    const int gap = column - column_;
    const std::size_t move_cost = gap == 1 ? 3 : 3 + std::to_string(gap).size();
    std::string rewrite;
    bool can_rewrite = true;
    for (int c = column_; c < column && can_rewrite; ++c) {
      const Shown& s = shown(row, c);
      can_rewrite = s.known && s.cell == screen.at(row, c) && s.cell.attribute == attribute_ &&
                    glyphs_->in_line_drawing(s.cell.character) == line_drawing_;
      if (can_rewrite) rewrite += (*glyphs_)[s.cell.character];
      can_rewrite = can_rewrite && rewrite.size() <= move_cost;
    }
    out += can_rewrite ? rewrite : (gap == 1 ? std::string("\x1b[C") : csi(gap, 'C'));
    column_ = column;
    return;
  }
  if (column == 0 && row_ >= 0 && row == row_ + 1) {
    out += "\r\n";
  } else if (column == 0 && row == row_) {
    out += '\r';
  } else {
    row_ = column_ = -1;
    move_cursor({row, column}, out);
    return;
  }
  row_ = row;
  column_ = 0;
}

// Frame pieces of a line-drawing set go out inside it; the terminal is
// taken out of it again before the draw ends, so nothing else written to
// the terminal (the error stream, the shell afterwards) comes out as lines.
void TerminalWriter::set_line_drawing(bool on, std::string& out) {
  if (line_drawing_ == on) return;
  if (on && !line_drawing_enabled_) {
    out += glyphs_->enable_line_drawing;
    line_drawing_enabled_ = true;
  }
  out += on ? glyphs_->enter_line_drawing : glyphs_->exit_line_drawing;
  line_drawing_ = on;
}

void TerminalWriter::draw(const ScreenBuffer& screen, const DirtyRectangle& area, std::string& out) {
  if (area.empty()) return;
  const int bottom = std::min(area.bottom, rows_ - 1);
  const int right = std::min(area.right, columns_ - 1);
  for (int row = std::max(area.top, 0); row <= bottom; ++row) {
    for (int column = std::max(area.left, 0); column <= right; ++column) {
      const ScreenCell& cell = screen.at(row, column);
      Shown& s = shown(row, column);
      if (s.known && s.cell == cell) continue;
      go_to(screen, row, column, out);
      set_attribute(cell.attribute, out);
      set_line_drawing(glyphs_->in_line_drawing(cell.character), out);
      out += (*glyphs_)[cell.character];
      s = Shown{cell, true};
      // After the last column the terminal holds a pending wrap: the row is
      // known, the column is not.
      column_ = column + 1 < columns_ ? column + 1 : -1;
    }
  }
  set_line_drawing(false, out);
}

// Shape 1 is the thin blinking underline of a console cursor, 2 to 4 the
// taller ones (insert, special) as a blinking block.
void TerminalWriter::cursor_shape(int shape, std::string& out) {
  if (shape == 0) {
    out += "\x1b[?25l";
    return;
  }
  if (traits_.cursor_styles) out += shape == 1 ? "\x1b[3 q" : "\x1b[1 q";
  out += "\x1b[?25h";
}

bool TerminalWriter::shows_only_blanks(std::uint8_t attribute) const {
  return std::all_of(shown_.begin(), shown_.end(), [&](const Shown& s) {
    return s.known && s.cell.attribute == attribute && (*glyphs_)[s.cell.character] == " ";
  });
}

void TerminalWriter::clear_in_terminal_colours(std::string& out) {
  out += "\x1b[0m\x1b[2J";
  for (Shown& s : shown_) s.known = false;
  attribute_ = -1;
}

void TerminalWriter::finish(std::string& out) {
  out += glyphs_->exit_line_drawing;
  out += "\x1b[0m";
  if (traits_.cursor_styles) out += "\x1b[0 q";
  out += "\x1b[?25h";
  attribute_ = -1;
}

}  // namespace jq
