#include "console/posix/key_decoder.hpp"

#include <vector>

#include "console/key_table.hpp"

namespace jq {

namespace {

constexpr char kEsc = '\x1b';

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta). Meta is
// taken as Alt; a terminal cannot tell left Alt from right.
Modifiers modifiers_from(int parameter) {
  int bits = parameter > 1 ? parameter - 1 : 0;
  return Modifiers{(bits & 1) != 0, (bits & 4) != 0, (bits & 10) != 0, false};
}

struct TildeKey {
  int number;
  SpecialKey key;
};

// CSI n ~ : the editing keys and F1-F12 (xterm, rxvt and the Linux
// console's numbering).
constexpr std::array<TildeKey, 18> kTildeKeys = {{
    {1, SpecialKey::home},
    {2, SpecialKey::insert},
    {3, SpecialKey::del},
    {4, SpecialKey::end},
    {5, SpecialKey::page_up},
    {6, SpecialKey::page_down},
    {7, SpecialKey::home},
    {8, SpecialKey::end},
    {11, SpecialKey::f1},
    {12, SpecialKey::f2},
    {13, SpecialKey::f3},
    {14, SpecialKey::f4},
    {15, SpecialKey::f5},
    {17, SpecialKey::f6},
    {18, SpecialKey::f7},
    {19, SpecialKey::f8},
    {20, SpecialKey::f9},
    {21, SpecialKey::f10},
}};

struct FinalKey {
  char final;
  SpecialKey key;
};

// CSI/SS3 letters.
constexpr std::array<FinalKey, 10> kFinalKeys = {{
    {'A', SpecialKey::up},
    {'B', SpecialKey::down},
    {'C', SpecialKey::right},
    {'D', SpecialKey::left},
    {'H', SpecialKey::home},
    {'F', SpecialKey::end},
    {'P', SpecialKey::f1},
    {'Q', SpecialKey::f2},
    {'R', SpecialKey::f3},
    {'S', SpecialKey::f4},
}};

// SS3 keypad keys in application mode.
constexpr std::array<FinalKey, 5> kKeypadKeys = {{
    {'j', SpecialKey::pad_star},
    {'k', SpecialKey::pad_plus},
    {'m', SpecialKey::pad_minus},
    {'o', SpecialKey::pad_slash},
    {'M', SpecialKey::enter},
}};

std::optional<SpecialKey> final_key(char final, bool keypad) {
  for (const FinalKey& k : kFinalKeys) {
    if (k.final == final) return k.key;
  }
  if (keypad) {
    for (const FinalKey& k : kKeypadKeys) {
      if (k.final == final) return k.key;
    }
  }
  return std::nullopt;
}

std::optional<SpecialKey> tilde_key(int number) {
  if (number == 23) return SpecialKey::f11;
  if (number == 24) return SpecialKey::f12;
  for (const TildeKey& k : kTildeKeys) {
    if (k.number == number) return k.key;
  }
  return std::nullopt;
}

// The character the console would report with the key, which Shift+Ctrl
// gives: the keys with an ASCII meaning report it.
int reported_character(SpecialKey key, Modifiers held) {
  switch (key) {
    case SpecialKey::enter: return held.ctrl ? 10 : 13;
    case SpecialKey::escape: return 27;
    case SpecialKey::backspace: return held.ctrl ? 127 : 8;
    case SpecialKey::tab: return 9;
    case SpecialKey::pad_star: return '*';
    case SpecialKey::pad_plus: return '+';
    case SpecialKey::pad_minus: return '-';
    case SpecialKey::pad_slash: return '/';
    default: return 0;
  }
}

InputEvent key_event(int code) { return InputEvent{InputEvent::Kind::key, code, {}}; }

InputEvent special(SpecialKey key, Modifiers held) {
  return key_event(special_key_code(key, held, reported_character(key, held)));
}

std::vector<int> numbers_of(std::string_view parameters) {
  std::vector<int> numbers{0};
  for (char c : parameters) {
    if (c == ';') {
      numbers.push_back(0);
    } else if (c >= '0' && c <= '9' && numbers.back() < 100000) {
      numbers.back() = numbers.back() * 10 + (c - '0');
    }
  }
  return numbers;
}

int utf8_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;  // a stray continuation byte or an invalid lead
}

