#include "console/colour_table.hpp"

#include <array>

#include "runtime/text.hpp"

namespace jq {

namespace {

constexpr std::array<ColourValue, 5> kDefaultSlots = {0x07, 0x70, 0x00, 0x00, 0x70};
constexpr std::size_t kMaxDigits = 6;
// An entry starts only while the text is shorter than this, which keeps the
// whole text within 63 characters (",GR+/GR*" is the longest entry).
constexpr std::size_t kTextLimit = 56;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The parser's working state for one colour text.
struct SpecParser {
  ColourTable& table;
  std::size_t slot = 0;
  ColourValue foreground = 0;
  ColourValue colour = 0;
  bool inverse = false;
  bool underline = false;
  bool blank = false;
  bool slash = false;
  int counter = -1;
  int stored = 0;

  void slash_seen() {
    if (underline) {
      underline = false;
      foreground |= kUnderlineForeground;
    } else if (blank) {
      blank = false;
      colour = 0;
    } else if (inverse) {
      inverse = false;
      colour = 7;
    }
    foreground |= colour;
    colour = 0;
    slash = true;
  }

  void close_entry() {
    auto& slots = table.slots();
    if (counter == 0) foreground = slot < slots.size() ? slots[slot] : 0;
    counter = -1;
    if (slot == slots.size()) slots.push_back(0);
    if (blank) foreground &= 0x88F8;
    if (underline) colour |= kUnderlineForeground;
    if (inverse) {
      if (slash) {
        colour = (colour & 0x088F) | 0x0007;
        foreground &= 0x88F8;
      } else {
        colour = (colour & 0x08F8) | 0x0070;
        foreground &= 0x888F;
      }
    }
    // An underlined colour that would come out black on black is made blue,
    // so the underline can be seen on a monochrome adapter.
    if ((foreground & 0x8800) != 0 && ((foreground | colour) & 0x77) == 0) foreground |= 1;
    slots[slot] = slash ? (colour << 4) | foreground : colour | foreground;
    ++slot;
    ++stored;
    foreground = colour = 0;
    inverse = underline = blank = slash = false;
  }

  void letter(char c) {
    switch (upper_ascii(c)) {
      case 'B': colour |= 1; break;
      case 'G': colour |= 2; break;
      case 'R': colour |= 4; break;
      case 'W': colour = 7; break;
      case 'N': colour = 0; break;
      case 'I': inverse = true; break;
      case 'U': underline = true; break;
      case 'X': blank = true; break;
      case '+': foreground |= 0x08; break;
      case '*': foreground |= 0x80; break;
      case '/': slash_seen(); break;
      case ',':
      case '\0': close_entry(); break;
      default: break;  // counts as a character of the entry, nothing more
    }
  }

  void run(std::string_view colours) {
    // The terminating zero is read too: it closes the last entry.
    std::size_t i = 0;
    while (i <= colours.size()) {
      char c = i < colours.size() ? colours[i] : '\0';
      if (is_digit(c)) {
        int value = 0;
        std::size_t digits = 0;
        while (i < colours.size() && is_digit(colours[i])) {
          if (digits++ < kMaxDigits) value = value * 10 + (colours[i] - '0');
          ++i;
        }
        colour = value & 0x0F;
        ++counter;
        c = i < colours.size() ? colours[i] : '\0';
      }
      ++counter;
      letter(c);
      ++i;
    }
  }
};

void append_part(std::string& out, ColourValue bits, bool underlined) {
  if (underlined) {
    out += 'U';
  } else if ((bits & 7) == 7) {
    out += 'W';
  } else if ((bits & 7) == 0) {
    out += 'N';
  } else {
    if (bits & 1) out += 'B';
    if (bits & 2) out += 'G';
    if (bits & 4) out += 'R';
  }
}

}  // namespace

ColourTable::ColourTable() : slots_(kDefaultSlots.begin(), kDefaultSlots.end()) {}

int apply_colour_spec(ColourTable& table, const char* colours) {
  if (colours == nullptr) return 1;
  return apply_colour_spec(table, std::string_view(colours));
}

int apply_colour_spec(ColourTable& table, std::string_view colours) {
  // The text ends at its terminating zero, wherever that is.
  colours = colours.substr(0, colours.find('\0'));
  auto& slots = table.slots();
  if (colours.empty()) std::copy(kDefaultSlots.begin(), kDefaultSlots.end(), slots.begin());
  SpecParser parser{table};
  parser.run(colours);
  if (parser.stored == 2 || parser.stored == 3) slots[kSlotUnselected] = slots[kSlotEnhanced];
  table.set_slot_in_use(kSlotStandard);
  return 0;
}

std::string colour_spec_text(const ColourTable& table) {
  std::string out;
  bool first = true;
  for (ColourValue value : table.slots()) {
    if (out.size() >= kTextLimit) break;
    if (!first) out += ',';
    first = false;
    append_part(out, value, (value & kUnderlineForeground) != 0);
    if (value & 0x08) out += '+';
    out += '/';
    append_part(out, value >> 4, (value & kUnderlineBackground) != 0);
    if (value & 0x80) out += '*';
  }
  return out;
}

}  // namespace jq
