// The job's error dialogs in a real terminal, for every kind of job that
// has a screen: the Linux jqjob, and jqjob.exe on wine's console.
//   - A missing table: the "Open error" dialog with its three choices.
//     Retry (and Escape, which cannot dismiss it) try the open again and
//     ask again while the file is missing, and go on once it is there;
//     Default goes on with a count of 0; Quit ends the run with exit code
//     1, the error lines on the screen and an error.log.
//   - A write that a file-size limit cuts short, part of the way through
//     the record or before its first byte, as a full disk or a failing
//     share would: the record is left as it was (the limit must not tear
//     it, nor kill the process), the "Write error" dialog is shown once
//     with Quit its only choice, and Quit ends the run: the shutdown's
//     close, which tries the record once more, does not ask again.
// The Windows job skips where there is no Windows build or no wine.
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "support/error_log_check.hpp"
#include "support/file_size_limit.hpp"
#include "support/job_launcher.hpp"
#include "support/job_screens.hpp"
#include "support/job_tables.hpp"
#include "support/job_terminal.hpp"
#include "support/temp_dir.hpp"

namespace jq {
namespace {

using test::BeforeTheWindow;
using test::DbfBuilder;
using test::JobInTerminal;
using test::JobKind;
using test::kMissingTableLines;

// The job started in an empty folder, its "Open error" dialog shown.
class ConsoleJobMissingTableTest : public ::testing::TestWithParam<JobKind> {
 protected:
  void SetUp() override {
    JQ_REQUIRE_JOB(kind());
    job_ = test::job_in_terminal(kind(), folder_.path());
    ASSERT_TRUE(job_->wait_for_text("(DOS Error 2)", test::start_patience_ms(kind()))) << job_->terminal().plain();
  }

  JobKind kind() const { return GetParam(); }
  int highlighted() { return test::highlighted_choice(test::screen_of(kind(), *job_), kMissingTableLines); }