char32_t utf8_value(std::string_view bytes) {
  const unsigned char lead = static_cast<unsigned char>(bytes[0]);
  char32_t value = bytes.size() == 2 ? (lead & 0x1F) : bytes.size() == 3 ? (lead & 0x0F) : (lead & 0x07);
  for (std::size_t i = 1; i < bytes.size(); ++i) value = (value << 6) | (bytes[i] & 0x3F);
  return value;
}

}  // namespace

// complete: `length` bytes make `event` (none: bytes with no key, such as
// an unknown sequence); incomplete: more bytes are needed.
struct KeyDecoder::Parsed {
  enum class Status { complete, incomplete };
  Status status = Status::complete;
  std::size_t length = 0;
  std::optional<InputEvent> event;
  // A special key and its modifiers, kept so an Escape prefix can add Alt.
  std::optional<SpecialKey> key;
  Modifiers held;

  static Parsed more() { return {Status::incomplete, 0, std::nullopt, std::nullopt, {}}; }
  static Parsed done(std::size_t length, std::optional<InputEvent> event) {
    return {Status::complete, length, event, std::nullopt, {}};
  }
  static Parsed key_press(std::size_t length, SpecialKey key, Modifiers held) {
    return {Status::complete, length, special(key, held), key, held};
  }
};

KeyDecoder::KeyDecoder(InputCharset charset) : charset_(std::move(charset)) {}

void KeyDecoder::feed(std::string_view bytes, std::int64_t now_ms) {
  if (bytes.empty()) return;
  pending_ += bytes;
  last_byte_ms_ = now_ms;
}

std::optional<std::int64_t> KeyDecoder::deadline() const {
  if (pending_.empty()) return std::nullopt;
  return last_byte_ms_ + kEscapeWaitMs;
}

std::optional<InputEvent> KeyDecoder::next(std::int64_t now_ms) {
  const bool timed_out = now_ms - last_byte_ms_ >= kEscapeWaitMs;
  while (!pending_.empty()) {
    Parsed parsed = parse(0, timed_out);
    if (parsed.status == Parsed::Status::incomplete) return std::nullopt;
    pending_.erase(0, parsed.length);
    if (parsed.event) return parsed.event;
  }
  return std::nullopt;
}

KeyDecoder::Parsed KeyDecoder::parse(std::size_t at, bool timed_out) const {
  const unsigned char byte = static_cast<unsigned char>(pending_[at]);
  if (byte != kEsc) return parse_character(at, timed_out);
  if (at + 1 >= pending_.size()) {
    return timed_out ? Parsed::done(1, special(SpecialKey::escape, {})) : Parsed::more();
  }
  const char second = pending_[at + 1];
  Parsed inner;
  if (second == '[') {
    inner = parse_csi(at + 2);
  } else if (second == 'O') {
    inner = parse_ss3(at + 2);
  } else if (second == kEsc && at == 0 && pending_.size() > 2 && (pending_[2] == '[' || pending_[2] == 'O')) {
    // Escape before a whole sequence: that key with Alt (rxvt, PuTTY).
    Parsed sequence = parse(1, timed_out);
    if (sequence.status == Parsed::Status::incomplete) return sequence;
    if (!sequence.key) return Parsed::done(1 + sequence.length, std::nullopt);
    Modifiers held = sequence.held;
    held.left_alt = true;
    return Parsed::key_press(1 + sequence.length, *sequence.key, held);
  } else if (second == kEsc) {
    return Parsed::done(2, special(SpecialKey::escape, {false, false, true, false}));
  } else {
    // Alt as an Escape prefix on a character.
    Parsed character = parse_character(at + 1, timed_out);
    if (character.status == Parsed::Status::incomplete) return character;
    std::optional<InputEvent> event;
    unsigned char c = static_cast<unsigned char>(pending_[at + 1]);
    if (c == 0x7F || c == 0x08) {
      event = special(SpecialKey::backspace, {false, false, true, false});
    } else if (c == '\r') {
      event = special(SpecialKey::enter, {false, false, true, false});
    } else if (c == '\t') {
      event = special(SpecialKey::tab, {false, false, true, false});
    } else if (c < 0x80) {
      event = key_event(character_key_code(c == 0 ? ' ' : c, Modifiers{false, c < 0x20, true, false}));
    } else {
      event = character.event;
    }
    return Parsed::done(1 + character.length, event);
  }
  if (inner.status == Parsed::Status::incomplete) {
    if (!timed_out) return inner;
    // Never finished: what came was Alt and the character after Escape.
    unsigned char c = static_cast<unsigned char>(second);
    return Parsed::done(2, key_event(character_key_code(c, Modifiers{false, false, true, false})));
  }
  inner.length += 2;
  return inner;
}

