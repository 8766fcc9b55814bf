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
#include "support/job_window_run.hpp"
#include "support/table_lock_holder.hpp"
#include "support/temp_dir.hpp"

namespace jq {
namespace {

using test::DbfBuilder;
using test::ended_cleanly;
using test::job_record;
using test::JobInTerminal;
using test::run_to_window;
using test::WindowRun;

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
  // job or of the terminal does not stretch.
  ASSERT_TRUE(locked_run.first_written_ms && locked_run.third_written_ms);
  const std::int64_t retries = *locked_run.third_written_ms - *locked_run.first_written_ms;
  EXPECT_GE(retries, 800) << "gave the locked record up too soon";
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
  const DbfBuilder table = test::three_record_table();
  const std::string before = table.bytes();
  test::TempDir folder;
  folder.write("jq.dbf", before);

  // The other program holds record 3, so the job spends about a second
  // there; meanwhile it appends record 4.
  test::TableLockHolder other(folder.file("jq.dbf"));
  ASSERT_TRUE(other.open_shared());
  ASSERT_TRUE(other.lock_record(3));
  JobInTerminal job(folder.path());
  ASSERT_TRUE(test::eventually([&] { return test::kopie_of(folder.read("jq.dbf"), table, 2) == "  2"; }, 10000));
  const std::string appended = job_record(' ', "dopisany", "  1");
  ASSERT_TRUE(other.append_record(appended, table.header_length()));
  const std::string with_fourth = folder.read("jq.dbf");
  ASSERT_TRUE(job.running()) << "the job ended before the record was appended";

  EXPECT_TRUE(test::a_key_closes_the_window(job, 4));
  // Records 1, 2 and the appended 4 changed; 3 held; the header as the
  // other program left it (the job appended nothing, so it writes none).
  std::string expected = with_fourth;
  for (std::uint32_t n : {1u, 2u, 4u}) expected = test::with_kopie(expected, table, n, "  2");
  EXPECT_EQ(folder.read("jq.dbf"), expected);
  EXPECT_EQ(expected.substr(0, 4), before.substr(0, 4));
  EXPECT_EQ(static_cast<unsigned char>(expected[4]), 4);
}

}  // namespace
}  // namespace jq
