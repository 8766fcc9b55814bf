// The lines of the error log, in the order they are written.
#include <array>
#include <string>

#include "platform/clock.hpp"
#include "platform/process.hpp"
#include "process/default_error.hpp"
#include "process/error_log.hpp"
#include "runtime/call_stack.hpp"
#include "runtime/date.hpp"
#include "runtime/number_format.hpp"
#include "runtime/settings.hpp"
#include "runtime/switches.hpp"
#include "runtime/text.hpp"
#include "runtime/version.hpp"

namespace jq {

namespace {

// How a setting's value is worded: on_off and true_false pick which pair of words STRVALUE gives a
// logical (On/Off or True/False), and value leaves the choice to STRVALUE's default.
enum class Rendering { on_off, true_false, value };

// One report line: the label printed as it stands, and the number handed to args() so that SET
// reads that setting's current value.
struct SettingLine {
  const char* label;
  int number;
  Rendering rendering;
};

// Numbers 14, 21, 22 and 30 have no line, so the report follows the order of this array, not the
// setting numbers.
constexpr auto kSettingLines = std::to_array<SettingLine>({
    SettingLine{"Exact is ........: ", 1, Rendering::on_off},
    SettingLine{"Fixed is ........: ", 2, Rendering::on_off},
    SettingLine{"Decimals is at ..: ", 3, Rendering::value},
    SettingLine{"Date Format is ..: ", 4, Rendering::value},
    SettingLine{"Epoch is ........: ", 5, Rendering::value},
    SettingLine{"Path is .........: ", 6, Rendering::value},
    SettingLine{"Default is ......: ", 7, Rendering::value},
    SettingLine{"Exclusive is ....: ", 8, Rendering::on_off},
    SettingLine{"SoftSeek is .....: ", 9, Rendering::on_off},
    SettingLine{"Unique is .......: ", 10, Rendering::on_off},
    SettingLine{"Deleted is ......: ", 11, Rendering::on_off},
    SettingLine{"Cancel is .......: ", 12, Rendering::on_off},
    SettingLine{"Debug is ........: ", 13, Rendering::true_false},
    SettingLine{"Color is ........: ", 15, Rendering::value},
    SettingLine{"Cursor is .......: ", 16, Rendering::value},
    SettingLine{"Console is ......: ", 17, Rendering::on_off},
    SettingLine{"Alternate is ....: ", 18, Rendering::on_off},
    SettingLine{"AltFile is ......: ", 19, Rendering::value},
    SettingLine{"Device is .......: ", 20, Rendering::value},
    SettingLine{"Printer is ......: ", 23, Rendering::true_false},
    SettingLine{"PrintFile is ....: ", 24, Rendering::value},
    SettingLine{"Margin is .......: ", 25, Rendering::value},
    SettingLine{"Bell is .........: ", 26, Rendering::on_off},
    SettingLine{"Confirm is ......: ", 27, Rendering::on_off},
    SettingLine{"Escape is .......: ", 28, Rendering::on_off},
    SettingLine{"Insert is .......: ", 29, Rendering::on_off},
    SettingLine{"Intensity is ....: ", 31, Rendering::on_off},
    SettingLine{"Scoreboard is ...: ", 32, Rendering::on_off},
    SettingLine{"Delimeters is ...: ", 33, Rendering::on_off},
    SettingLine{"Delimchars is ...: ", 34, Rendering::value},
    SettingLine{"Wrap is .........: ", 35, Rendering::on_off},
    SettingLine{"Message is ......: ", 36, Rendering::value},
    SettingLine{"MCenter is ......: ", 37, Rendering::on_off},
});
// Adding or removing an entry stops the build until this count is changed too.
static_assert(kSettingLines.size() == 33, "lines 16 to 48 of the report");

constexpr int kFixedWidth = 79;  // lines 1 and 14, whatever the screen

// Keeps only the last two decimal digits, with a leading zero: 7 gives "07" and 123 gives "23".
std::string two_digits(int value) {
  return std::string(1, static_cast<char>('0' + value / 10 % 10)) + static_cast<char>('0' + value % 10);
}

// The clock is read once, so hour, minute and second come from the same reading, e.g. "09:05:03".
std::string time_text() {
  platform::LocalTime now = platform::local_time();
  return two_digits(now.hour) + ":" + two_digits(now.minute) + ":" + two_digits(now.second);
}

std::string trace_line(const std::string& name, int line, const std::string& module) {
  std::string padded = name.substr(0, 21);
  padded.resize(21, ' ');
  return padded + " : " + line_picture(line) + " in Module: " + module;
}

// Adds one line per entry in table order: the label, then the setting's current value as text.
void add_settings(std::vector<std::string>& lines) {
  for (const SettingLine& s : kSettingLines) {
    const Item value = SET(args(s.number));
    std::string text;
    switch (s.rendering) {
      case Rendering::on_off: text = STRVALUE(value, true).as_string(); break;
      case Rendering::true_false: text = STRVALUE(value, false).as_string(); break;
      case Rendering::value: text = STRVALUE(value).as_string(); break;
    }
    lines.push_back(s.label + text);
  }
}

// Without a screen copy this adds a single notice line; otherwise it adds a centred title, a blank
// line, a framed copy of rows 0 to last_row, and two blank lines.
void add_screen_dump(std::vector<std::string>& lines, const std::optional<ScreenCopy>& screen) {
  if (!screen) {
    lines.emplace_back(" Video Screen Dump not available");
    return;
  }
  const int w = screen->width;
  lines.push_back(centred(" Video Screen Dump ", w, '#'));
  lines.emplace_back("");
  // w+3 characters: two corners and w+1 dashes, which matches the w+1 columns each row prints
  // between its bars.
  std::string border(static_cast<std::size_t>(w + 3), '-');
  border.front() = '+';
  border.back() = '+';
  lines.push_back(border);
  // Each column takes two bytes and only the first of each pair (at col*2) is printed. With w 79 a
  // row spans 160 bytes, so row 1, column 0 is byte 160.
  const std::size_t row_bytes = static_cast<std::size_t>(w + 1) * 2;
  for (int row = 0; row <= screen->last_row; ++row) {
    std::string text = "|";
    for (int col = 0; col <= w; ++col) {
      const std::size_t at = static_cast<std::size_t>(row) * row_bytes + static_cast<std::size_t>(col) * 2;
      // Cells past the end of a short copy print as blanks instead of being read.
      text += at < screen->cells.size() ? screen->cells[at] : ' ';
    }
    lines.push_back(text + "|");
  }
  lines.push_back(border);
  lines.emplace_back("");
  lines.emplace_back("");
}

}  // namespace

// The odd fill character goes on the right. " Error log file " (16 characters) at width 79 gets 31
// '*' before it and 32 after. Text at least as wide as the width is cut to it, and a width of zero
// or less gives an empty string.
std::string centred(const std::string& text, int width, char fill) {
  if (width <= 0) return "";
  const auto w = static_cast<std::size_t>(width);
  if (text.size() >= w) return text.substr(0, w);
  std::string out(static_cast<std::size_t>((width - static_cast<int>(text.size())) / 2), fill);
  out += text;
  out.resize(w, fill);
  return out;
}

// Right-aligns the number in 7 columns, with a comma before the last three digits: 1234 gives "
// 1,234" and 999999 gives "999,999". A negative number or one above 999999 shows as seven
// asterisks.
std::string line_picture(int line) {
  if (line < 0 || line > 999999) return "*******";
  std::string digits = std::to_string(line);
  std::string text =
      digits.size() > 3 ? digits.substr(0, digits.size() - 3) + "," + digits.substr(digits.size() - 3) : digits;
  return std::string(7 - text.size(), ' ') + text;
}

// Strings come back unchanged. Numbers go through number_text with trailing blanks removed, dates
// through date_to_text, and logicals become On/Off when on_off is set, else True/False. Any other
// type gives an empty string.
Item STRVALUE(const Item& value, bool on_off) {
  switch (value.type()) {
    case ItemType::string: return value;
    case ItemType::integer:
    case ItemType::long_integer:
    case ItemType::floating: return Item(std::string(trim_right_blanks(number_text(value))));
    case ItemType::date: return Item(date_to_text(value.as_date()));
    case ItemType::logical:
      if (on_off) return Item(value.as_logical() ? "On" : "Off");
      return Item(value.as_logical() ? "True" : "False");
    default: return Item("");
  }
}

// Builds the report from top to bottom: header and system facts, settings, the work area heading,
// the error's fields, the trace, then the screen dump. The headings after the settings are centred
// to the screen's width when a copy exists and are left as plain text otherwise.
std::vector<std::string> error_log_lines(const ErrorObject& error, const std::optional<ScreenCopy>& screen) {
  std::vector<std::string> lines;
  lines.push_back(centred(" Error log file ", kFixedWidth, '*'));
  lines.emplace_back("");
  lines.push_back("Date ............: " + date_to_text(today()));
  lines.push_back("Time ............: " + time_text());
  lines.push_back("Available Memory : " +
                  STRVALUE(Item(static_cast<long long>(platform::available_memory_kb()))).as_string());
  lines.emplace_back("Multi Threading  : No");
  lines.emplace_back("VM Optimization  : 0");
  const auto& argv = argument_vector();
  // With an empty argument vector, the application name is left blank.
  lines.push_back("Application      : " + (argv.empty() ? std::string() : argv[0]));
  lines.push_back("Operating System : " + platform::os_description());
  lines.push_back("Compiler         : " + compiler_line());
  lines.push_back("Morvelin Version : " + runtime_version_line());
  lines.push_back("Build Date       : " + build_date_line());
  lines.emplace_back("");
  lines.push_back(centred(" Environmental Information ", kFixedWidth, '-'));
  lines.emplace_back("");
  add_settings(lines);
  lines.emplace_back("");
  lines.push_back(screen ? centred("Detailed Work Area Items", screen->width, '=') : "Detailed Work Area Items ");
  lines.emplace_back("");
  lines.emplace_back("");
  const std::string handling = " Internal Error Handling Information  ";
  lines.push_back(screen ? centred(handling, screen->width, '+') : handling);
  lines.emplace_back("");
  lines.push_back("Subsystem Call ..: " + error.subsystem);
  lines.push_back("System Code .....: " + STRVALUE(Item(error.subcode)).as_string());
  lines.push_back("Default Status ..: " + STRVALUE(Item(error.can_default)).as_string());
  lines.push_back("Description .....: " + error.description);
  lines.push_back("Operation .......: " + error.operation);
  lines.push_back("Arguments .......: " + ARGUMENTS(error).as_string());
  lines.push_back("Involved File ...: " + error.filename);
  lines.push_back("Dos Error Code ..: " + STRVALUE(Item(error.oscode)).as_string());
  lines.emplace_back("");
  lines.emplace_back(" Trace Through:");
  lines.emplace_back("----------------");
  // The first trace line is the procedure and line recorded on the error; if either is missing it
  // shows as blank and 0.
  lines.push_back(trace_line(error.procname.value_or(""), error.procline.value_or(0), error.modulename));
  auto frames = active_frames();
  // Walks frames from index stack_depth-2 down to 0, innermost first. For example, stack_depth 4
  // gives frames 2, 1, 0, while 1 or 0 adds no frame after the error's own line.
  for (std::size_t i = error.stack_depth >= 1 ? error.stack_depth - 1 : 0; i-- > 0;) {
    lines.push_back(trace_line(frames[i].name, frames[i].line, frames[i].module));
  }
  lines.emplace_back("");
  lines.emplace_back("");
  add_screen_dump(lines, screen);
  return lines;
}

}  // namespace jq
