// jqjob.exe under wine, without a terminal as a scheduler starts it, and
// what it must leave byte for byte as it is: a table whose header length
// ends the field list too early is refused as damaged (exit code 1, the
// report in error.log); and a handle on the table that the job inherits
// and is told by the STDERR switch (on the command line or in CORVANE) to
// write its error stream to goes the way of a handle that is not open: the
// stream stays on standard error. The handle is handed down by
// build-win/e2e/e2e_table_handle_launcher.exe
// (tests/e2e/programs_win32/table_handle_launcher.cpp), as a Windows
// parent hands its child an inherited handle.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "damaged_tables.hpp"
#include "support/job_tables.hpp"
#include "support/temp_dir.hpp"
#include "support/wine_runner.hpp"

namespace jq {
namespace {

using test::DbfBuilder;
using test::job_record;

constexpr const char* kJob = "jqjob.exe";
constexpr const char* kLauncher = "e2e/e2e_table_handle_launcher.exe";

const test::WineRunner& wine() {
  static const test::WineRunner runner;
  return runner;
}

class WineDamagedHeaderTest : public ::testing::TestWithParam<test::DamagedTable> {};

TEST_P(WineDamagedHeaderTest, IsRefusedAndLeftAsItWas) {
  JQ_REQUIRE_WINE_PROGRAM(wine(), kJob);
  test::TempDir folder;
  folder.write("jq.dbf", GetParam().bytes);
  const test::RunResult run = wine().run({kJob}, folder.path());
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_EQ(run.err.rfind("Error DBFNTX/1012  Corruption detected: jq.dbf; report written to ", 0), 0u) << run.err;
  EXPECT_EQ(folder.read("jq.dbf"), GetParam().bytes);
  EXPECT_EQ(test::folder_names(folder.path()), (std::set<std::string>{"error.log", "jq.dbf"}));
}

INSTANTIATE_TEST_SUITE_P(Tables, WineDamagedHeaderTest, ::testing::ValuesIn(test::damaged_tables()),
                         [](const auto& info) { return info.param.name; });

// The job as the launcher starts it: its path as Windows programs under
// wine name it (drive Z: is the root of the Linux file tree).
std::string job_as_windows_names_it() {
  std::string path = "Z:" + wine().program(kJob).string();
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

TEST(WineErrorStreamOnTheTableTest, AnInheritedHandleOnTheTableTakesNoneOfTheStream) {
  JQ_REQUIRE_WINE_PROGRAM(wine(), kJob);
  JQ_REQUIRE_WINE_PROGRAM(wine(), kLauncher);
  // No KOPIE of 1 or less: the pass changes nothing, and any byte of the
  // diagnostics of INFO in the table would show.
  DbfBuilder table = test::job_table();
  table.record(job_record(' ', "a", "  7")).record(job_record(' ', "b", "  3"));
  test::TempDir folder;
  folder.write("jq.dbf", table.bytes());
  const test::RunResult run =
      wine().run({kLauncher, job_as_windows_names_it(), "//INFO", "//STDERR:%h"}, folder.path());
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(folder.read("jq.dbf"), table.bytes());
  EXPECT_NE(run.err.find("DS avail="), std::string::npos) << "the diagnostics went elsewhere than standard error:\n"
                                                          << run.err;
}

TEST(WineErrorStreamOnTheTableTest, SoDoesOneNamedInCorvaneWhenAnErrorIsReported) {
  JQ_REQUIRE_WINE_PROGRAM(wine(), kJob);
  JQ_REQUIRE_WINE_PROGRAM(wine(), kLauncher);
  // KOPIE is a logical field: comparing it with 1 raises an error while
  // the table is open, and its line goes out on the stream.
  DbfBuilder table({{"NAZWA", 'C', 10, 0}, {"KOPIE", 'L', 1, 0}});
  table.record(" a         F");
  test::TempDir folder;
  folder.write("jq.dbf", table.bytes());
  const test::RunResult run =
      wine().run({kLauncher, job_as_windows_names_it()}, folder.path(), {{"CORVANE", "STDERR:%h"}});
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_EQ(folder.read("jq.dbf"), table.bytes());
  EXPECT_NE(run.err.find("Error BASE/1075  Argument error"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace jq
