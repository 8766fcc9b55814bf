// The job while another program uses the same table: a record that other
// program keeps locked is left alone but counted, after about a second of
// retries; a change it makes while the job waits for the lock stands; a
// table it holds exclusively is not opened at all, quietly; a table it
// renames a new one over, or removes, during the pass ends the run with a
// write error instead of the count. The other program is this test
// process with its own open of jq.dbf and the locks of the sharing
// protocol (support/table_lock_holder.hpp).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "support/file_access_watch.hpp"
#include "support/job_screens.hpp"
#include "support/job_tables.hpp"
#include "support/job_terminal.hpp"
#include "support/job_window_close.hpp"
#include "support/job_window_run.hpp"
#include "support/table_lock_holder.hpp"
#include "support/temp_dir.hpp"
#include "support/write_watch.hpp"

namespace jq {
namespace {

using test::DbfBuilder;
using test::ended_cleanly;
using test::job_record;
using test::JobInTerminal;
using test::run_to_window;
using test::WindowRun;

// The three-record table in a folder of its own, one record of it held
// by the other program (sharing the table) for as long as this lives.
struct HeldRecord {
  explicit HeldRecord(std::uint32_t record) : other(written(folder, before)) {
    held = other.open_shared() && other.lock_record(record);
  }
  static std::string written(const test::TempDir& folder, const std::string& bytes) {
    folder.write("jq.dbf", bytes);
    return folder.file("jq.dbf");
  }
  const DbfBuilder table = test::three_record_table();
  const std::string before = table.bytes();
  test::TempDir folder;
  test::TableLockHolder other;
  bool held = false;
};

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

TEST(JobSharingTest, AChangeMadeWhileTheJobWaitsForTheLockStands) {
  // The other program holds record 2, where KOPIE is 1. The job reads the
  // record, finds 1 and waits in REC_LOCK; meanwhile the other program
  // writes KOPIE 7 and lets go. Granted the lock, the job reads the record
  // again and finds 7: it leaves it, and counts the record all the same,
  // since it found it at 1.
  HeldRecord two(2);
  ASSERT_TRUE(two.held);
  auto& [table, before, folder, other, held] = two;
  test::FileAccessWatch watch(folder.file("jq.dbf"));
  ASSERT_TRUE(watch.is_open());

  JobInTerminal job(folder.path());
  // The write of record 1, then the next read, record 2's: from there on
  // the job tries for the lock.
  ASSERT_TRUE(watch.next(test::FileAccessWatch::kWrite, test::kPatienceMs)) << job.terminal().plain();
  ASSERT_TRUE(watch.next(test::FileAccessWatch::kRead, test::kPatienceMs));
  ASSERT_TRUE(other.write_at(table.record_offset(2) + table.field_offset("KOPIE"), "  7"));
  ASSERT_TRUE(other.unlock_record(2));

  EXPECT_TRUE(test::a_key_closes_the_window(job, 3));
  std::string expected = test::with_kopie(before, table, 2, "  7");
  for (std::uint32_t n : {1u, 3u}) expected = test::with_kopie(expected, table, n, "  2");
  EXPECT_EQ(folder.read("jq.dbf"), expected);
}

struct Replacing {
  const char* name;
  bool remove;  // else a new table is renamed over the name
};

void PrintTo(const Replacing& c, std::ostream* out) { *out << c.name; }

class JobTableReplacedTest : public ::testing::TestWithParam<Replacing> {};

TEST_P(JobTableReplacedTest, TheRunEndsWithAWriteErrorInsteadOfTheCount) {
  // The other program holds records 2 and 3, so the job spends two seconds
  // on them after writing record 1; as soon as that write is seen, the name
  // jq.dbf is made to lead elsewhere. The job's changes went into a file
  // nobody will open again: the close says so, with Quit the only choice,
  // and the run ends with exit code 1.
  HeldRecord two(2);
  ASSERT_TRUE(two.held);
  auto& [table, before, folder, other, held] = two;
  ASSERT_TRUE(other.lock_record(3));
  test::FileAccessWatch watch(folder.file("jq.dbf"));
  ASSERT_TRUE(watch.is_open());
  JobInTerminal job(folder.path());
  ASSERT_TRUE(watch.next(test::FileAccessWatch::kWrite, test::kPatienceMs)) << job.terminal().plain();
  DbfBuilder replacement = test::job_table();
  replacement.record(test::job_record(' ', "nowy", "  0"));
  if (GetParam().remove) {
    std::filesystem::remove(folder.path() / "jq.dbf");
  } else {
    folder.write("new.dbf", replacement.bytes());
    std::filesystem::rename(folder.path() / "new.dbf", folder.path() / "jq.dbf");
  }

  const std::string message = "Error DBFNTX/1011  Table replaced or removed: jq.dbf";
  ASSERT_TRUE(job.wait_for_text("Table replaced or removed")) << job.terminal().plain();
  EXPECT_TRUE(test::shows_dialog(job.screen(), {message}, {"Quit"}));
  job.terminal().send_keys({"q"});
  const auto end = job.wait_for_end();
  ASSERT_TRUE(end.has_value()) << job.terminal().plain();
  EXPECT_EQ(end->exit_code, 1);
  EXPECT_TRUE(job.terminal_given_back());
  EXPECT_EQ(job.screen().text(1).substr(0, message.size()), message);
  if (GetParam().remove) {
    EXPECT_EQ(test::folder_names(folder.path()), std::set<std::string>{"error.log"});
  } else {
    EXPECT_EQ(test::folder_names(folder.path()), (std::set<std::string>{"error.log", "jq.dbf"}));
    EXPECT_EQ(folder.read("jq.dbf"), replacement.bytes());
  }
}

INSTANTIATE_TEST_SUITE_P(Replacings, JobTableReplacedTest,
                         ::testing::Values(Replacing{"RenamedOver", false}, Replacing{"Removed", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jq
