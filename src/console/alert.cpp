/*
 * Implements ALERT. The message becomes lines: it is split at semicolons and wrapped, or an array
 * gives one line per string element. The options become choice texts, and a colour string becomes
 * a normal and a highlight pair. alert_layout turns these and the screen size into box corners and
 * columns. AlertDialog draws the box and loops on INKEY until a choice is taken or Escape is
 * pressed, and ALERT saves and restores the covered screen, the cursor and the open batches around
 * it. The NOALERT switch is looked up once and cached until reset_alert_switch or __NONOALERT
 * changes the cache.
 */
#include "console/alert.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "console/colour.hpp"
#include "console/console_state.hpp"
#include "console/key_table.hpp"
#include "console/keyboard.hpp"
#include "console/screen.hpp"
#include "runtime/date.hpp"
#include "runtime/number_format.hpp"
#include "runtime/switches.hpp"
#include "runtime/text.hpp"

namespace jq {

namespace {

// The single frame with a blank fill, so the box's inside is cleared.
constexpr std::string_view kAlertFrame = "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3 ";
static_assert(kAlertFrame.size() == 9);

// Indexed by a numeric colour from 0 to 15; letters_for uses it to turn, for example, 12 into
// "R+".
constexpr std::array<std::string_view, 16> kColourLetters = {"N",  "B",  "G",  "BG",  "R",  "RB",  "GR",  "W",
                                                             "N+", "B+", "G+", "BG+", "R+", "RB+", "GR+", "W+"};
// Names a colour part may use once "*" and "+" are removed and it is uppercased.
constexpr std::array<std::string_view, 9> kColourNames = {"B", "BG", "G", "GR", "N", "R", "RB", "W", ""};

// Unset until the first ALERT asks for the switch; after that it holds the cached answer.
std::optional<bool>& no_alert() {
  static std::optional<bool> value;
  return value;
}

// INT of the dialog's arithmetic: the fraction dropped towards zero.
int int_of(double value) { return static_cast<int>(std::trunc(value)); }

std::string without(std::string_view text, std::string_view drop) {
  std::string out;
  for (char c : text) {
    if (drop.find(c) == std::string_view::npos) out += c;
  }
  return out;
}

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Accepts 0 to 15 in at most two digits, or a name from kColourNames; case, "*" and "+" are
// ignored, so "gr+*" and "7" pass while "16" and "007" fail.
bool valid_colour_name(std::string_view name) {
  std::string bare = to_upper_ascii(without(name, "*+"));
  if (all_digits(bare)) return bare.size() <= 2 && std::stoi(bare) <= 15;
  return std::find(kColourNames.begin(), kColourNames.end(), bare) != kColourNames.end();
}

// Numeric names become letters and lose their "*" and "+": "12" gives "R+", "7*" gives "W". Letter
// names come back as given, keeping their case and modifiers.
std::string letters_for(const std::string& name) {
  if (name.empty() || name[0] < '0' || name[0] > '9') return name;
  int number = std::stoi(without(name, "*+"));
  return std::string(kColourLetters[static_cast<std::size_t>(std::min(number, 15))]);
}

struct ColourPair {
  std::string foreground;
  std::string background;
  bool valid = false;
};

// "fg/bg", or "fg" alone with the default background; the "/" counts only
// after the first character.
ColourPair split_colour(std::string_view part, std::string_view default_background) {
  ColourPair pair;
  std::size_t slash = part.size() > 1 ? part.find('/', 1) : std::string_view::npos;
  if (slash != std::string_view::npos) {
    pair.foreground = std::string(part.substr(0, slash));
    pair.background = std::string(part.substr(slash + 1));
  } else {
    pair.foreground = std::string(part);
    pair.background = std::string(default_background);
  }
  // A pair counts only if the foreground is nonempty and both halves are known names; only then
  // are numbers turned into letters.
  pair.valid = !pair.foreground.empty() && valid_colour_name(pair.foreground) && valid_colour_name(pair.background);
  if (pair.valid) {
    pair.foreground = letters_for(pair.foreground);
    pair.background = letters_for(pair.background);
  }
  return pair;
}

// An empty background yields the foreground alone, with no slash.
std::string joined(const std::string& foreground, const std::string& background) {
  return background.empty() ? foreground : foreground + "/" + background;
}

// Text for a non-array message: strings as they are, numbers through number_text, dates as date
// text, logicals as .T. or .F., anything else as NIL.
std::string message_text(const Item& message) {
  switch (message.type()) {
    case ItemType::string: return message.as_string();
    case ItemType::integer:
    case ItemType::long_integer:
    case ItemType::floating: return number_text(message);
    case ItemType::date: return date_to_text(message.as_date());
    case ItemType::logical: return message.as_logical() ? ".T." : ".F.";
    default: return "NIL";
  }
}

// An array gives one line per string element, neither split at ";" nor wrapped; other elements are
// dropped, so an array without strings gives no lines.
std::vector<std::string> message_lines(const Item& message) {
  if (!message.is_array()) return alert_lines(message_text(message));
  std::vector<std::string> lines;
  for (const Item& element : message.as_array()) {
    if (element.is_string()) lines.push_back(element.as_string());
  }
  return lines;
}

// Non-string and all-blank options are skipped; when none remains, the single choice is "Ok".
std::vector<std::string> choice_texts(const Item& options) {
  std::vector<std::string> texts;
  if (options.is_array()) {
    for (const Item& option : options.as_array()) {
      if (!option.is_string()) continue;
      const std::string& text = option.as_string();
      if (text.find_first_not_of(' ') == std::string::npos) continue;
      texts.push_back(text);
    }
  }
  if (texts.empty()) texts.emplace_back("Ok");
  return texts;
}

// Looks the switch up only on the first call; the cached answer stands until reset_alert_switch
// clears it or __NONOALERT sets it to false.
bool no_alert_switch() {
  if (!no_alert()) no_alert() = switch_present("NOALERT");
  return *no_alert();
}

// The dialog on the screen, from drawing to putting the screen back.
class AlertDialog {
 public:
  // Holds references only, so the layout, lines and colours must outlive the dialog, as ALERT's
  // locals do.
  AlertDialog(const AlertLayout& layout, const std::vector<std::string>& lines, const AlertColours& colours)
      : layout_(layout), lines_(lines), colours_(colours) {}

