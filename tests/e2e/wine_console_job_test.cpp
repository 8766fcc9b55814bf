// jqjob.exe, the Windows build, run by wine in a real terminal when its
// table is missing or cannot be written: the same error dialog and
// choices as the Linux job, the same cancel, the same exit codes and the
// same bytes in the table afterwards. What the terminal shows is wine's
// rendering of the Windows console that the binding drew with
// WriteConsoleOutputA. The result window, its key, its five seconds,
// Alt+C while it waits and a break while the error dialog shows are
// office_console_job_test.cpp, for both jobs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/file_size_limit.hpp"
#include "support/job_screens.hpp"
#include "support/job_tables.hpp"
#include "support/job_terminal.hpp"
#include "support/temp_dir.hpp"
#include "support/wine_runner.hpp"

namespace jq {
namespace {

using test::DbfBuilder;
using test::job_record;
using test::JobInTerminal;

// Only guards: the first start of wine in a fresh prefix, and a key's way
// through tmux, wine's console and the job, are slowed most by a loaded
// machine.
constexpr int kStartMs = 2 * test::kPatienceMs;
constexpr int kReactMs = test::kPatienceMs;

constexpr const char* kJob = "jqjob.exe";

const test::WineRunner& wine() {
  static const test::WineRunner runner;
  return runner;
}

std::unique_ptr<JobInTerminal> run_job(const test::TempDir& folder, const std::vector<std::string>& arguments = {}) {
  std::vector<std::string> argv = {kJob};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return std::make_unique<JobInTerminal>(folder.path(), wine().shell_command(argv));
}

test::TerminalScreen screen_of(JobInTerminal& job) { return test::with_console_colours(job.screen()); }

// The result window once wine's console has drawn all of it.
::testing::AssertionResult shows_result_window_soon(JobInTerminal& job, long count) {
  test::eventually([&] { return static_cast<bool>(test::shows_result_window(screen_of(job), count)); }, kReactMs);
  return test::shows_result_window(screen_of(job), count);
}

const std::vector<std::string> kMissingLines = {"Error DBFNTX/1001  Open error: jq.dbf", "(DOS Error 2)"};
const std::vector<std::string> kAllChoices = {"Quit", "Retry", "Default"};

TEST(WineConsoleJobTest, AMissingTableShowsTheDialogAndRetryOpensItOnceItIsThere) {
  JQ_REQUIRE_WINE_PROGRAM(wine(), kJob);
  test::TempDir folder;
  auto job = run_job(folder);
  ASSERT_TRUE(job->wait_for_text("(DOS Error 2)", kStartMs)) << job->terminal().plain();
  test::eventually([&] { return static_cast<bool>(test::shows_dialog(screen_of(*job), kMissingLines, kAllChoices)); },
                   kReactMs);
  EXPECT_TRUE(test::shows_dialog(screen_of(*job), kMissingLines, kAllChoices));

  // Right moves the highlight to Retry; Escape cannot dismiss the dialog.
  job->terminal().send_keys({"Right"});
  ASSERT_TRUE(test::eventually([&] { return screen_of(*job).at(13, 36).background == test::kBlue; }, kReactMs))
      << job->terminal().plain();
  // Escape cannot dismiss it: the open is tried again and the dialog comes
  // back with the first choice highlighted.
  job->terminal().send_keys({"Escape"});
  ASSERT_TRUE(test::eventually([&] { return screen_of(*job).at(13, 28).background == test::kBlue; }, kReactMs))
      << job->terminal().plain();
  EXPECT_TRUE(job->running());

  DbfBuilder table = test::job_table();
  table.record(job_record(' ', "jeden", "  0"));
  folder.write("jq.dbf", table.bytes());
  job->terminal().send_keys({"r"});
  ASSERT_TRUE(job->wait_for_text("pozycji", kReactMs)) << job->terminal().plain();
  EXPECT_TRUE(shows_result_window_soon(*job, 1));
  job->terminal().send_keys({"Enter"});
  auto end = job->wait_for_end(kReactMs);
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->exit_code, 0);
  EXPECT_EQ(folder.read("jq.dbf"), test::with_kopie(table.bytes(), table, 1, "  2"));
}

TEST(WineConsoleJobTest, QuitInTheDialogEndsWithExitCodeOneAndAnErrorLog) {
  JQ_REQUIRE_WINE_PROGRAM(wine(), kJob);
  test::TempDir folder;
  auto job = run_job(folder);
  ASSERT_TRUE(job->wait_for_text("(DOS Error 2)", kStartMs)) << job->terminal().plain();
  job->terminal().send_keys({"q"});
  auto end = job->wait_for_end(kReactMs);
  ASSERT_TRUE(end.has_value()) << job->terminal().plain();
  EXPECT_EQ(end->exit_code, 1);
  EXPECT_EQ(test::folder_names(folder.path()), std::set<std::string>{"error.log"});
  const test::TerminalScreen s = job->screen();
  EXPECT_EQ(s.text(1, 0, 50), "Error DBFNTX/1001  Open error: jq.dbf (DOS Error 2)");
  EXPECT_TRUE(job->terminal_given_back());
}

TEST(WineConsoleJobTest, AWriteTheFileSizeLimitCutsShortIsUndoneAndAskedAboutOnce) {
  // The limit ends inside KOPIE of a record whose -5 the job would set to
  // 2: the write stops after two of its three bytes. The record must come
  // out as it was, the dialog must be shown once, and Quit must end the
  // run with the shutdown's close trying the record again quietly.
  JQ_REQUIRE_WINE_PROGRAM(wine(), kJob);
  test::TempDir folder;
  const test::LimitedTable table(18);
  ASSERT_EQ(table.bytes_before_limit(), 13u);
  folder.write("jq.dbf", table.bytes());
  JobInTerminal job(folder.path(), test::under_file_size_limit(wine().shell_command({kJob}), true));
  ASSERT_TRUE(job.wait_for_text("Write error", kStartMs)) << job.terminal().plain();
  // Wine's console draws the dialog in pieces, the choices last. Which
  // system code the cut-short write reports is wine's business.
  ASSERT_TRUE(job.wait_for_text(" Quit ", kReactMs)) << job.terminal().plain();
  const std::string dialog = job.terminal().plain();
  EXPECT_NE(dialog.find("Error DBFNTX/1011  Write error: jq.dbf"), std::string::npos) << dialog;
  EXPECT_EQ(dialog.find("Retry"), std::string::npos) << dialog;
  EXPECT_EQ(dialog.find("Default"), std::string::npos) << dialog;
  job.terminal().send_keys({"q"});
  const auto end = job.wait_for_end(kReactMs);
  ASSERT_TRUE(end.has_value()) << "still waiting after the one answer:\n" << job.terminal().plain();
  EXPECT_EQ(end->exit_code, 1);
  EXPECT_TRUE(job.terminal_given_back());
  EXPECT_EQ(job.screen().text(1, 0, 37), "Error DBFNTX/1011  Write error: jq.dbf");
  EXPECT_EQ(folder.read("jq.dbf"), table.after_the_run());
}

}  // namespace
}  // namespace jq
