// jqjob.exe in a Windows console whose buffer is taller and wider than its
// window, scrolled away from the top, as consoles with scrollback are: the
// dialog and the result window must be drawn where the user looks. The
// driver (programs_win32/console_window_driver.cpp) runs the job in its own
// console under wine, reads the visible window's cells once the screen is
// up, types one key and reports how the console was left.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/job_screens.hpp"
#include "support/job_tables.hpp"
#include "support/job_terminal.hpp"
#include "support/temp_dir.hpp"
#include "support/wine_runner.hpp"

namespace jq {
namespace {

using test::DbfBuilder;
using test::job_record;

constexpr const char* kDriver = "e2e/e2e_console_window_driver.exe";

// The frame bytes of the console's code page as the characters they show.
std::string shown_character(unsigned char byte) {
  static const std::map<unsigned char, std::string> kBoxes = {
      {0xC9, "╔"}, {0xCD, "═"}, {0xBB, "╗"}, {0xBA, "║"}, {0xBC, "╝"}, {0xC8, "╚"},
      {0xDA, "┌"}, {0xC4, "─"}, {0xBF, "┐"}, {0xB3, "│"}, {0xD9, "┘"}, {0xC0, "└"}};
  if (auto box = kBoxes.find(byte); box != kBoxes.end()) return box->second;
  return std::string(1, static_cast<char>(byte));
}

// A console colour (blue 1, green 2, red 4, bright 8) as the ANSI index the
// screen checks use (red 1, green 2, blue 4, bright 8).
int ansi_colour(int console) { return (console & 0x0A) | ((console & 1) << 2) | ((console & 4) >> 2); }

// What the driver reported: its items by name, and the visible window's
// cells when the awaited text showed.
struct DriverReport {
  std::map<std::string, std::string> items;
  test::TerminalScreen window;
};

DriverReport read_report(const std::string& text) {
  DriverReport report;
  std::istringstream lines(text);
  std::string line;
  std::vector<std::string> rows;
  while (std::getline(lines, line)) {
    const std::size_t space = line.find(' ');
    const std::string name = line.substr(0, space);
    const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
    if (name == "row" || name == "attr") {
      const std::size_t after_number = value.find(' ');
      const std::size_t r = std::stoul(value.substr(0, after_number));
      if (report.window.cells.size() <= r) report.window.cells.resize(r + 1);
      const std::string cells = value.substr(after_number + 1);
      auto& row = report.window.cells[r];
      if (name == "row") {
        row.resize(std::max(row.size(), cells.size()));
        for (std::size_t c = 0; c < cells.size(); ++c) row[c].text = shown_character(static_cast<unsigned char>(cells[c]));
      } else {
        row.resize(std::max(row.size(), cells.size() / 2));
        for (std::size_t c = 0; c + 1 < cells.size(); c += 2) {
          const int attribute = std::stoi(cells.substr(c, 2), nullptr, 16);
          row[c / 2].foreground = ansi_colour(attribute & 0x0F);
          row[c / 2].background = ansi_colour(attribute >> 4);
        }
      }
    } else {
      report.items[name] = value;
    }
  }
  return report;
}

struct WindowCase {
  const char* name;
  bool table;           // jq.dbf in the folder, or none (the open error's dialog)
  const char* awaited;  // the text the driver waits for in the window
  const char* key;      // then typed
  int exit_code;
};

void PrintTo(const WindowCase& c, std::ostream* out) { *out << c.name; }

class WineConsoleWindowTest : public ::testing::TestWithParam<WindowCase> {
 protected:
  // Runs the driver in `folder`, inside a console of wine's own (wine from
  // a terminal with its output in a file), and reads its report.
  DriverReport drive(const test::TempDir& folder, const WindowCase& c) {
    const std::filesystem::path report = folder.path() / "driver-report.txt";
    const std::filesystem::path output = folder.path() / "driver-output.txt";
    test::JobInTerminal run(folder.path(), wine_.shell_command({kDriver, c.awaited, c.key, report.filename().string()}) + " > " +
                                               test::shell_quote(output.string()) + " 2>&1");
    auto end = run.wait_for_end(4 * test::kPatienceMs);
    EXPECT_TRUE(end.has_value()) << "the driver did not end:\n" << test::file_text(output);
    if (end.has_value()) EXPECT_EQ(end->exit_code, 0) << test::file_text(output);
    DriverReport r = read_report(test::file_text(report));
    std::filesystem::remove(report);
    std::filesystem::remove(output);
    return r;
  }

  const test::WineRunner wine_;
};

TEST_P(WineConsoleWindowTest, TheScreenIsDrawnInTheVisibleWindowAndTheConsoleComesBack) {
  const WindowCase& c = GetParam();
  JQ_REQUIRE_WINE_PROGRAM(wine_, kDriver);
  JQ_REQUIRE_WINE_PROGRAM(wine_, "jqjob.exe");
  test::TempDir folder;
  DbfBuilder table = test::job_table();
  table.record(job_record(' ', "jeden", "  1")).record(job_record(' ', "dwa", "  7"));
  if (c.table) folder.write("jq.dbf", table.bytes());

  const DriverReport r = drive(folder, c);
  ASSERT_EQ(r.items.count("seen"), 1u) << "no report";
  ASSERT_EQ(r.items.at("seen"), "1") << "\"" << c.awaited << "\" never showed in the window";
  EXPECT_EQ(r.items.at("window-while"), "0 0 24 79") << "the window, 80 x 25, at the buffer's top-left";
  ASSERT_EQ(r.window.cells.size(), 25u);
  const test::TerminalScreen& seen = r.window;
  if (c.table) {
    EXPECT_TRUE(test::shows_result_window(seen, 1));
  } else {
    EXPECT_TRUE(test::shows_dialog(seen, {"Error DBFNTX/1001  Open error: jq.dbf", "(DOS Error 2)"},
                                   {"Quit", "Retry", "Default"}));
  }

  EXPECT_EQ(r.items.at("exit"), std::to_string(c.exit_code));
  EXPECT_EQ(r.items.at("buffer-after"), "120 150") << "the buffer keeps its size";
  EXPECT_EQ(r.items.at("window-after"), "0 0 24 79") << "the window keeps its size, at the top-left";
  EXPECT_EQ(r.items.at("below"), "scrollback below") << "rows below the window are left as they were";
  EXPECT_EQ(r.items.at("right"), "right of it") << "columns right of the window are left as they were";
  if (c.table) {
    EXPECT_EQ(folder.read("jq.dbf"), test::with_kopie(table.bytes(), table, 1, "  2"));
  } else {
    EXPECT_EQ(test::folder_names(folder.path()), std::set<std::string>{"error.log"});
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, WineConsoleWindowTest,
                         ::testing::Values(WindowCase{"ResultWindowThenAKey", true, "pozycji", "x", 0},
                                           WindowCase{"ResultWindowThenAltC", true, "pozycji", "alt-c", 0},
                                           WindowCase{"MissingTableDialogThenQuit", false, "(DOS Error 2)", "q", 1}),
                         [](const ::testing::TestParamInfo<WindowCase>& info) { return info.param.name; });

}  // namespace
}  // namespace jq
