/*
 * Builds the tables that translate between the console code page and the terminal's codeset. For
 * output, it gives the bytes each code page byte is sent as; for input, it gives the code page
 * byte for each typed character. The code page goes to Unicode one byte at a time through iconv.
 * That Unicode then reaches the terminal either encoded as UTF-8 directly or through a second
 * iconv descriptor, with VT100 line-drawing pieces replacing frame characters where the terminal's
 * codeset has none. locale_codeset supplies the codeset name from the user's locale.
 */
#include "console/posix/charset.hpp"

#include <iconv.h>
#include <langinfo.h>
#include <strings.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <optional>

namespace jq {

namespace {

// What the Windows console draws for the bytes 0-31 and 127 (code page
// 437's pictures); NUL is a blank.
constexpr std::array<char32_t, 32> kControlPictures = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};
constexpr char32_t kDeletePicture = U'\u2302';

// One iconv conversion descriptor, closed by the destructor.
class Converter {
 public:
  // iconv_open returns (iconv_t)-1 on failure; ok() tests for that value, so a failed descriptor
  // is never converted with or closed.
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts one short input in a single call into a 16-byte buffer. Any error, including output
  // that does not fit or input left over such as an incomplete sequence, gives nullopt. The first
  // iconv call resets shift state left by an earlier conversion.
  std::optional<std::string> convert(std::string_view in) {
    if (!ok()) return std::nullopt;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char out[16];
    // iconv takes a non-const input pointer but only reads through it.
    char* in_ptr = const_cast<char*>(in.data());
    std::size_t in_left = in.size();
    char* out_ptr = out;
    std::size_t out_left = sizeof out;
    if (iconv(cd_, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<std::size_t>(-1) || in_left != 0) {
      return std::nullopt;
    }
    return std::string(out, sizeof out - out_left);
  }

 private:
  iconv_t cd_;
};

// Encodes one code point as one byte below 0x80, two below 0x800, three below 0x10000, else four.
// Example: U+2500 gives E2 94 80.
std::string utf8_of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// Reads at most the first four bytes as a little-endian value; shorter input fills only the low
// bytes, and empty input gives 0.
char32_t code_point_of(std::string_view utf32le) {
  char32_t c = 0;
  for (std::size_t i = 0; i < 4 && i < utf32le.size(); ++i) {
    c |= static_cast<char32_t>(static_cast<unsigned char>(utf32le[i])) << (8 * i);
  }
  return c;
}

// Unicode for every code page byte; '?' where the code page is unknown
// to iconv and the byte is not ASCII.
std::array<char32_t, 256> code_page_unicode(const std::string& code_page) {
  std::array<char32_t, 256> table{};
  Converter to_unicode("UTF-32LE", code_page.c_str());
  for (int b = 0; b < 256; ++b) {
    // Bytes 0-31 and 127 bypass iconv and take the pictures, so control bytes show as symbols
    // whatever the code page.
    if (b < 32) {
      table[static_cast<std::size_t>(b)] = kControlPictures[static_cast<std::size_t>(b)];
      continue;
    }
    if (b == 127) {
      table[127] = kDeletePicture;
      continue;
    }
    char byte = static_cast<char>(b);
    // If the converter failed to open, every convert returns nullopt, so ASCII bytes stand for
    // themselves and the rest become '?'.
    auto converted = to_unicode.convert(std::string_view(&byte, 1));
    table[static_cast<std::size_t>(b)] = converted ? code_point_of(*converted) : (b < 128 ? char32_t(b) : U'?');
  }
  return table;
}

bool is_utf8(const std::string& codeset) {
  return strcasecmp(codeset.c_str(), "UTF-8") == 0 || strcasecmp(codeset.c_str(), "UTF8") == 0;
}

bool is_ascii(const std::string& codeset) {
  return strcasecmp(codeset.c_str(), "ANSI_X3.4-1968") == 0 || strcasecmp(codeset.c_str(), "ASCII") == 0 ||
         strcasecmp(codeset.c_str(), "US-ASCII") == 0;
}

struct LinePiece {
  char32_t box;
  char vt100;
};

// The box-drawing characters by the VT100 piece of the same shape; the
// VT100 set has no double lines, so ═ ║ ╔ and their kind take the single
// ones.
constexpr std::array<LinePiece, 44> kLinePieces = {{
    {U'\u2500', 'q'}, {U'\u2550', 'q'},                                      // ─ ═
    {U'\u2502', 'x'}, {U'\u2551', 'x'},                                      // │ ║
    {U'\u250C', 'l'}, {U'\u2552', 'l'}, {U'\u2553', 'l'}, {U'\u2554', 'l'},  // ┌ ╒ ╓ ╔
    {U'\u2510', 'k'}, {U'\u2555', 'k'}, {U'\u2556', 'k'}, {U'\u2557', 'k'},  // ┐ ╕ ╖ ╗
    {U'\u2514', 'm'}, {U'\u2558', 'm'}, {U'\u2559', 'm'}, {U'\u255A', 'm'},  // └ ╘ ╙ ╚
    {U'\u2518', 'j'}, {U'\u255B', 'j'}, {U'\u255C', 'j'}, {U'\u255D', 'j'},  // ┘ ╛ ╜ ╝
    {U'\u251C', 't'}, {U'\u255E', 't'}, {U'\u255F', 't'}, {U'\u2560', 't'},  // ├ ╞ ╟ ╠
    {U'\u2524', 'u'}, {U'\u2561', 'u'}, {U'\u2562', 'u'}, {U'\u2563', 'u'},  // ┤ ╡ ╢ ╣
    {U'\u252C', 'w'}, {U'\u2564', 'w'}, {U'\u2565', 'w'}, {U'\u2566', 'w'},  // ┬ ╤ ╥ ╦
    {U'\u2534', 'v'}, {U'\u2567', 'v'}, {U'\u2568', 'v'}, {U'\u2569', 'v'},  // ┴ ╧ ╨ ╩
    {U'\u253C', 'n'}, {U'\u256A', 'n'}, {U'\u256B', 'n'}, {U'\u256C', 'n'},  // ┼ ╪ ╫ ╬
}};

// A linear search over the pieces; 0 means the character is not a frame piece.
char vt100_piece(char32_t c) {
  for (const LinePiece& piece : kLinePieces) {
    if (piece.box == c) return piece.vt100;
  }
  return 0;
}

// Whether the codeset can show the frames itself (UTF-8, the DOS code
// pages, KOI8...): then they go out as its own characters.
bool has_box_drawing(const std::string& codeset) {
  // UTF-8 always has frames and ASCII never does. Any other codeset is asked whether U+2500
  // converts, which is also false when iconv does not know that codeset.
  if (is_utf8(codeset)) return true;
  if (is_ascii(codeset)) return false;
  Converter to_terminal(codeset.c_str(), "UTF-32LE");
  const char32_t le[1] = {U'\u2500'};
  return to_terminal.convert(std::string_view(reinterpret_cast<const char*>(le), 4)).has_value();
}

// A result is kept only when iconv gives exactly one byte of 0x20 or more. Otherwise printable
// ASCII stands for itself and anything else becomes '?', including control pictures the codeset
// lacks.
std::string single_byte_glyph(Converter& to_terminal, char32_t c) {
  char32_t le[1] = {c};
  auto converted = to_terminal.convert(std::string_view(reinterpret_cast<const char*>(le), 4));
  if (converted && converted->size() == 1 && static_cast<unsigned char>((*converted)[0]) >= 0x20) return *converted;
  return c < 0x80 && c >= 0x20 ? std::string(1, static_cast<char>(c)) : "?";
}

// The frame pieces in the terminal's line-drawing set, where it has them.
void use_line_drawing(const std::array<char32_t, 256>& unicode, const LineDrawingSet& set, OutputGlyphs& glyphs) {
  // A piece is replaced only where the set maps its VT100 letter to a nonzero byte, and those
  // bytes are flagged so output sends them between the enter and exit strings.
  glyphs.enable_line_drawing = set.enable;
  glyphs.enter_line_drawing = set.enter;
  glyphs.exit_line_drawing = set.exit;
  for (std::size_t b = 0; b < unicode.size(); ++b) {
    const char piece = vt100_piece(unicode[b]);
    if (piece == 0 || set.pieces[static_cast<unsigned char>(piece)] == 0) continue;
    glyphs.text[b] = std::string(1, set.pieces[static_cast<unsigned char>(piece)]);
    glyphs.line_drawing[b] = true;
  }
}

}  // namespace

TerminalCharset make_terminal_charset(const std::string& code_page, const std::string& terminal_codeset,
                                      const std::optional<LineDrawingSet>& line_drawing) {
  TerminalCharset charset;
  const std::array<char32_t, 256> unicode = code_page_unicode(code_page);
  // An ASCII terminal gets UTF-8 text, but box drawing below is decided on the original codeset.
  // Its frames therefore still use the line-drawing set when one is given.
  const std::string text_codeset = is_ascii(terminal_codeset) ? "UTF-8" : terminal_codeset;
  charset.input.utf8 = is_utf8(text_codeset);
  Converter to_terminal(text_codeset.c_str(), "UTF-32LE");
  Converter from_terminal("UTF-32LE", text_codeset.c_str());
  // Descending order lets each lower byte overwrite a higher one with the same character. Example:
  // every unknown high byte maps to '?', yet byte 63 comes last, so a typed '?' stays 63.
  for (int b = 255; b >= 0; --b) {
    const char32_t c = unicode[static_cast<std::size_t>(b)];
    charset.glyphs.text[static_cast<std::size_t>(b)] =
        charset.input.utf8 ? utf8_of(c) : single_byte_glyph(to_terminal, c);
    // Typed characters: the lowest code page byte of a character wins.
    if (b >= 32 && b != 127) charset.input.from_unicode[c] = static_cast<std::uint8_t>(b);
  }
  if (line_drawing && !has_box_drawing(terminal_codeset)) use_line_drawing(unicode, *line_drawing, charset.glyphs);
  // Only single-byte terminal codesets need this table. Each high terminal byte goes to Unicode
  // and then to its code page byte; a byte with no match gets no entry.
  if (!charset.input.utf8) {
    for (int t = 128; t < 256; ++t) {
      char byte = static_cast<char>(t);
      auto converted = from_terminal.convert(std::string_view(&byte, 1));
      if (!converted) continue;
      auto found = charset.input.from_unicode.find(code_point_of(*converted));
      if (found != charset.input.from_unicode.end()) charset.input.from_terminal_byte[t] = found->second;
    }
  }
  return charset;
}

// Switches LC_CTYPE to the environment's locale only long enough to ask its codeset, then restores
// the previous one. UTF-8 is returned when that locale cannot be set or names no codeset.
std::string locale_codeset() {
  // Copied because the string setlocale returns may be overwritten by the next setlocale call.
  std::string previous = std::setlocale(LC_CTYPE, nullptr);
  std::string codeset = "UTF-8";
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* name = nl_langinfo(CODESET);
    if (name != nullptr && *name != '\0') codeset = name;
  }
  std::setlocale(LC_CTYPE, previous.c_str());
  return codeset;
}

}  // namespace jq
