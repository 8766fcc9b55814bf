// What the job must leave byte for byte as it is, run without a terminal
// as a scheduler starts it: a table whose header length ends the field
// list too early is refused as damaged (exit code 1, the report in
// error.log and its line on standard error); and the table given to the
// job as the handle of its error stream, by the STDERR switch (on the
// command line or in CORVANE) or as standard error itself, takes none of
// the stream: a handle numbered by the switch goes the way of one that is
// not open (standard error), and standard output or error that is the
// table takes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "damaged_tables.hpp"
#include "support/job_tables.hpp"
#include "support/job_terminal.hpp"
#include "support/subprocess.hpp"
#include "support/temp_dir.hpp"

namespace jq {
namespace {

using test::DbfBuilder;
using test::job_record;

// The job in `folder` through the shell, for its redirections.
test::RunResult run_job(const test::TempDir& folder, const std::string& arguments_and_redirections,
                        const std::map<std::string, std::string>& environment = {}) {
  return test::run_program(
      {"/bin/sh", "-c", "exec " + test::shell_quote(test::job_program()) + " " + arguments_and_redirections},
      test::RunOptions{.folder = folder.path().string(), .environment = environment});
}

std::string real_folder(const test::TempDir& folder) { return std::filesystem::canonical(folder.path()).string(); }

class JobDamagedHeaderTest : public ::testing::TestWithParam<test::DamagedTable> {};

TEST_P(JobDamagedHeaderTest, IsRefusedAndLeftAsItWas) {
  test::TempDir folder;
  folder.write("jq.dbf", GetParam().bytes);
  const test::RunResult run = run_job(folder, "");
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "Error DBFNTX/1012  Corruption detected: jq.dbf; report written to " + real_folder(folder) +
                         "/error.log\n");
  EXPECT_EQ(folder.read("jq.dbf"), GetParam().bytes);
  EXPECT_EQ(test::folder_names(folder.path()), (std::set<std::string>{"error.log", "jq.dbf"}));
}

INSTANTIATE_TEST_SUITE_P(Tables, JobDamagedHeaderTest, ::testing::ValuesIn(test::damaged_tables()),
                         [](const auto& info) { return info.param.name; });

// A table the pass changes nothing in (no KOPIE of 1 or less), and one
// whose KOPIE is a logical field: the pass's comparison with 1 raises an
// error while the table is open, and the report goes out on the stream.
std::string untouched_table() {
  DbfBuilder table = test::job_table();
  table.record(job_record(' ', "a", "  7")).record(job_record(' ', "b", "  3"));
  return table.bytes();
}
std::string failing_table() {
  DbfBuilder table({{"NAZWA", 'C', 10, 0}, {"KOPIE", 'L', 1, 0}});
  table.record(" a         F");
  return table.bytes();
}
constexpr const char* kFailure = "Error BASE/1075  Argument error: > Arguments: ( [ 1] = Type: L Val: .F. [ 2] = ";

struct StreamCase {
  std::string name;
  bool failing;         // the table that raises an error, else the untouched one
  std::string command;  // arguments and redirections
  std::string corvane;  // the variable's value, when set
  int exit_code;
  std::string in_error_output;  // what standard error shows; empty: nothing at all
};

void PrintTo(const StreamCase& c, std::ostream* out) { *out << c.name; }

class JobErrorStreamOnTheTableTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(JobErrorStreamOnTheTableTest, WritesNothingIntoTheTable) {
  const StreamCase& c = GetParam();
  test::TempDir folder;
  const std::string table = c.failing ? failing_table() : untouched_table();
  folder.write("jq.dbf", table);
  std::map<std::string, std::string> environment;
  if (!c.corvane.empty()) environment["CORVANE"] = c.corvane;
  const test::RunResult run = run_job(folder, c.command, environment);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
  EXPECT_EQ(folder.read("jq.dbf"), table);
  if (c.in_error_output.empty()) {
    EXPECT_EQ(run.err, "");
  } else {
    EXPECT_NE(run.err.find(c.in_error_output), std::string::npos) << run.err;
  }
  EXPECT_EQ(run.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Handles, JobErrorStreamOnTheTableTest,
    ::testing::Values(
        // The diagnostics of INFO go to standard error instead.
        StreamCase{"SwitchOnTheCommandLine", false, "//INFO //STDERR:3 3<>jq.dbf", "", 0, "DS avail="},
        StreamCase{"SwitchInCorvaneWithAnError", true, "3<>jq.dbf", "STDERR:3", 1, kFailure},
        StreamCase{"SwitchNamingAnotherNumberOfTheTable", true, "//STDERR:7 7<>jq.dbf", "", 1, kFailure},
        // Standard error, or standard output chosen by the switch, that is
        // the table: the stream takes nothing.
        StreamCase{"StandardErrorIsTheTable", true, "2<>jq.dbf", "", 1, ""},
        StreamCase{"StandardOutputChosenIsTheTable", false, "//INFO //STDERR 1<>jq.dbf", "", 0, ""}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace jq