  // Returns the 1-based choice taken, or 0 for Escape. Enter, Space and key::kNone take the
  // highlighted choice, which starts at 1. The caller's delay goes to INKEY only until the first
  // arrow or tab; after that the wait is 0. Left and right wrap around: with three choices, Left
  // on 1 goes to 3. A key that matches nothing redraws and waits again.
  int run(double delay) {
    draw_box();
    int current = 1;
    double limit = delay;
    const int count = static_cast<int>(layout_.choices.size());
    for (;;) {
      draw_choices(current);
      std::array<Item, 2> wait = {Item(limit), Item(255)};
      int code = static_cast<int>(INKEY(wait).as_int64());
      if (code == key::kEnter || code == key::kSpace || code == key::kNone) return current;
      if (code == key::kEscape) return 0;
      if (code == key::kLeftDown) {
        // A click away from every choice keeps the dialog open.
        if (int hit = clicked(); hit != 0) return hit;
        continue;
      }
      if (code == key::kLeft || code == key::kShiftTab) {
        if (count > 1) current = current == 1 ? count : current - 1;
        limit = 0;
        continue;
      }
      if (code == key::kRight || code == key::kTab) {
        if (count > 1) current = current == count ? 1 : current + 1;
        limit = 0;
        continue;
      }
      if (int hot = hot_key(code); hot != 0) return hot;
    }
  }

 private:
  void draw_box() {
    DISPBOX(Item(layout_.top), Item(layout_.left), Item(layout_.bottom), Item(layout_.right),
            Item(std::string(kAlertFrame)), Item(colours_.normal));
    // The text lines fill the rows below the top frame, each at its centred column.
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      DISPOUTAT(Item(layout_.top + 1 + static_cast<int>(i)), Item(layout_.line_columns[i]), Item(lines_[i]),
                Item(colours_.normal));
    }
  }

