// The Windows console given back usable on every way out of a run: the
// shell that started the program reads its next line with the modes it
// had (line input and echo), not with the program's (mouse records only),
// whichever way the run ended. The driver (programs_win32/
// console_modes_driver.cpp) plays that shell in a console of wine's own:
// it gives the console a shell's modes, runs the program there, takes the
// way out once the screen shows, and reports the modes before, during and
// after. The job itself takes the ways a user's keys give; the ways wine's
// console cannot give it (Ctrl+Break, the close event, an unrecoverable
// error) are taken by programs_win32/console_ways_out.cpp through the same
// process entry, start-up and shutdown.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/job_tables.hpp"
#include "support/job_terminal.hpp"
#include "support/temp_dir.hpp"
#include "support/wine_runner.hpp"

namespace jq {
namespace {

constexpr const char* kDriver = "e2e/e2e_console_modes_driver.exe";
constexpr const char* kWaysOut = "e2e/e2e_console_ways_out.exe";
constexpr const char* kNoBox = "-";

// The low five bits of an input mode: processed, line, echo, window and
// mouse input.
constexpr unsigned long kInputBits = 0x1F;
constexpr unsigned long kMouseInputOnly = 0x10;

struct WayOut {
  const char* name;
  std::vector<std::string> program;  // inside the Windows build folder, with its arguments
  bool table;                        // jq.dbf in the folder
  const char* wait;                  // on the screen before the key
  const char* key;
  const char* box;  // the title of the message box to answer, or kNoBox
  int exit_code;
};

void PrintTo(const WayOut& w, std::ostream* out) { *out << w.name; }

const WayOut kWays[] = {
    {"NormalEnd", {"jqjob.exe"}, true, "pozycji", "x", kNoBox, 0},
    {"QuitInTheDialog", {"jqjob.exe"}, false, " Quit ", "q", kNoBox, 1},
    {"AltC", {"jqjob.exe"}, true, "pozycji", "alt-c", kNoBox, 0},
    {"CtrlBreak", {kWaysOut, "break"}, false, "ways out: break", "g", kNoBox, 0},
    {"CloseEvent", {kWaysOut, "close"}, false, "ways out: close", "g", kNoBox, 0},
    {"UnrecoverableError", {kWaysOut, "memory"}, false, "ways out: memory", "g", "Unrecoverable error 9006: ", 1},
    {"UnrecoverableErrorBeforeTheConsolesRelease",
     {kWaysOut, "early"},
     false,
     "ways out: early",
     "g",
     "Unrecoverable error 9003: ",
     1},
};

std::map<std::string, std::string> read_report(const std::string& text) {
  std::map<std::string, std::string> items;
  std::istringstream lines(text);
  std::string name;
  std::string value;
  while (lines >> name >> value) items[name] = value;
  return items;
}

unsigned long mode(const std::map<std::string, std::string>& report, const std::string& name) {
  const auto item = report.find(name);
  return item == report.end() ? ~0ul : std::stoul(item->second, nullptr, 16);
}

class WineConsoleModesTest : public ::testing::TestWithParam<WayOut> {
 protected:
  const test::WineRunner wine_;
};

TEST_P(WineConsoleModesTest, TheConsoleModesComeBackAsTheyWere) {
  const WayOut& w = GetParam();
  JQ_REQUIRE_WINE_PROGRAM(wine_, kDriver);
  JQ_REQUIRE_WINE_PROGRAM(wine_, w.program[0]);
  test::TempDir folder;
  test::DbfBuilder table = test::job_table();
  table.record(test::job_record(' ', "jeden", "  1"));
  if (w.table) folder.write("jq.dbf", table.bytes());

  // wine from a terminal with its output in a file: a console of wine's
  // own, which the driver and the program share.
  std::vector<std::string> argv = {kDriver, "modes-report.txt", w.wait, w.key, w.box};
  argv.insert(argv.end(), w.program.begin(), w.program.end());
  const std::filesystem::path output = folder.path() / "driver-output.txt";
  test::JobInTerminal run(folder.path(),
                          wine_.shell_command(argv) + " > " + test::shell_quote(output.string()) + " 2>&1");
  auto end = run.wait_for_end(3 * test::kPatienceMs);
  ASSERT_TRUE(end.has_value()) << "the driver did not end:\n" << test::file_text(output);
  ASSERT_EQ(end->exit_code, 0) << test::file_text(output);

  const auto report = read_report(test::file_text(folder.path() / "modes-report.txt"));
  ASSERT_NE(mode(report, "input-running"), 0ul) << "the screen never showed \"" << w.wait << "\"";
  EXPECT_EQ(mode(report, "input-running") & kInputBits, kMouseInputOnly) << "the program's own mode while it ran";
  EXPECT_EQ(report.at("box"), w.box == std::string(kNoBox) ? "0" : "1") << "the unrecoverable error's notice";
  EXPECT_EQ(report.at("exit"), std::to_string(w.exit_code)) << test::file_text(output);
  EXPECT_EQ(mode(report, "input-after"), mode(report, "input-before")) << "the shell's line input and echo";
  EXPECT_EQ(mode(report, "output-after"), mode(report, "output-before"));
}

INSTANTIATE_TEST_SUITE_P(Ways, WineConsoleModesTest, ::testing::ValuesIn(kWays),
                         [](const ::testing::TestParamInfo<WayOut>& info) { return info.param.name; });

}  // namespace
}  // namespace jq
