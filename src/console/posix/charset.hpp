// The console code page (CP852 by default) against the terminal's
// character set: what bytes each cell's character is sent as, and which
// code page byte a typed character stands for.
#pragma once

#include <array>
#include <bitset>
#include <optional>
#include <string>

#include "console/posix/key_decoder.hpp"
#include "console/posix/terminfo.hpp"

namespace jq {

inline constexpr const char* kConsoleCodePage = "CP852";

// The bytes each code page byte is shown with. Where the terminal's
// encoding has no box-drawing characters, the frame pieces are bytes of its
// line-drawing set: sent between `enter_line_drawing` and
// `exit_line_drawing`.
struct OutputGlyphs {
  std::array<std::string, 256> text;
  std::bitset<256> line_drawing;
  std::string enable_line_drawing;  // once, before the set is first used
  std::string enter_line_drawing;
  std::string exit_line_drawing;

  const std::string& operator[](std::size_t byte) const { return text[byte]; }
  bool in_line_drawing(std::size_t byte) const { return line_drawing[byte]; }
};

struct TerminalCharset {
  OutputGlyphs glyphs;
  InputCharset input;
};

// `terminal_codeset` as nl_langinfo(CODESET) names it ("UTF-8",
// "ISO-8859-2", "ANSI_X3.4-1968"...). Control bytes show as the code page
// 437 pictures, as the Windows console shows them. An ASCII codeset (the C
// locale, as under cron or a bare ssh) sends its text as UTF-8, which
// every terminal in use understands. When the codeset has no box-drawing
// characters (ASCII, the ISO-8859 sets) and `line_drawing` is given, the
// frame pieces go out in that set, double lines as single ones.
TerminalCharset make_terminal_charset(const std::string& code_page, const std::string& terminal_codeset,
                                      const std::optional<LineDrawingSet>& line_drawing = std::nullopt);

// The codeset of the user's locale, as nl_langinfo(CODESET) names it.
std::string locale_codeset();

}  // namespace jq