  // All choices are redrawn in the normal colour first, which clears the previous highlight.
  void draw_choices(int current) {
    for (std::size_t i = 0; i < layout_.choices.size(); ++i) show_choice(i, colours_.normal);
    show_choice(static_cast<std::size_t>(current - 1), colours_.highlight);
  }

  void show_choice(std::size_t index, const std::string& colour) {
    const AlertChoice& choice = layout_.choices[index];
    // A choice is drawn with a blank on each side, so it covers column through column + size + 1.
    DISPOUTAT(Item(layout_.choice_row), Item(choice.column), Item(" " + choice.text + " "), Item(colour));
  }

  // Hits only on the choice row, within the span show_choice draws; returns the 1-based choice or
  // 0.
  int clicked() const {
    ConsoleDevice& device = console_device();
    if (device.mouse_row() != layout_.choice_row) return 0;
    int col = device.mouse_column();
    for (std::size_t i = 0; i < layout_.choices.size(); ++i) {
      const AlertChoice& choice = layout_.choices[i];
      int last = choice.column + static_cast<int>(choice.text.size()) + 1;
      if (col >= choice.column && col <= last) return static_cast<int>(i) + 1;
    }
    return 0;
  }

  // Compares the key code's low byte, uppercased, with each choice's hot key; when first letters
  // repeat, the earliest choice wins.
  int hot_key(int code) const {
    char typed = upper_ascii(static_cast<char>(code & 0xFF));
    for (std::size_t i = 0; i < layout_.choices.size(); ++i) {
      if (layout_.choices[i].hot_key == typed) return static_cast<int>(i) + 1;
    }
    return 0;
  }

  const AlertLayout& layout_;
  const std::vector<std::string>& lines_;
  const AlertColours& colours_;
};

}  // namespace

// Splitting keeps empty pieces, so "" gives one empty line and "a;" gives "a" and "". A line over
// 58 characters is cut after the last blank or tab at or before position 58, or hard at 58 if
// there is none. The head loses its trailing blanks and the tail becomes the next line, which the
// loop checks in turn. For example, 70 characters with a blank at position 50 become lines of 49
// and 20 characters.
std::vector<std::string> alert_lines(std::string_view message) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t semicolon = message.find(';', start);
    lines.emplace_back(message.substr(start, semicolon == std::string_view::npos ? semicolon : semicolon - start));
    if (semicolon == std::string_view::npos) break;
    start = semicolon + 1;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].size() <= kAlertLineWidth) continue;
    std::string line = lines[i];
    std::size_t cut = kAlertLineWidth;  // 1-based position of the last character kept
    for (std::size_t pos = kAlertLineWidth; pos >= 1; --pos) {
      if (line[pos - 1] == ' ' || line[pos - 1] == '\t') {
        cut = pos;
        break;
      }
    }
    lines[i] = std::string(trim_right_blanks(std::string_view(line).substr(0, cut)));
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(i) + 1, line.substr(cut));
  }
  return lines;
}

// Spaces are dropped first, and empty text keeps the defaults W+/R and W+/B. The part before the
// first comma is the normal pair: background R when none is given, W+/R when invalid. The part
// after it is the highlight: background B when none is given, with its "+" and "*" removed, W+/B
// when invalid. Without a highlight part the normal pair is swapped, so "W+/G" gives the highlight
// "G/W".
AlertColours alert_colours(std::string_view text) {
  AlertColours colours;
  std::string compact = without(text, " ");
  if (compact.empty()) return colours;
  std::size_t comma = compact.find(',');
  std::string normal_part = compact.substr(0, comma);
  std::string highlight_part = comma == std::string::npos ? std::string() : compact.substr(comma + 1);

  ColourPair normal = split_colour(normal_part, "R");
  if (!normal.valid) normal = ColourPair{"W+", "R", true};
  colours.normal = joined(normal.foreground, normal.background);

  if (!highlight_part.empty()) {
    ColourPair highlight = split_colour(highlight_part, "B");
    colours.highlight =
        highlight.valid ? joined(highlight.foreground, without(highlight.background, "+*")) : std::string("W+/B");
  } else if (normal.foreground.empty() || normal.background.empty()) {
    colours.highlight = "W+/B";
  } else {
    colours.highlight = normal.background + "/" + without(normal.foreground, "+*");
  }
  return colours;
}