  test::TempDir folder_;
  std::unique_ptr<JobInTerminal> job_;
};

TEST_P(ConsoleJobMissingTableTest, RetryOrEscapeAskAgainUntilTheTableIsThere) {
  ASSERT_TRUE(test::shows_dialog_soon(kind(), *job_, kMissingTableLines));

  // Each Retry tries the open again, which fails again and draws the
  // dialog anew; Escape cannot dismiss it either. A new dialog has its
  // first choice highlighted, so the highlight is moved off it first.
  for (const std::string key : {"r", "Escape", "R"}) {
    job_->terminal().send_keys({"Right"});
    ASSERT_TRUE(test::eventually([&] { return highlighted() == 1; })) << job_->terminal().plain();
    job_->terminal().send_keys({key});
    ASSERT_TRUE(test::eventually([&] { return highlighted() == 0; })) << "no new dialog after " << key << ":\n"
                                                                      << job_->terminal().plain();
    EXPECT_TRUE(test::shows_dialog_soon(kind(), *job_, kMissingTableLines)) << "after " << key;
    EXPECT_TRUE(job_->running());
  }

  // Once the table is there, Retry opens it and the job goes on.
  DbfBuilder table = test::job_table();
  table.record(test::job_record(' ', "jeden", "  0"));
  folder_.write("jq.dbf", table.bytes());
  job_->terminal().send_keys({"r"});
  EXPECT_TRUE(test::a_key_closes_the_window(kind(), *job_, 1, BeforeTheWindow::an_answered_dialog));
  EXPECT_EQ(folder_.read("jq.dbf"), test::with_kopie(table.bytes(), table, 1, "  2"));
  EXPECT_EQ(test::folder_names(folder_.path()), std::set<std::string>{"jq.dbf"});
}

TEST_P(ConsoleJobMissingTableTest, DefaultGoesOnWithACountOfZero) {
  job_->terminal().send_keys({"d"});
  EXPECT_TRUE(test::a_key_closes_the_window(kind(), *job_, 0, BeforeTheWindow::an_answered_dialog));
  // No table is made and no error log written.
  EXPECT_TRUE(test::folder_names(folder_.path()).empty());
}

TEST_P(ConsoleJobMissingTableTest, QuitEndsWithExitCodeOneTheErrorLinesAndAnErrorLog) {
  const std::time_t started = std::time(nullptr);
  EXPECT_TRUE(test::quit_ends_the_run(*job_, "Error DBFNTX/1001  Open error: jq.dbf (DOS Error 2)"));
  const std::time_t ended = std::time(nullptr);
  EXPECT_EQ(test::folder_names(folder_.path()), std::set<std::string>{"error.log"});

  // On the screen: the message with its OS part, an empty line, where the
  // error was raised and one line per calling routine out to MAIN.
  const test::TerminalScreen s = job_->screen();
  std::vector<std::string> rows;
  for (int r = 0; r < 25; ++r) rows.push_back(s.text(r));
  auto trimmed = [&](int r) { return rows[static_cast<std::size_t>(r)].substr(0, rows[r].find_last_not_of(' ') + 1); };
  EXPECT_EQ(trimmed(0), "");
  EXPECT_EQ(trimmed(1), "Error DBFNTX/1001  Open error: jq.dbf (DOS Error 2)");
  EXPECT_EQ(trimmed(2), "");
  std::smatch m;
  const std::string raised = trimmed(3);
  ASSERT_TRUE(std::regex_match(raised, m, std::regex(R"(Error at \.\.\.: DBUSEAREA\(0\) in Module: (\S+))"))) << raised;
  std::vector<test::TraceEntry> trace = {{"DBUSEAREA", 0, m[1].str()}};
  const char* const callers[] = {"NET_USE", "INIT_DBF", "MAIN"};
  for (int k = 0; k < 3; ++k) {
    const std::string line = trimmed(4 + k);
    ASSERT_TRUE(std::regex_match(line, m, std::regex(R"(Called from : (\w+)\((\d+)\) in Module: (\S+))"))) << line;
    EXPECT_EQ(m[1].str(), callers[k]);
    trace.push_back({m[1].str(), std::stoi(m[2].str()), m[3].str()});
  }
  for (int r = 7; r < 25; ++r) EXPECT_EQ(trimmed(r), "") << "row " << r;

  // The error log: the values of the open error, the same routines as the
  // screen, and the screen itself as the handler left it.
  test::ErrorLogExpectation expected{
      .application = test::job_argv0(kind()),
      .subsystem = "DBFNTX",
      .subcode = "1001",
      .can_default = "True",
      .description = "Open error",
      .operation = "",
      .file = "jq.dbf",
      .os_code = "2",
      .trace = trace,
      .screen = rows,
      .started = started,
      .ended = ended,
  };
  test::expect_error_log(folder_.read("error.log"), expected);
}

INSTANTIATE_TEST_SUITE_P(Jobs, ConsoleJobMissingTableTest, ::testing::ValuesIn(test::kJobsWithAScreen),
                         [](const auto& info) { return std::string(test::name_of(info.param)); });

struct LimitCase {
  const char* name;
  std::size_t extra_header_bytes;  // where the records lie against the limit
  std::uint64_t bytes_before_limit;
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

// Inside KOPIE: flag, NAZWA and two of KOPIE's three bytes before it.
const LimitCase kLimitCases[] = {{"InsideKopie", 18, 13}, {"AtTheRecordsStart", 9, 0}};

// The dialog's line with the system's code of the write cut short. The
// Linux job itself reports a write the limit stopped as a full disk
// (112); under wine the code is what wine's WriteFile leaves, which is
// wine's business.
std::string os_code_line(JobKind kind, JobInTerminal& job) {
  if (!test::runs_under_wine(kind)) return "(DOS Error 112)";
  const std::string text = job.terminal().plain();
  std::smatch m;
  return std::regex_search(text, m, std::regex(R"(\(DOS Error \d+\))")) ? m.str() : "(no code shown)";
}

class ConsoleJobWriteErrorTest : public ::testing::TestWithParam<std::tuple<LimitCase, JobKind>> {};

TEST_P(ConsoleJobWriteErrorTest, OneDialogQuitEndsTheRunAndTheRecordStaysWhole) {
  const auto& [c, kind] = GetParam();
  JQ_REQUIRE_JOB(kind);
  const test::LimitedTable table(c.extra_header_bytes);
  ASSERT_EQ(table.bytes_before_limit(), c.bytes_before_limit);
  test::TempDir folder;
  folder.write("jq.dbf", table.bytes());

  JobInTerminal job(folder.path(),
                    test::under_file_size_limit(test::job_command_line(kind), test::runs_under_wine(kind)));
  ASSERT_TRUE(job.wait_for_text("Write error", test::start_patience_ms(kind))) << job.terminal().plain();
  // The dialog is drawn piece by piece, its choices last.
  ASSERT_TRUE(job.wait_for_text(" Quit ")) << job.terminal().plain();
  const std::string message = "Error DBFNTX/1011  Write error: jq.dbf";
  const std::string code = os_code_line(kind, job);
  EXPECT_TRUE(test::shows_dialog_soon(kind, job, {message, code}, {"Quit"}));
  EXPECT_TRUE(test::quit_ends_the_run(job, message + " " + code));
  EXPECT_EQ(folder.read("jq.dbf"), table.after_the_run());
  // The report does not fit under the same limit either, and no part of it
  // is left behind: its first 512 bytes would hold none of the error.
  EXPECT_FALSE(folder.exists("error.log"));
}

INSTANTIATE_TEST_SUITE_P(Limits, ConsoleJobWriteErrorTest,
                         ::testing::Combine(::testing::ValuesIn(kLimitCases),
                                            ::testing::ValuesIn(test::kJobsWithAScreen)),
                         test::CaseAndJobName());

}  // namespace
}  // namespace jq
