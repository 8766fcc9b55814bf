// The job started the way a scheduler starts it: a new session with no
// controlling terminal and standard input from /dev/null. There is no
// screen and no key ever comes, so nothing may wait for one: the job does
// its work and ends by itself, and a failure ends with exit code 1 and an
// error log instead of a dialog nobody can answer, and with one line on
// standard error (what cron mails and the journal keeps) that names the
// error and where its report went.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/error_log_check.hpp"
#include "support/job_screens.hpp"
#include "support/job_tables.hpp"
#include "support/job_terminal.hpp"
#include "support/subprocess.hpp"
#include "support/temp_dir.hpp"

namespace jq {
namespace {

using test::DbfBuilder;
using test::job_record;

// Runs the job in `folder` in a session of its own (run_program starts it
// with setsid and standard input from /dev/null), killed at the deadline
// (the patience; the job's own waits add up to about six seconds).
test::RunResult run_unattended(const test::TempDir& folder) {
  return test::run_program({test::job_program()}, test::RunOptions{.folder = folder.path().string()});
}

void expect_ended_by_itself(const test::RunResult& run) {
  EXPECT_FALSE(run.timed_out) << "the job hung and was killed at the deadline";
  EXPECT_EQ(run.signal, 0);
}

TEST(JobWithoutTerminalTest, DoesItsWorkAndEndsByItself) {
  test::TempDir folder;
  DbfBuilder table = test::job_table();
  table.record(job_record(' ', "a", "  0"))
      .record(job_record(' ', "b", "  7"))
      .record(job_record('*', "c", "   "))
      .record(job_record(' ', "d", " -1"));
  const std::string before = table.bytes();
  folder.write("jq.dbf", before);

  const test::RunResult run = run_unattended(folder);
  expect_ended_by_itself(run);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  std::string expected = before;
  for (std::uint32_t n : {1u, 3u, 4u}) expected = test::with_kopie(expected, table, n, "  2");
  EXPECT_EQ(folder.read("jq.dbf"), expected);
  EXPECT_EQ(test::folder_names(folder.path()), std::set<std::string>{"jq.dbf"});
}

// The folder as the job's getcwd names it (the system's temporary folder
// may be reached through a link).
std::string real_folder(const test::TempDir& folder) { return std::filesystem::canonical(folder.path()).string(); }

struct UnattendedFailure {
  std::string name;
  std::string table;  // empty: no jq.dbf at all
  std::string subcode;
  std::string description;
  std::string os_code;
  std::string error_text;  // as the dialog shows it, its two lines joined
};

void PrintTo(const UnattendedFailure& c, std::ostream* out) { *out << c.name; }

class JobWithoutTerminalFailureTest : public ::testing::TestWithParam<UnattendedFailure> {};

TEST_P(JobWithoutTerminalFailureTest, EndsWithExitCodeOneAndAnErrorLogWithoutHanging) {
  const UnattendedFailure& c = GetParam();
  test::TempDir folder;
  if (!c.table.empty()) folder.write("jq.dbf", c.table);

  const std::time_t started = std::time(nullptr);
  const test::RunResult run = run_unattended(folder);
  const std::time_t ended = std::time(nullptr);
  expect_ended_by_itself(run);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, c.error_text + "; report written to " + real_folder(folder) + "/error.log\n");
  EXPECT_EQ(run.out, "");
  if (!c.table.empty()) {
    EXPECT_EQ(folder.read("jq.dbf"), c.table);
  }
  ASSERT_TRUE(folder.exists("error.log"));

