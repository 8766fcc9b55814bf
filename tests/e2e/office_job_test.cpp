// The job beside another workstation's program on the same jq.dbf, for
// every kind of job (the Linux jqjob in a terminal, jqjob.exe under wine
// on its console and without a terminal) and every kind of other program
// (a Linux program, a Windows program under wine, an SMB client on the
// test run's Samba server): each behaviour written once and run for every
// pair. A pair that cannot run here (no Windows build, no wine, no samba)
// skips with its reason.
//
// What the job does beside another program:
//   - a record the other program holds is left alone but counted, after
//     a second of retries (three attempts, two pauses of half a second),
//     and stays the other program's;
//   - a change the other program makes to a record while the job waits
//     for its lock stands: the job reads the record again under the lock;
//   - the header/append byte the other program holds (as during a long
//     append) delays nothing: the pass appends nothing, so never asks
//     for it;
//   - a table the other program holds exclusively is quietly not opened,
//     after the open's second of waiting.
// The second of retries is timed from outside, by the file system's dates
// of the writes of the locked record's neighbours (support/write_watch.hpp),
// which a slow start of the job, of wine or of the terminal does not
// stretch; the bounds are support/retry_bounds.hpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "support/file_access_watch.hpp"
#include "support/job_launcher.hpp"
#include "support/job_tables.hpp"
#include "support/other_workstation.hpp"
#include "support/retry_bounds.hpp"
#include "support/temp_dir.hpp"
#include "support/write_watch.hpp"

