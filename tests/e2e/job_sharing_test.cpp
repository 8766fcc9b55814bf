// The job while another program uses the same table: a record that other
// program keeps locked is left alone but counted, after about a second of
// retries; a table it holds exclusively is not opened at all, quietly.
// The other program is this test process with its own open of jq.dbf and
// the locks of the sharing protocol (support/table_lock_holder.hpp).
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "support/job_screens.hpp"
#include "support/job_tables.hpp"
#include "support/job_terminal.hpp"
#include "support/job_window_close.hpp"
#include "support/table_lock_holder.hpp"
#include "support/temp_dir.hpp"
#include "support/write_watch.hpp"

namespace jq {
namespace {

using test::DbfBuilder;
using test::job_record;
using test::JobInTerminal;

struct WindowRun {
  std::int64_t window_after_ms = 0;  // from the start of the job
  // From the write of record 1 to the write of record 3, as the file
  // system dated them.
  std::optional<std::int64_t> first_to_third_ms;
  int exit_code = -1;
  std::string error_output;
  std::string screen_problems;  // anything other than the job's screens
};

// Runs the job in `folder` to its result window, checking that nothing
// else (no error dialog) is ever shown on the way and watching the table
// for the writes of records 1 and 3; closes the window with a key and
// waits for the end.
WindowRun run_to_window(const test::TempDir& folder, const DbfBuilder& table, long count) {
  WindowRun run;
  const auto written = [&](const std::string& bytes, std::uint32_t n) {
    return test::kopie_of(bytes, table, n) == "  2";
  };
  test::WriteWatch writes(folder.file("jq.dbf"), {[&](const std::string& b) { return written(b, 1) && !written(b, 3); },
                                                  [&](const std::string& b) { return written(b, 3); }});
  JobInTerminal job(folder.path());
  const bool shown = test::eventually(
      [&] {
        const std::string text = job.terminal().plain();
        if (text.find("Error") != std::string::npos) run.screen_problems = text;
        return text.find("pozycji") != std::string::npos;
      },
      test::kPatienceMs);
  run.window_after_ms = job.elapsed_ms();
  writes.stop();
  run.first_to_third_ms = writes.ms_between(0, 1);
  if (!shown) {
    run.screen_problems += "\nno result window:\n" + job.terminal().plain();
    return run;
  }
  if (!test::shows_result_window(job.screen(), count)) run.screen_problems += job.terminal().plain();
  job.terminal().send_keys({"x"});
  if (auto end = job.wait_for_end()) run.exit_code = end->exit_code;
  run.error_output = job.error_output();
  if (!test::is_blank(job.screen())) run.screen_problems += "\nnot blank after the run:\n" + job.terminal().plain();
  return run;
}

// Only the job's own screens were shown, and it ended with exit code 0 and
// nothing on the error stream.
::testing::AssertionResult ended_cleanly(const WindowRun& run) {
  if (!run.screen_problems.empty()) return ::testing::AssertionFailure() << run.screen_problems;
  if (run.exit_code != 0) return ::testing::AssertionFailure() << "exit code " << run.exit_code;
  if (!run.error_output.empty()) return ::testing::AssertionFailure() << "error output: " << run.error_output;
  return ::testing::AssertionSuccess();
}

TEST(JobSharingTest, ARecordLockedByAnotherProgramIsLeftAloneButCounted) {
  const DbfBuilder table = test::three_record_table();
  const std::string before = table.bytes();

  // First the same table with the other program only sharing it: the job
  // changes all three records.
  test::TempDir free_folder;
  free_folder.write("jq.dbf", before);
  WindowRun free_run;
  {
    test::TableLockHolder other(free_folder.file("jq.dbf"));
    ASSERT_TRUE(other.open_shared());
    free_run = run_to_window(free_folder, table, 3);
  }
  EXPECT_TRUE(ended_cleanly(free_run));
  std::string all_changed = before;
  for (std::uint32_t n = 1; n <= 3; ++n) all_changed = test::with_kopie(all_changed, table, n, "  2");
  EXPECT_EQ(free_folder.read("jq.dbf"), all_changed);

  // Now the other program holds record 2 for the whole run.
  test::TempDir folder;
  folder.write("jq.dbf", before);
  WindowRun locked_run;
  {
    test::TableLockHolder other(folder.file("jq.dbf"));
    ASSERT_TRUE(other.open_shared());
    ASSERT_TRUE(other.lock_record(2));
    locked_run = run_to_window(folder, table, 3);
  }
  EXPECT_TRUE(ended_cleanly(locked_run));
  // Records 1 and 3 changed, record 2 untouched, and all three counted.
  std::string expected = test::with_kopie(test::with_kopie(before, table, 1, "  2"), table, 3, "  2");
  EXPECT_EQ(folder.read("jq.dbf"), expected);
  EXPECT_EQ(test::folder_names(folder.path()), std::set<std::string>{"jq.dbf"});

  // Three attempts within about a second before giving the record up: the
  // time between the writes of its neighbours, which a slow start of the
  // job or of the terminal does not stretch, and which the file system
  // dates however late the test looks.
  ASSERT_TRUE(locked_run.first_to_third_ms.has_value()) << "the writes of records 1 and 3 were not seen apart";
  const std::int64_t retries = *locked_run.first_to_third_ms;
  EXPECT_GE(retries, 900) << "gave the locked record up too soon";
  EXPECT_LE(retries, 4000) << "kept trying the locked record too long";
}

TEST(JobSharingTest, ATableHeldExclusivelyIsQuietlyNotOpened) {
  const DbfBuilder table = test::three_record_table();
  const std::string before = table.bytes();

  test::TempDir free_folder;
  free_folder.write("jq.dbf", before);
  WindowRun free_run = run_to_window(free_folder, table, 3);
  EXPECT_TRUE(ended_cleanly(free_run));

  test::TempDir folder;
  folder.write("jq.dbf", before);
  WindowRun held_run;
  {
    test::TableLockHolder other(folder.file("jq.dbf"));
    ASSERT_TRUE(other.open_exclusive());
    held_run = run_to_window(folder, table, 0);
  }
  // No dialog, nothing on standard error, nothing changed, no error log.
  EXPECT_TRUE(ended_cleanly(held_run));
  EXPECT_EQ(folder.read("jq.dbf"), before);
  EXPECT_EQ(test::folder_names(folder.path()), std::set<std::string>{"jq.dbf"});
  // One attempt, then one second of waiting: the window comes no sooner
  // than that after the start (a slow start only adds to it), and not
  // much later than the window of a run on the free table.
  EXPECT_GE(held_run.window_after_ms, 1000) << "gave the open up too soon";
  EXPECT_LE(held_run.window_after_ms - free_run.window_after_ms, 4000) << "kept trying the open too long";
}

TEST(JobSharingTest, ARecordAppendedByAnotherProgramDuringThePassIsTakenOn) {
  // The other program holds the records after the second, so the job
  // spends about a second on each; meanwhile it appends one more. The held
  // records give the test time to append however slowly a busy machine
  // lets it see the second record written.
  constexpr std::uint32_t kHeld = 5;
  DbfBuilder table = test::job_table();
  for (std::uint32_t n = 1; n <= 2 + kHeld; ++n) table.record(job_record(' ', "r" + std::to_string(n), "  0"));
  const std::string before = table.bytes();
  test::TempDir folder;
  folder.write("jq.dbf", before);

  test::TableLockHolder other(folder.file("jq.dbf"));
  ASSERT_TRUE(other.open_shared());
  for (std::uint32_t n = 3; n <= 2 + kHeld; ++n) ASSERT_TRUE(other.lock_record(n));
  JobInTerminal job(folder.path());
  ASSERT_TRUE(
      test::eventually([&] { return test::kopie_of(folder.read("jq.dbf"), table, 2) == "  2"; }, test::kPatienceMs));
  const std::string appended = job_record(' ', "dopisany", "  1");
  ASSERT_TRUE(other.append_record(appended, table.header_length()));
  const std::string with_appended = folder.read("jq.dbf");
  ASSERT_TRUE(job.running()) << "the job ended before the record was appended";

  constexpr std::uint32_t kAppended = 3 + kHeld;
  EXPECT_TRUE(test::a_key_closes_the_window(job, kAppended));
  // Records 1, 2 and the appended one changed; the held ones untouched;
  // the header as the other program left it (the job appended nothing,
  // so it writes none).
  std::string expected = with_appended;
  for (std::uint32_t n : {1u, 2u, kAppended}) expected = test::with_kopie(expected, table, n, "  2");
  EXPECT_EQ(folder.read("jq.dbf"), expected);
  EXPECT_EQ(expected.substr(0, 4), before.substr(0, 4));
  EXPECT_EQ(static_cast<unsigned char>(expected[4]), kAppended);
}

}  // namespace
}  // namespace jq
