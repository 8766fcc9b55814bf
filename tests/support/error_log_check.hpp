// Reads an error.log line by line against what it must hold: the title
// lines, the run's date and time, the settings with their start values,
// the error's values, the trace and the screen dump (or its absence).
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/error_log_settings.hpp"

namespace jq::test {

// One trace line of the log. A line number or module left empty is not compared.
struct TraceEntry {
  std::string name;
  std::optional<int> line;            // unknown when nothing else showed it
  std::optional<std::string> module;  // likewise
};

struct ErrorLogExpectation {
  std::string application;  // element 0 of the argument vector
  std::string subsystem;
  std::string subcode;
  std::string can_default;  // "True" or "False"
  std::string description;
  std::string operation;
  std::string file;
  std::string os_code;
  std::vector<TraceEntry> trace;                   // the raising routine first
  std::optional<std::vector<std::string>> screen;  // rows of the dump; none without a screen
  // The log's date must match one of these two moments, and its time must lie between them with
  // one second of slack.
  std::time_t started = 0;                         // the run lies between these two moments
  std::time_t ended = 0;
};

// The lines of a file whose every line ends in CR LF.
inline std::vector<std::string> crlf_lines(const std::string& text, bool& well_formed) {
  std::vector<std::string> lines;
  // A text that does not end in CR LF is malformed even when every inner split is sound. An empty
  // text gives no lines and is malformed.
  well_formed = text.size() >= 2 && text.substr(text.size() - 2) == "\r\n";
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    // The tail after the last CR LF has no terminator. It becomes a line of its own and marks the
    // text malformed.
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      well_formed = false;
      break;
    }
    lines.push_back(text.substr(start, end - start));
    // A lone CR or LF inside a line also marks the text malformed, since only the pair separates
    // lines.
    if (lines.back().find('\n') != std::string::npos || lines.back().find('\r') != std::string::npos) {
      well_formed = false;
    }
    start = end + 2;
  }
  return lines;
}

// `text` centred in `width` characters with `fill`.
inline std::string centred(const std::string& text, std::size_t width, char fill) {
  // Text at least as wide as width is cut to width, not centred.
  if (text.size() >= width) return text.substr(0, width);
  // The odd spare column goes to the right: 24 characters in 79 leave 27 fill on the left and 28
  // on the right, as expect_error_log checks.
  const std::size_t left = (width - text.size()) / 2;
  return std::string(left, fill) + text + std::string(width - text.size() - left, fill);
}

// A line number with the picture 999,999.
inline std::string picture_999_999(int n) {
  // Right-aligned in 7 columns, with a comma before the last three digits: 1234 gives "  1,234"
  // and 42 gives "     42".
  std::string digits = std::to_string(n);
  std::string out;
  if (digits.size() > 3)
    out = digits.substr(0, digits.size() - 3) + "," + digits.substr(digits.size() - 3);
  else
    out = digits;
  return std::string(out.size() < 7 ? 7 - out.size() : 0, ' ') + out;
}

// The local date of when, in the log's form, for example "07/15/99".
inline std::string date_mm_dd_yy(std::time_t when) {
  std::tm t{};
  localtime_r(&when, &t);
  char buffer[16];
  std::strftime(buffer, sizeof buffer, "%m/%d/%y", &t);
  return buffer;
}

// Seconds since local midnight, so a logged time of day can be compared with the run's bounds.
inline int seconds_of_day(std::time_t when) {
  std::tm t{};
  localtime_r(&when, &t);
  return t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec;
}

