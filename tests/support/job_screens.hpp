// What the job's screens look like on an 80x25 terminal, as checks on a
// captured screen: the result window, the alert dialog of an error, a
// blank screen; and the KOPIE bytes of a table built from bytes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/dbf_builder.hpp"
#include "support/tmux_session.hpp"

namespace jq::test {

// ANSI colour indexes as tmux reports them.
inline constexpr int kBlack = 0;
inline constexpr int kRed = 1;
inline constexpr int kBlue = 4;
inline constexpr int kWhite = 7;
inline constexpr int kBrightRed = 9;
inline constexpr int kBrightWhite = 15;

// The count right-aligned in six characters, asterisks when it does not fit.
inline std::string result_text(long count) {
  std::string number = std::to_string(count);
  if (number.size() > 6) number = "******";
  return "Zmienielem" + std::string(6 - number.size(), ' ') + number + " pozycji";
}

namespace detail {
inline ::testing::AssertionResult& cell_is(::testing::AssertionResult& result, bool& ok, const TerminalScreen& s,
                                           int row, int column, const std::string& text, int fg, int bg) {
  const TerminalCell& c = s.at(row, column);
  if (c.text != text || c.foreground != fg || c.background != bg) {
    if (ok) result << "\n";
    ok = false;
    result << "cell " << row << "," << column << ": '" << c.text << "' " << c.foreground << "/" << c.background
           << ", want '" << text << "' " << fg << "/" << bg << "\n";
  }
  return result;
}

inline std::string screen_text(const TerminalScreen& s) {
  std::string out;
  for (std::size_t r = 0; r < s.cells.size(); ++r) out += s.text(static_cast<int>(r)) + "\n";
  return out;
}

// A frame from (top, left) to (bottom, right) with its eight characters.
inline void frame_is(::testing::AssertionResult& result, bool& ok, const TerminalScreen& s, int top, int left,
                     int bottom, int right, const char* const (&chars)[6], int fg, int bg) {
  // chars: top-left, horizontal, top-right, vertical, bottom-right, bottom-left
  cell_is(result, ok, s, top, left, chars[0], fg, bg);
  cell_is(result, ok, s, top, right, chars[2], fg, bg);
  cell_is(result, ok, s, bottom, right, chars[4], fg, bg);
  cell_is(result, ok, s, bottom, left, chars[5], fg, bg);
  for (int c = left + 1; c < right; ++c) {
    cell_is(result, ok, s, top, c, chars[1], fg, bg);
    cell_is(result, ok, s, bottom, c, chars[1], fg, bg);
  }
  for (int r = top + 1; r < bottom; ++r) {
    cell_is(result, ok, s, r, left, chars[3], fg, bg);
    cell_is(result, ok, s, r, right, chars[3], fg, bg);
  }
}

inline constexpr const char* kDoubleFrame[6] = {"╔", "═", "╗", "║", "╝", "╚"};
inline constexpr const char* kSingleFrame[6] = {"┌", "─", "┐", "│", "┘", "└"};
}  // namespace detail

// The job's result window: a double frame in bright white on red at rows
// 15 to 19, columns 30 to 72; inside it blanks in white on black and, in
// row 17 from column 39, the result in bright red on black. Nothing else
// on the screen.
inline ::testing::AssertionResult shows_result_window(const TerminalScreen& s, long count) {
  ::testing::AssertionResult result = ::testing::AssertionFailure();
  bool ok = true;
  detail::frame_is(result, ok, s, 15, 30, 19, 72, detail::kDoubleFrame, kBrightWhite, kRed);
  const std::string text = result_text(count);
  for (int r = 16; r <= 18; ++r) {
    for (int c = 31; c <= 71; ++c) {
      const int index = c - 39;
      if (r == 17 && index >= 0 && index < static_cast<int>(text.size())) {
        detail::cell_is(result, ok, s, r, c, std::string(1, text[static_cast<std::size_t>(index)]), kBrightRed, kBlack);
      } else {
        detail::cell_is(result, ok, s, r, c, " ", kWhite, kBlack);
      }
    }
  }
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      const bool in_window = r >= 15 && r <= 19 && c >= 30 && c <= 72;
      if (!in_window && s.at(r, c).text != " ") {
        if (ok) result << "\n";
        ok = false;
        result << "cell " << r << "," << c << " outside the window holds '" << s.at(r, c).text << "'\n";
      }
    }
  }
  if (ok) return ::testing::AssertionSuccess();
  return result << detail::screen_text(s);
}

inline ::testing::AssertionResult is_blank(const TerminalScreen& s) {
  for (int r = 0; r < 25; ++r) {
    if (s.text(r) != std::string(80, ' ')) {
      return ::testing::AssertionFailure() << "row " << r << " is not blank:\n" << detail::screen_text(s);
    }
  }
  return ::testing::AssertionSuccess();
}

