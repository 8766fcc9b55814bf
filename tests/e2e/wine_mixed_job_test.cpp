// The job on one workstation while a program on a workstation of the other
// kind holds the table: the Linux jqjob beside a Windows program (under
// wine), and jqjob.exe (under wine) beside a Linux program. A record the
// other program keeps locked is left unchanged but counted, after the
// second of retries; a change it makes to the record while jqjob.exe waits
// for the lock stands; a table it holds exclusively is quietly not opened.
//
// jqjob.exe runs both without a terminal (standard input from /dev/null,
// a session of its own), as a scheduler starts it, where the second it
// spent on the locked record shows in the time between the writes of the
// records around it; and on wine's console in a terminal, where its window
// shows the count.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/file_access_watch.hpp"
#include "support/job_screens.hpp"
#include "support/job_tables.hpp"
#include "support/job_terminal.hpp"
#include "support/table_lock_holder.hpp"
#include "support/temp_dir.hpp"
#include "support/windows_lock_holder.hpp"
#include "support/wine_runner.hpp"
#include "support/write_watch.hpp"

namespace jq {
namespace {

using test::DbfBuilder;

// What the other program does with the table while the job runs.
struct Holding {
  const char* name;
  bool exclusive;                      // holds the table to itself; else shares it, record 2 locked
  std::vector<std::uint32_t> changed;  // the records the job sets to 2
  long count;                          // the count in the job's window
};

void PrintTo(const Holding& c, std::ostream* out) { *out << c.name; }

const Holding kHoldings[] = {
    {"RecordTwoLocked", false, {1, 3}, 3},
    {"TableHeldExclusively", true, {}, 0},
};

std::string expected_after(const DbfBuilder& table, const Holding& c) {
  std::string bytes = table.bytes();
  for (std::uint32_t n : c.changed) bytes = test::with_kopie(bytes, table, n, "  2");
  return bytes;
}

// The screen of a job on wine's console, its white on black taken as the
// Linux build draws it (support/wine_runner.hpp).
test::TerminalScreen console_screen(test::JobInTerminal& job) { return test::with_console_colours(job.screen()); }

class WineMixedJobTest : public ::testing::TestWithParam<Holding> {
 protected:
  // The Linux program's hold: the table exclusively, or record 2 locked.
  static bool hold_on_linux(test::TableLockHolder& other, const Holding& c) {
    if (!other.is_open()) return false;
    if (c.exclusive) return other.open_exclusive();
    return other.open_shared() && other.lock_record(2);
  }

