// Ending the job early: Alt+C (the cancel key) and SIGTERM (the close
// event of a terminal) stop it where it stands with "Cancelled at: " and
// the chain of routines on standard error and exit code 0; the shutdown
// still closes the table, so no record is left half written. The report
// never lands in the table, however the error stream was set up, and a
// break while the error dialog shows is a break like any other. Alt+C
// while the result window waits, and a break while the error dialog
// shows, for the Linux job and the Windows one alike, are
// office_console_job_test.cpp.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "support/cancel_report.hpp"
#include "support/held_records.hpp"
#include "support/job_screens.hpp"
#include "support/job_tables.hpp"
#include "support/job_terminal.hpp"
#include "support/tmux_session.hpp"

namespace jq {
namespace {

using test::cancel_chain;
using test::HeldRecords;
using test::JobInTerminal;
using test::outermost;

// Records another program holds so that the pass lingers on them, about a
// second each: long enough for a key or a signal to come during the pass
// however slowly a busy machine lets the test react.
constexpr std::uint32_t kHeldRecords = 30;

// Alt+C as soon as the job has written record 1 (while it waits for a
// record another program holds): the run ends with exit code 0 and the
// terminal given back.
void alt_c_once_record_one_is_written(JobInTerminal& job, const HeldRecords& held) {
  ASSERT_TRUE(test::eventually([&] { return held.kopie(1) == "  2"; }, test::kPatienceMs));
  job.terminal().send_keys({"M-c"});
  auto end = job.wait_for_end();
  ASSERT_TRUE(end.has_value()) << "Alt+C did not end the run";
  EXPECT_EQ(end->exit_code, 0);
  EXPECT_TRUE(job.terminal_given_back());
}

TEST(JobCancelTest, AltCDuringThePassStopsTheJobAndClosesTheTable) {
  // Every record after the first is held by another program, so the job
  // retries there, about a second a record: Alt+C comes meanwhile.
  HeldRecords held(1 + kHeldRecords, 2, 1 + kHeldRecords);
  ASSERT_TRUE(held.held());
  JobInTerminal job(held.folder().path());
  ASSERT_NO_FATAL_FAILURE(alt_c_once_record_one_is_written(job, held));
  const std::vector<std::string> chain = cancel_chain(job.error_output());
  EXPECT_EQ(outermost(chain, 3), (std::vector<std::string>{"REC_LOCK", "INIT_DBF", "MAIN"})) << job.error_output();
  // The job stopped in the pass: record 1 written, the held ones
  // untouched, no result window, the screen as MAIN cleared it.
  EXPECT_EQ(held.folder().read("jq.dbf"), held.with_two_in({1}));
  EXPECT_TRUE(test::is_blank(job.screen()));
}

TEST(JobCancelTest, SigtermDuringThePassLeavesNoRecordHalfWritten) {
  // Big enough that the signal comes while records are being written; the
  // last records, held by another program, keep the pass running in any
  // case.
  constexpr std::uint32_t kRecords = 300000;
  HeldRecords held(kRecords, kRecords - kHeldRecords + 1, kRecords);
  ASSERT_TRUE(held.held());
  const test::DbfBuilder& table = held.table();
  const std::string& before = held.before();

  JobInTerminal job(held.folder().path());
  ASSERT_TRUE(test::eventually([&] { return held.kopie(1) == "  2"; }, test::kPatienceMs));
  ASSERT_TRUE(job.signal(SIGTERM));
  auto end = job.wait_for_end();
  ASSERT_TRUE(end.has_value()) << "SIGTERM did not end the run";
  EXPECT_EQ(end->exit_code, 0);
  EXPECT_TRUE(job.terminal_given_back());
  const std::vector<std::string> chain = cancel_chain(job.error_output());
  EXPECT_EQ(outermost(chain, 2), (std::vector<std::string>{"INIT_DBF", "MAIN"})) << job.error_output();
  EXPECT_TRUE(test::is_blank(job.screen())) << "the result window was shown after SIGTERM";

  // The records the pass reached hold KOPIE 2, the others are untouched;
  // between them no record is half written, and the header and the file's
  // length are as they were.
  const std::string after = held.folder().read("jq.dbf");
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after.substr(0, table.header_length()), before.substr(0, table.header_length()));
  std::uint32_t reached = 0;
  while (reached < kRecords && test::kopie_of(after, table, reached + 1) == "  2") ++reached;
  RecordProperty("records_reached", static_cast<int>(reached));
  EXPECT_GE(reached, 1u);
  EXPECT_LE(reached, kRecords - kHeldRecords) << "a held record was changed";
  std::string expected = before;
  for (std::uint32_t n = 1; n <= reached; ++n) expected = test::with_kopie(std::move(expected), table, n, "  2");
  EXPECT_TRUE(after == expected) << "records after record " << reached << " differ from the table before the run";
}

// Standard streams closed, or the STDERR switch naming a descriptor the
// job was not given: those numbers would go to the terminal and the table
// as they are opened, and the cancel report would be written over the
// table's header.
struct ErrorStreamCase {
  std::string name;
  std::string command_tail;  // after the job's path in the shell command
  bool report_on_standard_error;
};

void PrintTo(const ErrorStreamCase& c, std::ostream* out) { *out << c.name; }

class JobCancelReportTest : public ::testing::TestWithParam<ErrorStreamCase> {};

TEST_P(JobCancelReportTest, NeverReachesTheTable) {
  const ErrorStreamCase& c = GetParam();
  // Records 2 to 6 held by another program: the job waits about a second
  // at each, with the table open, so Alt+C comes while it is.
  constexpr std::uint32_t kRecords = 6;
  HeldRecords held(kRecords, 2, kRecords);
  ASSERT_TRUE(held.held());

  JobInTerminal job(held.folder().path(), test::shell_quote(test::job_program()) + " " + c.command_tail);
  ASSERT_NO_FATAL_FAILURE(alt_c_once_record_one_is_written(job, held));
  EXPECT_EQ(held.folder().read("jq.dbf"), held.with_two_in({1}));
  EXPECT_EQ(job.error_output().find("Cancelled at: ") != std::string::npos, c.report_on_standard_error)
      << job.error_output();
}

INSTANTIATE_TEST_SUITE_P(Streams, JobCancelReportTest,
                         ::testing::Values(ErrorStreamCase{"StandardOutputAndErrorClosed", ">&- 2>&-", false},
                                           ErrorStreamCase{"StderrSwitchNamesADescriptorNotOpen", "//STDERR:4", true}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace jq
