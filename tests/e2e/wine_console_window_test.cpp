// jqjob.exe in a Windows console whose buffer is taller and wider than its
// window, scrolled away from the top, as consoles with scrollback are: the
// dialog and the result window must be drawn where the user looks, in the
// window where it stands, and the history above it must stay as it was. The
// driver (programs_win32/console_window_driver.cpp) runs the job in its own
// console under wine and copies the visible window's cells to a file as
// they change; once the whole screen is there, the test lets it type one
// key, and the driver reports how the console was left.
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
  static const std::map<unsigned char, std::string> kBoxes = {{0xC9, "╔"}, {0xCD, "═"}, {0xBB, "╗"}, {0xBA, "║"},
                                                              {0xBC, "╝"}, {0xC8, "╚"}, {0xDA, "┌"}, {0xC4, "─"},
                                                              {0xBF, "┐"}, {0xB3, "│"}, {0xD9, "┘"}, {0xC0, "└"}};
  if (auto box = kBoxes.find(byte); box != kBoxes.end()) return box->second;
  return std::string(1, static_cast<char>(byte));
}

// A console colour (blue 1, green 2, red 4, bright 8) as the ANSI index the
// screen checks use (red 1, green 2, blue 4, bright 8).
int ansi_colour(int console) { return (console & 0x0A) | ((console & 1) << 2) | ((console & 4) >> 2); }

// What the driver wrote: its items by name, and the visible window's cells.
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
        for (std::size_t c = 0; c < cells.size(); ++c)
          row[c].text = shown_character(static_cast<unsigned char>(cells[c]));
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
  bool table;       // jq.dbf in the folder, or none (the open error's dialog)
  const char* key;  // typed once the screen is whole
  int exit_code;
  const char* cursor_after;  // where the job leaves the console's cursor: the shell's prompt
};

void PrintTo(const WindowCase& c, std::ostream* out) { *out << c.name; }

// The screen the job shows first: the result window, or the dialog of the
// missing table.
::testing::AssertionResult shows_first_screen(const test::TerminalScreen& s, bool table) {
  if (s.cells.size() != 25 || s.cells[0].size() != 80) {
    return ::testing::AssertionFailure() << "the window is " << s.cells.size() << " rows";
  }
  if (table) return test::shows_result_window(s, 1);
  return test::shows_dialog(s, test::kMissingTableLines, test::kAllChoices);
}

class WineConsoleWindowTest : public ::testing::TestWithParam<WindowCase> {
 protected:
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

  // The driver runs inside a console of wine's own: wine from a terminal
  // with its output in a file.
  const std::filesystem::path output = folder.path() / "driver-output.txt";
  test::JobInTerminal run(folder.path(), wine_.shell_command({kDriver, c.key, "driver-report.txt"}) + " > " +
                                             test::shell_quote(output.string()) + " 2>&1");
  // The screen is drawn piece by piece: the window's copy is taken as
  // whole once it shows all of it.
  auto window = [&] { return read_report(test::file_text(folder.path() / "window.txt")); };
  test::eventually([&] { return static_cast<bool>(shows_first_screen(window().window, c.table)); },
                   2 * test::kPatienceMs);
  const DriverReport seen = window();
  folder.write("go", "");
  auto end = run.wait_for_end(2 * test::kPatienceMs);
  ASSERT_TRUE(end.has_value()) << "the driver did not end:\n" << test::file_text(output);
  EXPECT_EQ(end->exit_code, 0) << test::file_text(output);

  EXPECT_EQ(seen.items.count("window") ? seen.items.at("window") : "", "40 0 64 79")
      << "the window, 80 x 25, where it stood";
  EXPECT_TRUE(shows_first_screen(seen.window, c.table));

  const DriverReport r = read_report(test::file_text(folder.path() / "driver-report.txt"));
  ASSERT_EQ(r.items.count("typed"), 1u) << test::file_text(output);
  EXPECT_EQ(r.items.at("typed"), "1") << "the job ended before the key";
  EXPECT_EQ(r.items.at("exit"), std::to_string(c.exit_code));
  EXPECT_EQ(r.items.at("buffer-after"), "120 150") << "the buffer keeps its size";
  EXPECT_EQ(r.items.at("window-after"), "40 0 64 79") << "the window keeps its size and its place";
  EXPECT_EQ(r.items.at("history-lost"), "0") << "rows above the window keep their history";
  EXPECT_EQ(r.items.at("cursor-after"), c.cursor_after) << "inside the window, where the job left it";
  EXPECT_EQ(r.items.at("below"), "scrollback below") << "rows below the window are left as they were";
  EXPECT_EQ(r.items.at("right"), "right of it") << "columns right of the window are left as they were";
  for (const char* name : {"window.txt", "go", "driver-report.txt", "driver-output.txt"}) {
    std::filesystem::remove(folder.path() / name);
  }
  if (c.table) {
    EXPECT_EQ(folder.read("jq.dbf"), test::with_kopie(table.bytes(), table, 1, "  2"));
  } else {
    EXPECT_EQ(test::folder_names(folder.path()), std::set<std::string>{"error.log"});
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, WineConsoleWindowTest,
                         ::testing::Values(WindowCase{"ResultWindowThenAKey", true, "x", 0, "40 0"},
                                           WindowCase{"ResultWindowThenAltC", true, "alt-c", 0, "57 63"},
                                           WindowCase{"MissingTableDialogThenQuit", false, "q", 1, "47 0"}),
                         [](const ::testing::TestParamInfo<WindowCase>& info) { return info.param.name; });

}  // namespace
}  // namespace jq
