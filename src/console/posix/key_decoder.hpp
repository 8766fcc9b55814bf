// KeyDecoder: the bytes a terminal sends for keys and mouse reports,
// turned into the key codes the Windows console binding gives. A pure
// state machine: it is fed bytes with the time they came and asked for the
// next event with the time now, so a lone Escape is told from the start of
// a sequence by the pause after it. xterm and its followers (tmux, screen,
// GNOME Terminal, Windows Terminal) and the Linux console are understood:
// CSI and SS3 sequences with xterm modifier parameters, Alt as an Escape
// prefix, SGR mouse reports, and UTF-8 or single-byte character input.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace jq {

// Characters typed, mapped back into the console code page.
struct InputCharset {
  bool utf8 = true;
  // UTF-8 terminals: code point -> code page byte.
  std::unordered_map<char32_t, std::uint8_t> from_unicode;
  // Single-byte terminals: terminal byte -> code page byte (0: none).
  std::array<std::uint8_t, 256> from_terminal_byte{};
};

struct MouseReport {
  enum class Button { left, middle, right, none };
  Button button = Button::none;
  bool press = false;    // a button went down
  bool release = false;  // a button came up
  bool motion = false;
  int row = 0;  // 0-based cell
  int column = 0;
};

struct InputEvent {
  enum class Kind { key, mouse };
  Kind kind = Kind::key;
  int code = 0;  // key code (Kind::key)
  MouseReport mouse;
};

class KeyDecoder {
 public:
  // How long an Escape waits for the rest of a sequence. Sequences arrive
  // in one burst even over ssh; a person never types the next key this
  // fast after Escape.
  static constexpr std::int64_t kEscapeWaitMs = 40;

  explicit KeyDecoder(InputCharset charset);

  void feed(std::string_view bytes, std::int64_t now_ms);
  // The next complete event, if any. An Escape alone (or an unfinished
  // sequence) completes once kEscapeWaitMs have passed since the last byte.
  std::optional<InputEvent> next(std::int64_t now_ms);
  // When the bytes held back will complete by themselves, if any are.
  std::optional<std::int64_t> deadline() const;
  bool holding() const { return !pending_.empty(); }

 private:
  struct Parsed;
  Parsed parse(std::size_t at, bool timed_out) const;
  Parsed parse_csi(std::size_t at) const;
  Parsed parse_ss3(std::size_t at) const;
  Parsed parse_character(std::size_t at, bool timed_out) const;
  Parsed key_by_code(std::size_t length, int code, int modifier_parameter) const;

  InputCharset charset_;
  std::string pending_;
  std::int64_t last_byte_ms_ = 0;
};

}  // namespace jq