// The choices of an error that may be retried and may be defaulted.
inline const std::vector<std::string> kAllChoices = {"Quit", "Retry", "Default"};

// The dialog of a table that is not there.
inline const std::vector<std::string> kMissingTableLines = {"Error DBFNTX/1001  Open error: jq.dbf", "(DOS Error 2)"};

// Where the alert dialog of an error stands on an 80x25 screen: a box
// centred on the screen around the lines, each centred in it, and the
// choices in a row under them.
struct DialogLayout {
  int top = 0;
  int left = 0;
  int width = 0;  // inside the frame
  int choice_row = 0;
  std::vector<int> choice_columns;  // where each choice's blank before its name stands
};

inline DialogLayout dialog_layout(const std::vector<std::string>& lines, const std::vector<std::string>& choices) {
  const int n = static_cast<int>(lines.size());
  int text_width = 0;
  for (const auto& l : lines) text_width = std::max(text_width, static_cast<int>(l.size()));
  int choices_width = 0;
  for (const auto& c : choices) choices_width += static_cast<int>(c.size()) + 4;
  DialogLayout layout;
  layout.width = std::max(text_width + 2 + (n == 1 ? 4 : 0), choices_width + 2);
  // INT(x + 0.5) of a non-negative half-integer: (2x + 1) / 2 in integers.
  layout.top = (24 - (n + 4) + 1) / 2;
  layout.left = (79 - (layout.width + 2) + 1) / 2;
  layout.choice_row = layout.top + n + 2;
  int column = layout.left + (layout.width - choices_width) / 2 + 2;
  for (const auto& c : choices) {
    layout.choice_columns.push_back(column);
    column += static_cast<int>(c.size()) + 4;
  }
  return layout;
}

// The alert dialog of an error on an 80x25 screen: a single frame in
// bright white on red, centred; each line centred in the box; the choices
// in a row under them, the first one highlighted in bright white on blue.
inline ::testing::AssertionResult shows_dialog(const TerminalScreen& s, const std::vector<std::string>& lines,
                                               const std::vector<std::string>& choices) {
  const DialogLayout layout = dialog_layout(lines, choices);
  const int n = static_cast<int>(lines.size());
  const int top = layout.top;
  const int left = layout.left;
  const int width = layout.width;
  ::testing::AssertionResult result = ::testing::AssertionFailure();
  bool ok = true;
  detail::frame_is(result, ok, s, top, left, top + n + 3, left + width + 1, detail::kSingleFrame, kBrightWhite, kRed);
  for (int i = 0; i < n; ++i) {
    const std::string& line = lines[static_cast<std::size_t>(i)];
    const int column = left + 1 + (width - static_cast<int>(line.size()) + 1) / 2;
    if (s.text(top + 1 + i, column, column + static_cast<int>(line.size()) - 1) != line) {
      ok = false;
      result << "\nline " << i + 1 << " is not at row " << top + 1 + i << ", column " << column << ": " << line;
    }
    detail::cell_is(result, ok, s, top + 1 + i, column, std::string(1, line[0]), kBrightWhite, kRed);
  }
  for (std::size_t i = 0; i < choices.size(); ++i) {
    const std::string shown = " " + choices[i] + " ";
    const int column = layout.choice_columns[i];
    if (s.text(layout.choice_row, column, column + static_cast<int>(shown.size()) - 1) != shown) {
      ok = false;
      result << "\nchoice " << choices[i] << " is not at row " << layout.choice_row << ", column " << column;
    }
    detail::cell_is(result, ok, s, layout.choice_row, column + 1, std::string(1, choices[i][0]), kBrightWhite,
                    i == 0 ? kBlue : kRed);
  }
  if (ok) return ::testing::AssertionSuccess();
  return result << "\n" << detail::screen_text(s);
}

// Which choice of the dialog is highlighted (its first letter on blue);
// -1 when none is.
inline int highlighted_choice(const TerminalScreen& s, const std::vector<std::string>& lines,
                              const std::vector<std::string>& choices = kAllChoices) {
  const DialogLayout layout = dialog_layout(lines, choices);
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (s.at(layout.choice_row, layout.choice_columns[i] + 1).background == kBlue) return static_cast<int>(i);
  }
  return -1;
}

// KOPIE of record n (from 1) in a table's bytes, and the bytes with it
// replaced.
inline std::string kopie_of(const std::string& bytes, const DbfBuilder& table, std::uint32_t n,
                            std::size_t length = 3) {
  return bytes.substr(table.record_offset(n) + table.field_offset("KOPIE"), length);
}
inline std::string with_kopie(std::string bytes, const DbfBuilder& table, std::uint32_t n, const std::string& text) {
  bytes.replace(table.record_offset(n) + table.field_offset("KOPIE"), text.size(), text);
  return bytes;
}

}  // namespace jq::test
