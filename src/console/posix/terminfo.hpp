// The terminal's line-drawing character set, as its terminfo entry
// describes it: how to enter and leave the alternate character set and
// which byte of it draws each VT100 line piece. Read straight from the
// compiled entry (no terminal library), with the VT100 sequences as the
// answer for the xterm-like terminals whose entry cannot be found.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace jq {

// The string capabilities the console needs from an entry; absent ones
// are empty.
struct TerminfoStrings {
  std::string enter_alt_charset;   // smacs
  std::string exit_alt_charset;    // rmacs
  std::string alt_charset_pairs;   // acsc: VT100 character, terminal character, ...
  std::string enable_alt_charset;  // enacs: sent once before the set is used
};

// Decodes a compiled terminfo entry (the 16-bit and the 32-bit number
// formats); nullopt for anything that is not one.
std::optional<TerminfoStrings> parse_terminfo(std::string_view compiled);

// The compiled entry of `term` from the usual places ($TERMINFO,
// ~/.terminfo, $TERMINFO_DIRS, /etc/terminfo, /lib/terminfo,
// /usr/share/terminfo); nullopt when there is none.
std::optional<std::string> read_terminfo_entry(const std::string& term);

struct LineDrawingSet {
  std::string enable;  // once, before the first use
  std::string enter;
  std::string exit;
  // The byte to send, inside the set, for each VT100 line character
  // (indexed by that character, 0x60-0x7E); 0 where the set has none.
  std::array<char, 128> pieces{};
};

// The set of an entry: nullopt when it cannot enter and leave one.
std::optional<LineDrawingSet> line_drawing_from(const TerminfoStrings& strings);

// The terminal named by `term`: its entry's set, or for an xterm-like name
// without a readable entry the VT100 one (ESC ( 0 and ESC ( B); nullopt
// for the others.
std::optional<LineDrawingSet> line_drawing_for(const std::string& term);

}  // namespace jq