// Each choice takes its text plus 4 columns, one-line messages get 4 extra columns, and int_of
// rounds half up. E.g. 24 rows by 79 columns, one line "Hello" and the choice "Ok": width max(11,
// 8) = 11, top 10, left 33, bottom 14, right 45; the line sits on row 11 at column 37, and the
// choice row is 13, starting at column 37.
AlertLayout alert_layout(const std::vector<std::string>& lines, const std::vector<std::string>& choices, int max_row,
                         int max_col) {
  AlertLayout layout;
  const int n = static_cast<int>(lines.size());
  int text_width = 0;
  for (const std::string& line : lines) text_width = std::max(text_width, static_cast<int>(line.size()));
  int choices_width = 0;
  for (const std::string& choice : choices) choices_width += static_cast<int>(choice.size()) + 4;

  layout.width = std::max(text_width + 2 + (n == 1 ? 4 : 0), choices_width + 2);
  layout.top = int_of((max_row - (n + 4)) / 2.0 + 0.5);
  layout.left = int_of((max_col - (layout.width + 2)) / 2.0 + 0.5);
  layout.bottom = layout.top + n + 3;
  layout.right = layout.left + layout.width + 1;
  for (const std::string& line : lines) {
    layout.line_columns.push_back(layout.left + 1 + int_of((layout.width - static_cast<int>(line.size())) / 2.0 + 0.5));
  }
  layout.choice_row = layout.top + n + 2;
  // The choice block is centred with the half dropped, then moved 2 columns in; each following
  // choice starts text size + 4 columns on, which leaves two blanks between drawn choices.
  int column = layout.left + int_of((layout.width - choices_width) / 2.0) + 2;
  for (const std::string& text : choices) {
    // The hot key is the first letter uppercased, or '\0' for an empty text.
    layout.choices.push_back({text, text.empty() ? '\0' : upper_ascii(text[0]), column});
    column += static_cast<int>(text.size()) + 4;
  }
  return layout;
}

Item ALERT(std::span<const Item> arguments) {
  // NIL when NOALERT is in force or no argument is given; missing later arguments read as NIL.
  if (no_alert_switch() || arguments.empty()) return Item();
  auto argument = [&](std::size_t i) { return i < arguments.size() ? arguments[i] : Item(); };
  std::vector<std::string> lines = message_lines(arguments[0]);
  std::vector<std::string> choices = choice_texts(argument(1));
  Item colour = argument(2);
  AlertColours colours = colour.is_string() ? alert_colours(colour.as_string()) : AlertColours{};
  // A non-numeric delay counts as 0.
  double delay = argument(3).is_number() ? argument(3).as_double() : 0.0;

  AlertLayout layout = alert_layout(lines, choices, max_row(), max_col());

  // The dialog must reach the console at once, whatever batch the caller
  // has open; the batches are given back afterwards.
  const int depth = static_cast<int>(DISPCOUNT().as_int64());
  for (int i = 0; i < depth; ++i) DISPEND();
  Item row = ROW();
  Item col = COL();
  // The cursor shape is set to 0 while the dialog shows; the value SETCURSOR returns here is
  // handed back to it afterwards.
  Item shape = SETCURSOR(Item(0));
  // Only the box's rectangle is saved, and RESTSCREEN puts exactly that rectangle back.
  Item saved = SAVESCREEN(Item(layout.top), Item(layout.left), Item(layout.bottom), Item(layout.right));

  AlertDialog dialog(layout, lines, colours);
  int result = dialog.run(delay);
  RESTSCREEN(Item(layout.top), Item(layout.left), Item(layout.bottom), Item(layout.right), saved);
  SETCURSOR(shape);
  SETPOS(row, col);
  // Reopens as many batches as were closed, so DISPCOUNT reads as before the call.
  for (int i = 0; i < depth; ++i) DISPBEGIN();
  return Item(result);
}

// Once the cache is false, no later ALERT consults the switch until reset_alert_switch clears the
// cache.
Item __NONOALERT() {
  no_alert() = false;
  return Item();
}

void reset_alert_switch() { no_alert().reset(); }

}  // namespace jq