// Walks the log top to bottom with the single cursor i: next() takes a line, and value_after
// checks a label prefix and returns the rest. Titles and the dump section take different forms
// depending on e.screen.
inline void expect_error_log(const std::string& content, const ErrorLogExpectation& e) {
  bool well_formed = false;
  const std::vector<std::string> lines = crlf_lines(content, well_formed);
  EXPECT_TRUE(well_formed) << "every line ends in CR LF";
  // With fewer than 67 lines the check stops at once and prints the whole content.
  ASSERT_GE(lines.size(), 67u) << content;
  std::size_t i = 0;
  // Past the end it returns a fixed placeholder, so a short log fails comparisons instead of
  // reading out of range.
  auto next = [&]() -> const std::string& {
    static const std::string kMissing = "(no such line)";
    return i < lines.size() ? lines[i++] : kMissing;
  };
  auto value_after = [&](const std::string& label) {
    const std::string& line = next();
    EXPECT_EQ(line.substr(0, label.size()), label) << "line " << i;
    // A line shorter than its label gives an empty value after the prefix check has already
    // failed.
    return line.size() >= label.size() ? line.substr(label.size()) : std::string();
  };

  EXPECT_EQ(next(), std::string(31, '*') + " Error log file " + std::string(32, '*'));
  EXPECT_EQ(next(), "");
  const std::string date = value_after("Date ............: ");
  // The run may cross midnight, so the date at either end is accepted.
  EXPECT_TRUE(date == date_mm_dd_yy(e.started) || date == date_mm_dd_yy(e.ended)) << date;
  const std::string time = value_after("Time ............: ");
  ASSERT_TRUE(std::regex_match(time, std::regex("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]"))) << time;
  // "13:05:09" gives 13*3600 + 5*60 + 9 = 47109 seconds.
  const int at = std::stoi(time.substr(0, 2)) * 3600 + std::stoi(time.substr(3, 2)) * 60 + std::stoi(time.substr(6));
  // When the run crosses midnight the start's seconds exceed the end's, and the range check is
  // left out.
  if (seconds_of_day(e.started) <= seconds_of_day(e.ended)) {  // not across midnight
    EXPECT_GE(at, seconds_of_day(e.started) - 1) << time;
    EXPECT_LE(at, seconds_of_day(e.ended) + 1) << time;
  }
  EXPECT_TRUE(std::regex_match(value_after("Available Memory : "), std::regex("[0-9]+")));
  EXPECT_EQ(next(), "Multi Threading  : No");
  EXPECT_EQ(next(), "VM Optimization  : 0");
  EXPECT_EQ(next(), "Application      : " + e.application);
  EXPECT_NE(value_after("Operating System : "), "");
  EXPECT_NE(value_after("Compiler         : "), "");
  EXPECT_NE(value_after("Morvelin Version : "), "");
  EXPECT_NE(value_after("Build Date       : "), "");
  EXPECT_EQ(next(), "");
  EXPECT_EQ(next(), std::string(26, '-') + " Environmental Information " + std::string(26, '-'));
  // Index 13 is the Environmental Information title, which must be 26 + 27 + 26 = 79 characters
  // wide.
  EXPECT_EQ(lines[13].size(), 79u);
  EXPECT_EQ(next(), "");
  for (const std::string& setting : start_settings_lines()) EXPECT_EQ(next(), setting) << "line " << i;
  EXPECT_EQ(next(), "");
  // With a screen the title is centred in '=' fill. Without one it has a single trailing space and
  // no fill.
  if (e.screen) {
    EXPECT_EQ(next(), centred("Detailed Work Area Items", 79, '='));
    EXPECT_EQ(lines[i - 1], std::string(27, '=') + "Detailed Work Area Items" + std::string(28, '='));
  } else {
    EXPECT_EQ(next(), "Detailed Work Area Items ");
  }
  EXPECT_EQ(next(), "");
  EXPECT_EQ(next(), "");
  if (e.screen) {
    EXPECT_EQ(next(), std::string(20, '+') + " Internal Error Handling Information  " + std::string(21, '+'));
  } else {
    EXPECT_EQ(next(), " Internal Error Handling Information  ");
  }
  EXPECT_EQ(next(), "");
  EXPECT_EQ(next(), "Subsystem Call ..: " + e.subsystem);
  EXPECT_EQ(next(), "System Code .....: " + e.subcode);
  EXPECT_EQ(next(), "Default Status ..: " + e.can_default);
  EXPECT_EQ(next(), "Description .....: " + e.description);
  EXPECT_EQ(next(), "Operation .......: " + e.operation);
  EXPECT_EQ(next(), "Arguments .......: ");
  EXPECT_EQ(next(), "Involved File ...: " + e.file);
  EXPECT_EQ(next(), "Dos Error Code ..: " + e.os_code);
  EXPECT_EQ(next(), "");
  EXPECT_EQ(next(), " Trace Through:");
  EXPECT_EQ(next(), std::string(16, '-'));
  // name padded to 21, " : ", the line in 999,999, " in Module: ", module
  const std::regex trace_line("(.{21}) : ([ 0-9,]{7}) in Module: (.*)");
  // Entries are read in the expectation's order, the raising routine first. An extra logged trace
  // line then fails the blank-line checks that follow.
  for (const TraceEntry& entry : e.trace) {
    const std::string& line = next();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, trace_line)) << line;
    std::string name = m[1].str();
    // The name is compared padded with spaces to its 21 columns.
    EXPECT_EQ(name, entry.name + std::string(21 - entry.name.size(), ' ')) << line;
    std::string number = m[2].str();
    std::string digits;
    // Spaces and commas are stripped to get the number, which is then re-rendered with
    // picture_999_999 to check the field's exact layout.
    for (char c : number) {
      if (c != ' ' && c != ',') digits += c;
    }
    ASSERT_FALSE(digits.empty()) << line;
    EXPECT_EQ(number, picture_999_999(std::stoi(digits))) << line;
    if (entry.line) {
      EXPECT_EQ(std::stoi(digits), *entry.line) << line;
    }
    if (entry.module) {
      EXPECT_EQ(m[3].str(), *entry.module) << line;
    }
    // A module must be present even when the test does not name one.
    EXPECT_NE(m[3].str(), "") << line;
  }
  EXPECT_EQ(next(), "");
  EXPECT_EQ(next(), "");
  if (e.screen) {
    EXPECT_EQ(next(), std::string(30, '#') + " Video Screen Dump " + std::string(30, '#'));
    EXPECT_EQ(next(), "");
    EXPECT_EQ(next(), "+" + std::string(80, '-') + "+");
    // Each row sits between '|' borders, inside border lines of 80 dashes.
    for (const std::string& row : *e.screen) EXPECT_EQ(next(), "|" + row + "|") << "dump line " << i;
    EXPECT_EQ(next(), "+" + std::string(80, '-') + "+");
    EXPECT_EQ(next(), "");
    EXPECT_EQ(next(), "");
  } else {
    EXPECT_EQ(next(), " Video Screen Dump not available");
  }
  // Every line must have been consumed, so nothing may follow the report.
  EXPECT_EQ(i, lines.size()) << "lines after the end of the report";
}

}  // namespace jq::test