KeyDecoder::Parsed KeyDecoder::parse_csi(std::size_t at) const {
  const std::size_t size = pending_.size();
  if (at >= size) return Parsed::more();
  // The Linux console's F1-F5: ESC [ [ A .. E.
  if (pending_[at] == '[') {
    if (at + 1 >= size) return Parsed::more();
    char f = pending_[at + 1];
    if (f >= 'A' && f <= 'E') {
      return Parsed::key_press(2, static_cast<SpecialKey>(static_cast<int>(SpecialKey::f1) + (f - 'A')), {});
    }
    return Parsed::done(2, std::nullopt);
  }
  // Old X10 mouse report: ESC [ M and three raw bytes; never asked for,
  // skipped whole.
  if (pending_[at] == 'M') {
    if (at + 3 >= size) return Parsed::more();
    return Parsed::done(4, std::nullopt);
  }
  std::size_t i = at;
  while (i < size && static_cast<unsigned char>(pending_[i]) >= 0x20 &&
         static_cast<unsigned char>(pending_[i]) <= 0x3F) {
    ++i;
  }
  if (i >= size) return Parsed::more();
  const char final = pending_[i];
  const std::size_t length = i - at + 1;
  if (static_cast<unsigned char>(final) < 0x40 || static_cast<unsigned char>(final) > 0x7E) {
    return Parsed::done(i - at, std::nullopt);  // broken off: drop what came
  }
  std::string_view parameters(pending_.data() + at, i - at);

  if (!parameters.empty() && parameters[0] == '<') {
    if (final != 'M' && final != 'm') return Parsed::done(length, std::nullopt);
    std::vector<int> n = numbers_of(parameters.substr(1));
    if (n.size() < 3) return Parsed::done(length, std::nullopt);
    MouseReport report;
    const int b = n[0];
    if (b & 64) return Parsed::done(length, std::nullopt);  // wheel
    report.button = static_cast<MouseReport::Button>(b & 3);
    report.motion = (b & 32) != 0;
    report.press = final == 'M' && !report.motion && report.button != MouseReport::Button::none;
    report.release = final == 'm';
    report.column = n[1] - 1;
    report.row = n[2] - 1;
    return Parsed::done(length, InputEvent{InputEvent::Kind::mouse, 0, report});
  }
  if (!parameters.empty() && (parameters[0] < '0' || parameters[0] > ';')) {
    return Parsed::done(length, std::nullopt);  // private sequences: not keys
  }

  std::vector<int> n = numbers_of(parameters);
  const Modifiers held = modifiers_from(n.size() > 1 ? n[1] : 1);
  if (final == '~') {
    if (n[0] == 27 && n.size() > 2) return key_by_code(length, n[2], n[1]);  // modifyOtherKeys
    std::optional<SpecialKey> key = tilde_key(n[0]);
    return key ? Parsed::key_press(length, *key, held) : Parsed::done(length, std::nullopt);
  }
  if (final == 'u') return key_by_code(length, n[0], n.size() > 1 ? n[1] : 1);  // CSI code ; m u
  if (final == 'Z') return Parsed::key_press(length, SpecialKey::tab, Modifiers{true, held.ctrl, held.left_alt, false});
  std::optional<SpecialKey> key = final_key(final, false);
  return key ? Parsed::key_press(length, *key, held) : Parsed::done(length, std::nullopt);
}

