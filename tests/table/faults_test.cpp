// Faults under the engine injected through the file binding's table of
// system calls, the same cases on both systems: a failed write-back keeps
// the record changed and locked and is reported once; a failed read, size
// query, truncation or commit is the read or write error the run ends
// with; and the calls the engine makes, so that the protocol costs no more
// than it needs.
#include <functional>

#include "faults_fixture.hpp"
#include "support/error_match.hpp"
#include "support/lock_probe.hpp"
#include "table/work_area.hpp"

namespace jq {
namespace {

using test::EscapedError;
using test::FaultsTest;
using test::FileCall;
using test::FileCalls;
using test::FileFault;
using test::jq_record;

TEST_F(FaultsTest, TheCloseAfterAReportedWriteFailureDoesNotReportItAgain) {
  // The user has answered the write error (Quit is its only answer) and
  // the shutdown closes the table: it tries the record once more, writes
  // it if it can, and otherwise lets it go without a second dialog.
  for (const bool disk_still_full : {true, false}) {
    SCOPED_TRACE(disk_still_full ? "disk still full" : "room again");
    SetUp();
    errors_.clear();
    use("jq", "jq", true);
    test::LockProbe probe(dir_.file("jq.dbf"));
    FileCalls calls;
    fail_the_write_back_at_the_unlock(calls);
    if (!disk_still_full) calls.heal(FileCall::write);
    close_all_areas();
    EXPECT_EQ(errors_.errors().size(), 1u);
    EXPECT_FALSE(probe.held(1000000001));
    EXPECT_EQ(read("jq.dbf").substr(header_length(), 14), jq_record("A", disk_still_full ? "0" : "2"));
  }
}

TEST_F(FaultsTest, DiskFullAtUnlockKeepsRecordAndLock) {
  use("jq", "jq", true);
  test::LockProbe probe(dir_.file("jq.dbf"));
  FileCalls calls;
  fail_the_write_back_at_the_unlock(calls);
  EXPECT_EQ(errors_.last().gencode, 24);
  EXPECT_EQ(errors_.last().oscode, 112);
  EXPECT_TRUE(area().record_changed());
  // Released, the record could be changed by another program and then
  // overwritten from this buffer: the lock stays until the write succeeds.
  EXPECT_EQ(area().record_locks().size(), 1u);
  EXPECT_TRUE(probe.held(1000000001));
  calls.heal(FileCall::write);
  DBUNLOCK();
  EXPECT_FALSE(probe.held(1000000001));
  EXPECT_EQ(read("jq.dbf").substr(header_length(), 14), jq_record("A", "2"));
}

TEST_F(FaultsTest, AWriteAFullDiskCutsShortLeavesTheRecordAsItWas) {
  // Four bytes of record 3 reach the file, then the disk is full: the
  // record would be half new, half old. Its old bytes go back before the
  // error is raised.
  use("jq", "jq", true);
  DBSKIP(Item(2));
  ASSERT_TRUE(RLOCK().as_logical());
  field_put("NAZWA", Item("NOWY"));
  const std::string before = read("jq.dbf");
  FileCalls calls;
  calls.limit(FileCall::write, 4);
  calls.fail(FileCall::write, FileFault::disk_full, 1, 1);
  EXPECT_THROW(DBUNLOCK(), EscapedError);
  EXPECT_TRUE(test::error_is(errors_.last(), {.gencode = 24, .subcode = 1011, .oscode = 112}));
  EXPECT_EQ(read("jq.dbf"), before);
  EXPECT_EQ(calls.count(FileCall::write), 3u) << "the cut-short write, its last part refused, and the undo";
}

TEST_F(FaultsTest, AFailedSizeQueryTruncationOrCommitIsAWriteError) {
  struct Case {
    const char* what;
    FileCall call;
    bool shared;
    std::function<void()> change;
    std::function<void()> write_back;
  };
  const Case cases[] = {
      // Exclusive use reads no record under a lock, so the size is asked
      // for before the write-back.
      {"the size before a write-back", FileCall::size, false, [] { field_put("KOPIE", Item(2)); },
       [] { DBSKIP(Item(1)); }},
      {"the truncation after the end-of-file byte", FileCall::truncate, false, [] { DBAPPEND(); },
       [] { DBCLOSEAREA(); }},
      {"the commit at the close", FileCall::commit, true,
       [] {
         ASSERT_TRUE(RLOCK().as_logical());
         field_put("KOPIE", Item(2));
         DBUNLOCK();
       },
       [] { DBCLOSEAREA(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    errors_.clear();
    use("jq", "jq", c.shared);
    c.change();
    {
      FileCalls calls;
      calls.fail(c.call, FileFault::io_error);
      EXPECT_THROW(c.write_back(), EscapedError);  // no retry, no default: the run ends here
      EXPECT_EQ(calls.count(c.call), 1u);
    }
    ASSERT_EQ(errors_.errors().size(), 1u);
    EXPECT_TRUE(test::error_is(
        errors_.last(),
        {.gencode = 24, .subcode = 1011, .subsystem = "DBFNTX", .filename = "jq.dbf", .oscode = 29, .flags = 0}));
    reset_table_state();
    start_table_drivers();
  }
}

TEST_F(FaultsTest, TheJobsPassMakesOnlyTheCallsItNeeds) {
  use("jq", "jq", true);
  FileCalls calls;
  std::vector<std::vector<std::string>> per_record;
  while (!EOF().as_logical()) {
    calls.clear();
    if (field_get("KOPIE").as_int64() <= 1) {
      if (RLOCK().as_logical()) {
        field_put("KOPIE", Item(2));
        DBUNLOCK();
      }
    }
    DBSKIP(Item(1));
    per_record.push_back(calls.names());
  }
  // A changed record: read, lock, read again (whole: the record lies inside
  // the file, so no size check), write, unlock.
  const std::vector<std::string> changed = {"read", "lock", "read", "write", "unlock"};
  const std::vector<std::string> unchanged = {"read"};
  ASSERT_EQ(per_record.size(), 3u);
  EXPECT_EQ(per_record[0], changed);
  EXPECT_EQ(per_record[1], unchanged);
  // Moving past the known end is the one moment the size is asked for.
  std::vector<std::string> last = changed;
  last.push_back("size");
  EXPECT_EQ(per_record[2], last);
  calls.clear();
  DBCLOSEAREA();
  // The layout's two header fields read again, no header write, one commit.
  EXPECT_EQ(calls.names(), then_released({"read", "commit"}));
}

TEST_F(FaultsTest, HardCommitOnlyWhenSomethingWasWritten) {
  FileCalls calls;
  use("jq", "jq", true);
  DBSKIP(Item(1));
  DBCLOSEAREA();
  EXPECT_EQ(calls.count(FileCall::commit), 0u);
  use("jq", "jq", false);
  field_put("KOPIE", Item(3));
  SET(args(116, false));
  DBCLOSEAREA();
  EXPECT_EQ(calls.count(FileCall::commit), 0u);
  EXPECT_EQ(calls.count(FileCall::write), 1u);
  SET(args(116, true));
  use("jq", "jq", false);
  DBAPPEND();
  calls.clear();
  DBCLOSEAREA();
  // The size, what lies where the record goes (the end-of-file byte), the
  // record; the layout read again; end-of-file byte, truncation, header,
  // then the commit.
  EXPECT_EQ(calls.names(), then_released({"size", "read", "write", "read", "write", "truncate", "write", "commit"}));
}

TEST_F(FaultsTest, ExclusiveLocksAskTheSystemNothing) {
  use("jq", "jq", false);
  FileCalls calls;
  EXPECT_TRUE(RLOCK().as_logical());
  EXPECT_TRUE(FLOCK().as_logical());
  DBUNLOCK();
  EXPECT_EQ(calls.count(FileCall::lock) + calls.count(FileCall::unlock), 0u);
  // RLOCK under a file lock in shared use: none either.
  use("jq", "jq", true);
  ASSERT_TRUE(FLOCK().as_logical());
  calls.clear();
  EXPECT_TRUE(RLOCK().as_logical());
  EXPECT_EQ(calls.count(FileCall::lock), 0u);
}

TEST_F(FaultsTest, ReadErrorFromTheSystem) {
  use("jq", "jq", true);
  FileCalls calls;
  calls.fail(FileCall::read, FileFault::io_error);
  EXPECT_THROW(field_get("KOPIE"), EscapedError);
  EXPECT_TRUE(test::error_is(errors_.last(), {.gencode = 23, .subcode = 1010, .oscode = 29}));
}

}  // namespace
}  // namespace jq