  // The report of a run without a screen: the section titles stand alone
  // and there is no screen dump.
  test::ErrorLogExpectation expected{
      .application = test::job_program(),
      .subsystem = "DBFNTX",
      .subcode = c.subcode,
      .can_default = "True",
      .description = c.description,
      .operation = "",
      .file = "jq.dbf",
      .os_code = c.os_code,
      .trace = {{"DBUSEAREA", 0, std::nullopt},
                {"NET_USE", std::nullopt, std::nullopt},
                {"INIT_DBF", std::nullopt, std::nullopt},
                {"MAIN", std::nullopt, std::nullopt}},
      .screen = std::nullopt,
      .started = started,
      .ended = ended,
  };
  test::expect_error_log(folder.read("error.log"), expected);
}

std::vector<UnattendedFailure> unattended_failures() {
  DbfBuilder corrupt = test::job_table();
  corrupt.version(0x07).record(job_record(' ', "a", "  0"));
  return {
      {"MissingTable", "", "1001", "Open error", "2", "Error DBFNTX/1001  Open error: jq.dbf (DOS Error 2)"},
      {"CorruptTable", corrupt.bytes(), "1012", "Corruption detected", "0",
       "Error DBFNTX/1012  Corruption detected: jq.dbf"},
  };
}

TEST(JobWithoutTerminalTest, WithNoDescriptorLeftForTheLogTheReportGoesToTheErrorStream) {
  // Four descriptors: the standard three and the table. KOPIE is a logical
  // field, which the pass cannot compare with 1: an error with the table
  // open, whose report has no descriptor left for error.log.
  test::TempDir folder;
  DbfBuilder table({{"NAZWA", 'C', 10, 0}, {"KOPIE", 'L', 1, 0}});
  table.record(" a         F");
  folder.write("jq.dbf", table.bytes());

  const test::RunResult run =
      test::run_program({"/bin/sh", "-c", "ulimit -n 4 && exec " + test::shell_quote(test::job_program())},
                        test::RunOptions{.folder = folder.path().string()});
  expect_ended_by_itself(run);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_FALSE(folder.exists("error.log"));
  EXPECT_EQ(run.err.rfind(std::string(31, '*') + " Error log file " + std::string(32, '*') + "\r\n", 0), 0u) << run.err;
  EXPECT_NE(run.err.find("\r\nSystem Code .....: 1075\r\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("\r\nInvolved File ...: \r\n"), std::string::npos) << run.err;
  // After the report, the line that names the error and where it went.
  EXPECT_TRUE(
      run.err.ends_with("\r\nError BASE/1075  Argument error: > Arguments: ( [ 1] = Type: L Val: .F. [ 2] = "
                        "Type: N Val:          1); report written to the error stream above, no handle being "
                        "left for error.log\n"))
      << run.err;
  EXPECT_EQ(folder.read("jq.dbf"), table.bytes());
}

// An error.log that the job may not replace (a folder of that name, or a
// symbolic link a neighbour put there): the report is not written, the
// old one stays, and the line on standard error says so, with the name,
// whether it could not be created (a folder is no file) or not written
// (something of that name was there), and why.
struct UnwritableLog {
  std::string name;
  std::function<void(const test::TempDir&)> make;
  std::string failed;
};

void PrintTo(const UnwritableLog& c, std::ostream* out) { *out << c.name; }

class JobWithoutTerminalUnwritableLogTest : public ::testing::TestWithParam<UnwritableLog> {};

TEST_P(JobWithoutTerminalUnwritableLogTest, SaysTheReportCouldNotBeWritten) {
  test::TempDir folder;
  test::TempDir elsewhere;
  elsewhere.write("old.log", "an old report\r\n");
  GetParam().make(folder);
  const std::set<std::string> names_before = test::folder_names(folder.path());

  const test::RunResult run = run_unattended(folder);
  expect_ended_by_itself(run);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "Error DBFNTX/1001  Open error: jq.dbf (DOS Error 2); no report written: " + real_folder(folder) +
                         "/error.log could not be " + GetParam().failed + " (DOS Error 5)\n");
  EXPECT_EQ(test::folder_names(folder.path()), names_before);
  EXPECT_EQ(elsewhere.read("old.log"), "an old report\r\n");
}

INSTANTIATE_TEST_SUITE_P(Logs, JobWithoutTerminalUnwritableLogTest,
                         ::testing::Values(UnwritableLog{"AFolder",
                                                         [](const test::TempDir& f) {
                                                           std::filesystem::create_directory(f.path() / "error.log");
                                                         },
                                                         "created"},
                                           UnwritableLog{"ASymbolicLink",
                                                         [](const test::TempDir& f) {
                                                           std::filesystem::create_symlink(f.path() / "old.log",
                                                                                           f.path() / "error.log");
                                                           f.write("old.log", "an old report\r\n");
                                                         },
                                                         "written"}),
                         [](const auto& info) { return info.param.name; });

// Started in a folder that was removed before it began (a scheduler's
// folder deleted under it): the table cannot be found, no report can be
// created there, and the line says both.
TEST(JobWithoutTerminalTest, InARemovedFolderSaysNoReportCouldBeWritten) {
  test::TempDir outer;
  const std::string gone = (outer.path() / "gone").string();
  const test::RunResult run =
      test::run_program({"/bin/sh", "-c",
                         "mkdir " + test::shell_quote(gone) + " && cd " + test::shell_quote(gone) + " && rmdir " +
                             test::shell_quote(gone) + " && exec " + test::shell_quote(test::job_program())},
                        test::RunOptions{.folder = outer.path().string()});
  expect_ended_by_itself(run);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err,
            "Error DBFNTX/1001  Open error: jq.dbf (DOS Error 2); no report written: error.log could not be "
            "created in the current folder, whose path is gone (DOS Error 2)\n");
  EXPECT_TRUE(test::folder_names(outer.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Failures, JobWithoutTerminalFailureTest, ::testing::ValuesIn(unattended_failures()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace jq