namespace jq {
namespace {

using test::DbfBuilder;
using test::JobKind;
using test::WorkstationKind;

class OfficeJobTest : public ::testing::TestWithParam<std::tuple<JobKind, WorkstationKind>> {
 protected:
  void SetUp() override {
    const auto [job, other] = GetParam();
    if (const std::string why = test::job_unavailable(job); !why.empty()) GTEST_SKIP() << why;
    if (const std::string why = test::workstation_unavailable(other); !why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(test::job_session_fault(job), "");
    ASSERT_EQ(test::workstation_session_fault(other), "");
    other_ = test::make_workstation(other);
    other_->folder().write("jq.dbf", table_.bytes());
  }

  std::unique_ptr<test::RunningJob> start_job(const test::TempDir& folder) {
    return test::start_job(std::get<0>(GetParam()), folder.path());
  }
  const test::TempDir& folder() const { return other_->folder(); }

  // The table as it must be after the run: KOPIE 2 in `changed`.
  std::string with_two_in(const std::vector<std::uint32_t>& changed) const {
    std::string bytes = table_.bytes();
    for (std::uint32_t n : changed) bytes = test::with_kopie(bytes, table_, n, "  2");
    return bytes;
  }

  // Dates the writes of records 1 and 3, around record 2.
  std::unique_ptr<test::WriteWatch> watch_writes_around_record_two() const {
    const auto written = [this](const std::string& bytes, std::uint32_t n) {
      return test::kopie_of(bytes, table_, n) == "  2";
    };
    return std::make_unique<test::WriteWatch>(
        folder().file("jq.dbf"),
        std::vector<test::WriteWatch::State>{[=](const std::string& b) { return written(b, 1) && !written(b, 3); },
                                             [=](const std::string& b) { return written(b, 3); }});
  }

  // Where the other program reads the table its own way, it reads what
  // the file holds.
  void expect_it_reads(const std::string& expected) {
    if (const auto seen = other_->table_as_it_reads_it()) {
      EXPECT_EQ(*seen, expected);
    }
  }

  const DbfBuilder table_ = test::three_record_table();
  std::unique_ptr<test::OtherWorkstation> other_;
};

TEST_P(OfficeJobTest, ARecordItHoldsIsLeftAloneButCountedAfterASecondOfRetries) {
  ASSERT_TRUE(other_->open_shared());
  ASSERT_TRUE(other_->lock_record(2));

  const auto writes = watch_writes_around_record_two();
  auto job = start_job(folder());
  EXPECT_TRUE(job->ends_cleanly_showing(3));
  writes->stop();

  const std::string expected = with_two_in({1, 3});
  EXPECT_EQ(folder().read("jq.dbf"), expected);
  EXPECT_EQ(test::folder_names(folder().path()), std::set<std::string>{"jq.dbf"});
  expect_it_reads(expected);
  EXPECT_TRUE(test::a_second_of_retries(writes->ms_between(0, 1)));
  EXPECT_TRUE(other_->still_holds_record(2));
}

TEST_P(OfficeJobTest, AChangeItMakesWhileTheJobWaitsForTheLockStands) {
  // The other program holds record 2, where KOPIE is 1. The job reads the
  // record, finds 1 and tries for the lock; meanwhile the other program
  // writes KOPIE 7 and lets go. Granted the lock, the job reads the record
  // again and finds 7: it leaves it, and counts the record all the same,
  // since it found it at 1.
  ASSERT_TRUE(other_->open_shared());
  ASSERT_TRUE(other_->lock_record(2));
  test::FileAccessWatch watch(folder().file("jq.dbf"));
  ASSERT_TRUE(watch.is_open());

  auto job = start_job(folder());
  // The write of record 1, then the next read, record 2's: from there on
  // the job tries for the lock.
  ASSERT_TRUE(watch.next(test::FileAccessWatch::kWrite, 2 * test::kPatienceMs));
  ASSERT_TRUE(watch.next(test::FileAccessWatch::kRead, test::kPatienceMs));
  ASSERT_TRUE(other_->write_at(table_.record_offset(2) + table_.field_offset("KOPIE"), "  7"));
  ASSERT_TRUE(other_->unlock_record(2));

  EXPECT_TRUE(job->ends_cleanly_showing(3));
  const std::string expected = test::with_kopie(with_two_in({1, 3}), table_, 2, "  7");
  EXPECT_EQ(folder().read("jq.dbf"), expected);
  expect_it_reads(expected);
}

TEST_P(OfficeJobTest, TheHeaderByteItHoldsDoesNotHoldUpThePass) {
  // A wait for the byte would never end; retries on records would show
  // between the writes.
  ASSERT_TRUE(other_->open_shared());
  ASSERT_TRUE(other_->lock_header());

  const auto writes = watch_writes_around_record_two();
  auto job = start_job(folder());
  EXPECT_TRUE(job->ends_cleanly_showing(3));
  writes->stop();

  const std::string expected = with_two_in({1, 2, 3});
  EXPECT_EQ(folder().read("jq.dbf"), expected);
  expect_it_reads(expected);
  EXPECT_TRUE(test::no_retries(writes->ms_between(0, 1)));
}

TEST_P(OfficeJobTest, ATableItHoldsExclusivelyIsQuietlyNotOpened) {
  // The same job on the same table with nobody else there first: how soon
  // its window comes on this machine now.
  test::TempDir free_folder;
  free_folder.write("jq.dbf", table_.bytes());
  auto free_job = start_job(free_folder);
  ASSERT_TRUE(free_job->ends_cleanly_showing(3));
  EXPECT_EQ(free_folder.read("jq.dbf"), with_two_in({1, 2, 3}));

  ASSERT_TRUE(other_->open_exclusive());
  auto job = start_job(folder());
  // No dialog, nothing changed, no error log; nothing on the error stream
  // but, without a terminal, the line that says the table was done without.
  EXPECT_TRUE(job->ends_doing_without_the_table("in use elsewhere (DOS Error 32)"));
  EXPECT_EQ(folder().read("jq.dbf"), table_.bytes());
  EXPECT_EQ(test::folder_names(folder().path()), std::set<std::string>{"jq.dbf"});
  expect_it_reads(table_.bytes());
  // One attempt, then one second of waiting.
  EXPECT_TRUE(test::a_second_of_waiting_for_the_open(job->window_after_ms(), free_job->window_after_ms()));
  EXPECT_TRUE(other_->still_holds_the_table());
}

INSTANTIATE_TEST_SUITE_P(Everywhere, OfficeJobTest,
                         ::testing::Combine(::testing::Values(JobKind::linux_in_terminal, JobKind::windows_on_console,
                                                              JobKind::windows_without_terminal),
                                            ::testing::Values(WorkstationKind::linux_program,
                                                              WorkstationKind::windows_program,
                                                              WorkstationKind::smb_client)),
                         [](const auto& info) {
                           return std::string(test::name_of(std::get<0>(info.param))) +
                                  test::name_of(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace jq