  test::WineRunner wine_;
  test::TempDir folder_;
  const DbfBuilder table_ = test::three_record_table();
};

TEST_P(WineMixedJobTest, TheLinuxJobBesideAWindowsProgram) {
  const Holding& c = GetParam();
  JQ_REQUIRE_WINE_PROGRAM(wine_, test::WindowsLockHolder::kProgram);
  folder_.write("jq.dbf", table_.bytes());

  test::WindowsLockHolder windows(wine_, folder_.path());
  ASSERT_TRUE(windows.ready()) << windows.dialogue().error_output();
  if (c.exclusive) {
    ASSERT_EQ(windows.open_exclusive("jq.dbf"), "ok");
  } else {
    ASSERT_EQ(windows.open_shared("jq.dbf"), "ok");
    ASSERT_EQ(windows.lock_record(2), "ok");
  }

  test::JobInTerminal job(folder_.path());
  ASSERT_TRUE(job.wait_for_text("pozycji")) << job.terminal().plain();
  EXPECT_TRUE(test::shows_result_window(job.screen(), c.count));
  job.terminal().send_keys({"x"});
  auto end = job.wait_for_end();
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->exit_code, 0);
  EXPECT_EQ(job.error_output(), "");
  EXPECT_EQ(folder_.read("jq.dbf"), expected_after(table_, c));
  EXPECT_EQ(test::folder_names(folder_.path()), std::set<std::string>{"jq.dbf"});
  // The Windows program still holds what it held: the job's unlocks gave
  // back only its own locks.
  test::TableLockHolder probe(folder_.file("jq.dbf"));
  EXPECT_EQ(probe.open_shared(), !c.exclusive);
  if (!c.exclusive) {
    EXPECT_FALSE(probe.lock_record(2));
  }
}

TEST_P(WineMixedJobTest, TheWindowsJobBesideALinuxProgram) {
  const Holding& c = GetParam();
  JQ_REQUIRE_WINE_PROGRAM(wine_, "jqjob.exe");
  folder_.write("jq.dbf", table_.bytes());

  test::TableLockHolder other(folder_.file("jq.dbf"));
  ASSERT_TRUE(hold_on_linux(other, c));

  // When records 1 and 3 are written, as the file system dates them.
  const auto written = [&](const std::string& bytes, std::uint32_t n) {
    return test::kopie_of(bytes, table_, n) == "  2";
  };
  test::WriteWatch writes(folder_.file("jq.dbf"),
                          {[&](const std::string& b) { return written(b, 1) && !written(b, 3); },
                           [&](const std::string& b) { return written(b, 3); }});
  const test::RunResult run = wine_.run({"jqjob.exe"}, folder_.path());
  writes.stop();

  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(folder_.read("jq.dbf"), expected_after(table_, c));
  EXPECT_EQ(test::folder_names(folder_.path()), std::set<std::string>{"jq.dbf"});
  if (!c.exclusive) {
    const std::optional<std::int64_t> retries = writes.ms_between(0, 1);
    ASSERT_TRUE(retries.has_value()) << "the writes of records 1 and 3 were not seen apart";
    // Three attempts on record 2 (two at once, one after half a second,
    // then half a second more) lie between the two writes.
    EXPECT_GE(*retries, 900) << "record 2 was given up without its second of retries";
  }
}

TEST_P(WineMixedJobTest, TheWindowsJobOnItsConsoleBesideALinuxProgram) {
  // jqjob.exe on wine's console in a terminal: its window shows the count.
  const Holding& c = GetParam();
  JQ_REQUIRE_WINE_PROGRAM(wine_, "jqjob.exe");
  folder_.write("jq.dbf", table_.bytes());

  test::TableLockHolder other(folder_.file("jq.dbf"));
  ASSERT_TRUE(hold_on_linux(other, c));

  test::JobInTerminal job(folder_.path(), wine_.shell_command({"jqjob.exe"}));
  ASSERT_TRUE(job.wait_for_text("pozycji")) << job.terminal().plain();
  // Wine's console draws the window in pieces: wait for all of it.
  test::eventually([&] { return static_cast<bool>(test::shows_result_window(console_screen(job), c.count)); },
                   test::kPatienceMs);
  EXPECT_TRUE(test::shows_result_window(console_screen(job), c.count));
  // No key: the window goes after its five seconds and the job ends.
  auto end = job.wait_for_end();
  ASSERT_TRUE(end.has_value()) << job.terminal().plain();
  EXPECT_EQ(end->exit_code, 0);
  EXPECT_EQ(job.error_output(), "");
  EXPECT_EQ(folder_.read("jq.dbf"), expected_after(table_, c));
  EXPECT_EQ(test::folder_names(folder_.path()), std::set<std::string>{"jq.dbf"});
}

TEST(WineMixedJobChangeTest, AChangeMadeWhileTheWindowsJobWaitsForTheLockStands) {
  // The Linux program holds record 2 (KOPIE 1); jqjob.exe reads it and waits
  // for the lock; the Linux program writes KOPIE 7 and lets go. The job
  // reads the record again under the lock, leaves the 7 and still counts it.
  test::WineRunner wine;
  JQ_REQUIRE_WINE_PROGRAM(wine, "jqjob.exe");
  test::TempDir folder;
  const DbfBuilder table = test::three_record_table();
  folder.write("jq.dbf", table.bytes());
  test::TableLockHolder other(folder.file("jq.dbf"));
  ASSERT_TRUE(other.open_shared());
  ASSERT_TRUE(other.lock_record(2));
  test::FileAccessWatch watch(folder.file("jq.dbf"));
  ASSERT_TRUE(watch.is_open());

  test::JobInTerminal job(folder.path(), wine.shell_command({"jqjob.exe"}));
  // Record 1 written, then record 2 read: the job now tries for the lock.
  ASSERT_TRUE(watch.next(test::FileAccessWatch::kWrite, test::kPatienceMs)) << job.terminal().plain();
  ASSERT_TRUE(watch.next(test::FileAccessWatch::kRead, test::kPatienceMs));
  ASSERT_TRUE(other.write_at(table.record_offset(2) + table.field_offset("KOPIE"), "  7"));
  ASSERT_TRUE(other.unlock_record(2));

  test::eventually([&] { return static_cast<bool>(test::shows_result_window(console_screen(job), 3)); },
                   test::kPatienceMs);
  EXPECT_TRUE(test::shows_result_window(console_screen(job), 3));
  job.terminal().send_keys({"x"});
  const auto end = job.wait_for_end();
  ASSERT_TRUE(end.has_value()) << job.terminal().plain();
  EXPECT_EQ(end->exit_code, 0);
  std::string expected = test::with_kopie(table.bytes(), table, 2, "  7");
  for (std::uint32_t n : {1u, 3u}) expected = test::with_kopie(expected, table, n, "  2");
  EXPECT_EQ(folder.read("jq.dbf"), expected);
}

INSTANTIATE_TEST_SUITE_P(Holdings, WineMixedJobTest, ::testing::ValuesIn(kHoldings),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jq