// A key the terminal reports by its character code with the modifiers
// held: CSI code ; m u, and xterm's modifyOtherKeys form CSI 27 ; m ; code ~
// (asked for at start, and sent for Enter, Tab and Escape with modifiers by
// some terminals unasked). Both read the same table: the keys with a
// special row, then the characters as the console reports them: a letter
// with Shift is the capital, a letter with Ctrl (Shift or not) the control
// character that the plain byte gives, a code point above 127 the code
// page's byte for it, as typed text gives it.
KeyDecoder::Parsed KeyDecoder::key_by_code(std::size_t length, int code, int modifier_parameter) const {
  const Modifiers held = modifiers_from(modifier_parameter);
  switch (code) {
    case 27: return Parsed::key_press(length, SpecialKey::escape, held);
    case 13: return Parsed::key_press(length, SpecialKey::enter, held);
    case 9: return Parsed::key_press(length, SpecialKey::tab, held);
    case 127:
    case 8: return Parsed::key_press(length, SpecialKey::backspace, held);
    default: break;
  }
  if (code > 127) {
    auto found = charset_.from_unicode.find(static_cast<char32_t>(code));
    if (found == charset_.from_unicode.end()) return Parsed::done(length, std::nullopt);
    return Parsed::done(length, key_event(character_key_code(found->second, held)));
  }
  int reported = code;
  const bool letter = (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z');
  if (letter && held.shift && code >= 'a') reported = code - 'a' + 'A';
  if (letter && held.ctrl) reported = code & 0x1F;
  return Parsed::done(length, key_event(character_key_code(reported, held)));
}

KeyDecoder::Parsed KeyDecoder::parse_ss3(std::size_t at) const {
  std::size_t i = at;
  while (i < pending_.size() && pending_[i] >= '0' && pending_[i] <= '9') ++i;
  if (i >= pending_.size()) return Parsed::more();
  const int modifier = i > at ? pending_[i - 1] - '0' : 1;
  std::optional<SpecialKey> key = final_key(pending_[i], true);
  return key ? Parsed::key_press(i - at + 1, *key, modifiers_from(modifier)) : Parsed::done(i - at + 1, std::nullopt);
}

KeyDecoder::Parsed KeyDecoder::parse_character(std::size_t at, bool timed_out) const {
  const unsigned char byte = static_cast<unsigned char>(pending_[at]);
  switch (byte) {
    case 0x0D: return Parsed::key_press(1, SpecialKey::enter, {});
    case 0x0A: return Parsed::key_press(1, SpecialKey::enter, {false, true, false, false});
    case 0x09: return Parsed::key_press(1, SpecialKey::tab, {});
    case 0x7F:
    case 0x08: return Parsed::key_press(1, SpecialKey::backspace, {});
    case 0x00: return Parsed::done(1, key_event(character_key_code(' ', {false, true, false, false})));
    default: break;
  }
  if (byte < 0x20) return Parsed::done(1, key_event(character_key_code(byte, {false, true, false, false})));
  if (byte < 0x80) return Parsed::done(1, key_event(character_key_code(byte, {})));
  if (!charset_.utf8) {
    std::uint8_t mapped = charset_.from_terminal_byte[byte];
    return Parsed::done(1, mapped ? std::optional(key_event(mapped)) : std::nullopt);
  }
  const int length = utf8_length(byte);
  if (length == 0) return Parsed::done(1, std::nullopt);
  if (at + static_cast<std::size_t>(length) > pending_.size()) {
    return timed_out ? Parsed::done(pending_.size() - at, std::nullopt) : Parsed::more();
  }
  char32_t value = utf8_value(std::string_view(pending_).substr(at, static_cast<std::size_t>(length)));
  auto found = charset_.from_unicode.find(value);
  if (found == charset_.from_unicode.end()) return Parsed::done(static_cast<std::size_t>(length), std::nullopt);
  return Parsed::done(static_cast<std::size_t>(length), key_event(character_key_code(found->second, {})));
}

}  // namespace jq
