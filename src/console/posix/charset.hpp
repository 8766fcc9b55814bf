// The console code page (CP852 by default) against the terminal's
// character set: what bytes each cell's character is sent as, and which
// code page byte a typed character stands for.
#pragma once

#include <array>
#include <string>

#include "console/posix/key_decoder.hpp"

namespace jq {

inline constexpr const char* kConsoleCodePage = "CP852";

// The bytes each code page byte is shown with.
using OutputGlyphs = std::array<std::string, 256>;

struct TerminalCharset {
  OutputGlyphs glyphs;
  InputCharset input;
};

// `terminal_codeset` as nl_langinfo(CODESET) names it ("UTF-8",
// "ISO-8859-2"...). Control bytes show as the code page 437 pictures, as the
// Windows console shows them.
TerminalCharset make_terminal_charset(const std::string& code_page, const std::string& terminal_codeset);

// The codeset of the user's locale; a locale that says ASCII (the C locale,
// as under cron or a bare ssh) is taken as UTF-8, which every terminal in
// use understands, so frames still show.
std::string locale_codeset();

}  // namespace jq
