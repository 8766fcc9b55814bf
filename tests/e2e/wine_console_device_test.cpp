// The Windows console binding's own tests (Win32ConsoleDeviceTest in the
// Windows console_tests.exe) need a console, which CTest's runs under wine
// do not have. Here they run inside one: wine started from a terminal with
// its output going to a file gives the program a console of its own (an
// 80 x 150 buffer not tied to the terminal), where buffer and window sizes,
// cursor sizes and the input queue behave as on Windows.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "support/job_terminal.hpp"
#include "support/temp_dir.hpp"
#include "support/wine_runner.hpp"

namespace jq {
namespace {

constexpr const char* kConsoleTests = "tests/console/console_tests.exe";

// The inner run's report as this test shows it: CTest takes a "[  SKIPPED ]"
// anywhere in a test's output for the test skipping, which would turn a
// failure that quotes an inner skip into a skip.
std::string shown(std::string report) {
  const std::string skipped = "[  SKIPPED ]";
  for (std::size_t at = report.find(skipped); at != std::string::npos; at = report.find(skipped, at)) {
    report.replace(at, skipped.size(), "[ skipped inside ]");
  }
  return report;
}

TEST(WineConsoleDeviceTest, TheBindingsTestsPassInsideAConsole) {
  const test::WineRunner wine;
  JQ_REQUIRE_WINE_PROGRAM(wine, kConsoleTests);
  test::TempDir folder;
  const std::filesystem::path report = folder.path() / "report.txt";
  test::JobInTerminal run(folder.path(), wine.shell_command({kConsoleTests, "--gtest_filter=Win32ConsoleDevice*"}) +
                                             " > " + test::shell_quote(report.string()) + " 2>&1");
  auto end = run.wait_for_end(120000);
  ASSERT_TRUE(end.has_value()) << "the tests did not end:\n" << shown(test::read_file(report));
  const std::string output = shown(test::read_file(report));
  EXPECT_EQ(end->exit_code, 0) << output;
  std::smatch passed;
  ASSERT_TRUE(std::regex_search(output, passed, std::regex(R"(\[  PASSED  \] (\d+) tests?)"))) << output;
  EXPECT_GE(std::stoi(passed[1].str()), 10) << output;
  // Every one ran inside the console: none skipped for the want of one.
  EXPECT_EQ(output.find("no console"), std::string::npos) << output;
  RecordProperty("device_tests_passed", passed[1].str());
}

}  // namespace
}  // namespace jq
