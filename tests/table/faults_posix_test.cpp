// Real and injected faults under the engine, and the system calls it
// makes: a write refused by the file-size limit or a full disk leaves the
// record changed (and locked), a write the limit cuts short leaves the
// record as it was, the close after a reported failure does not report it
// again, a table replaced or removed under the engine is reported at the
// close, the job's pass makes exactly the calls the protocol needs, the
// hard commit happens only when something was written.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>

#include "platform/file_size_signal.hpp"
#include "support/error_match.hpp"
#include "support/lock_probe.hpp"
#include "support/subprocess.hpp"
#include "syscall_log.hpp"
#include "table/work_area.hpp"
#include "table_fixture.hpp"

namespace jq {
namespace {

using test::EscapedError;
using test::jq_record;
using test::jq_table;
using test::SyscallLog;

class FaultsTest : public test::TableTest {
 protected:
  void SetUp() override {
    write("jq.dbf", jq_table().record(jq_record("A", "0")).record(jq_record("B", "5")).record(jq_record("C", "1")));
  }
  std::size_t header_length() const { return jq_table().header_length(); }

  // Record 1 locked and changed, and its write-back at DBUNLOCK failed as on
  // a full disk: the error raised (the test handler escapes, as a Quit
  // would end the run), the record still changed and locked.
  void fail_the_write_back_at_the_unlock() {
    ASSERT_TRUE(RLOCK().as_logical());
    field_put("KOPIE", Item(2));
    SyscallLog::failing_writes() = true;
    EXPECT_THROW(DBUNLOCK(), EscapedError);
  }
};

// A file-size limit for this process, with SIGXFSZ ignored so the write
// fails with EFBIG instead of killing the process; both restored after.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit{bytes, saved_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { lift(); }
  void lift() {
    if (lifted_) return;
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, old_handler_);
    lifted_ = true;
  }

 private:
  rlimit saved_{};
  sighandler_t old_handler_ = SIG_DFL;
  bool lifted_ = false;
};

TEST_F(FaultsTest, FileSizeLimitFailsTheWriteAndTheRecordStaysChanged) {
  use("jq", "jq", false);
  const std::size_t size = read("jq.dbf").size();
  DBAPPEND();
  field_put("KOPIE", Item(7));
  FileSizeLimit limit(size);                     // the new record lies beyond it
  EXPECT_THROW(DBSKIP(Item(-1)), EscapedError);  // no answer allowed: the run would end here
  ASSERT_EQ(errors_.errors().size(), 1u);
  const ErrorObject& e = errors_.last();
  EXPECT_TRUE(test::error_is(e, {.gencode = 24,
                                 .subcode = 1011,
                                 .subsystem = "DBFNTX",
                                 .description = "Write error",
                                 .filename = "jq.dbf",
                                 .oscode = 112}));
  EXPECT_EQ(e.flags(), 0u);
  EXPECT_EQ(*e.procname, "DBSKIP");
  EXPECT_TRUE(area().record_changed());
  EXPECT_EQ(RECNO().as_int64(), 4);  // the move did not happen
  EXPECT_EQ(field_get("KOPIE").as_int64(), 7);
  limit.lift();
  DBSKIP(Item(-1));
  EXPECT_EQ(RECNO().as_int64(), 3);
  DBCLOSEAREA();
  EXPECT_EQ(read("jq.dbf").substr(header_length() + 3 * 14, 14), jq_record("", "7"));
}

TEST_F(FaultsTest, AWriteTheFileSizeLimitCutsShortLeavesTheRecordAsItWas) {
  // In a child process, as the job runs: SIGXFSZ ignored at start, then a
  // real limit that ends inside the record to be written. The write stops
  // part of the way; what it wrote is put back before the error is raised
  // (the child ends in the handler, as a Quit would end the job).
  write("jq.dbf", jq_table().record(jq_record("A", "0")).record(jq_record("B", "7")).record(jq_record("C", "-5")));
  const std::string before = read("jq.dbf");
  const std::uint64_t record_3 = header_length() + 2 * 14;
  const std::uint64_t end = before.size() - 1;  // where an appended record goes, over the end-of-file byte
  struct Case {
    const char* what;
    bool shared;
    bool append;
    rlim_t limit;
  };
  const Case cases[] = {
      {"record 3, limit after two bytes of KOPIE", true, false, record_3 + 13},
      {"shared append", true, true, end + 5},
      {"exclusive append, written at the close", false, true, end + 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write("jq.dbf", jq_table().record(jq_record("A", "0")).record(jq_record("B", "7")).record(jq_record("C", "-5")));
    const int code = test::run_in_child([&] {
      platform::make_file_size_limit_an_error();
      const rlimit limit{c.limit, c.limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
      install_error_handler([](ErrorObject& e) -> Item { ::_exit(e.gencode); });
      use("jq", "jq", c.shared);
      if (c.append) {
        DBAPPEND();
      } else {
        DBSKIP(Item(2));
        if (!RLOCK().as_logical()) return 3;
      }
      field_put("KOPIE", Item(2));
      DBCLOSEAREA();
      return 0;
    });
    ASSERT_TRUE(code >= 0 && code < 100) << "hung (-1) or ended by signal (100 + its number): " << code;
    EXPECT_EQ(code, 24) << "the write error";
    EXPECT_EQ(read("jq.dbf"), before);
  }
}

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
    SyscallLog log;
    fail_the_write_back_at_the_unlock();
    SyscallLog::failing_writes() = disk_still_full;
    close_all_areas();
    EXPECT_EQ(errors_.errors().size(), 1u);
    EXPECT_FALSE(probe.held(1000000001));
    EXPECT_EQ(read("jq.dbf").substr(header_length(), 14), jq_record("A", disk_still_full ? "0" : "2"));
  }
}

TEST_F(FaultsTest, ATableReplacedOrRemovedWhileOpenIsAWriteErrorAtTheClose) {
  // Another program renames a new table over the name, or removes it:
  // what this program wrote went into a file nobody will open again.
  struct Case {
    const char* what;
    bool remove;
    bool written;
  };
  const Case cases[] = {
      {"renamed over after a change", false, true},
      {"removed after a change", true, true},
      {"renamed over, nothing changed", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    errors_.clear();
    use("jq", "jq", true);
    if (c.written) {
      ASSERT_TRUE(RLOCK().as_logical());
      field_put("KOPIE", Item(2));
      DBUNLOCK();
    }
    const std::string replacement = jq_table().record(jq_record("NOWY", "0")).bytes();
    if (c.remove) {
      std::filesystem::remove(dir_.path() / "jq.dbf");
    } else {
      dir_.write("new.dbf", replacement);
      std::filesystem::rename(dir_.path() / "new.dbf", dir_.path() / "jq.dbf");
    }
    if (!c.written) {
      DBCLOSEAREA();  // nothing was lost
      EXPECT_TRUE(errors_.empty());
      continue;
    }
    EXPECT_THROW(DBCLOSEAREA(), EscapedError);  // no retry, no default
    ASSERT_EQ(errors_.errors().size(), 1u);
    const ErrorObject& e = errors_.last();
    EXPECT_TRUE(test::error_is(e, {.gencode = 24,
                                   .subcode = 1011,
                                   .description = "Table replaced or removed",
                                   .filename = "jq.dbf",
                                   .flags = 0}));
    EXPECT_EQ(current_area(), nullptr);
    if (!c.remove) {
      EXPECT_EQ(read("jq.dbf"), replacement);
    }
  }
}

TEST_F(FaultsTest, DiskFullAtUnlockKeepsRecordAndLock) {
  use("jq", "jq", true);
  test::LockProbe probe(dir_.file("jq.dbf"));
  SyscallLog log;
  fail_the_write_back_at_the_unlock();
  EXPECT_EQ(errors_.last().gencode, 24);
  EXPECT_EQ(errors_.last().oscode, 112);
  EXPECT_TRUE(area().record_changed());
  // Released, the record could be changed by another program and then
  // overwritten from this buffer: the lock stays until the write succeeds.
  EXPECT_EQ(area().record_locks().size(), 1u);
  EXPECT_TRUE(probe.held(1000000001));
  SyscallLog::failing_writes() = false;
  DBUNLOCK();
  EXPECT_FALSE(probe.held(1000000001));
  EXPECT_EQ(read("jq.dbf").substr(header_length(), 14), jq_record("A", "2"));
}

TEST_F(FaultsTest, TheJobsPassMakesOnlyTheCallsItNeeds) {
  use("jq", "jq", true);
  SyscallLog log;
  std::vector<std::vector<std::string>> per_record;
  while (!EOF().as_logical()) {
    log.clear();
    if (field_get("KOPIE").as_int64() <= 1) {
      if (RLOCK().as_logical()) {
        field_put("KOPIE", Item(2));
        DBUNLOCK();
      }
    }
    DBSKIP(Item(1));
    per_record.push_back(SyscallLog::calls());
  }
  // A changed record: read, lock, read again (whole: the record lies inside
  // the file, so no size check), write, unlock.
  const std::vector<std::string> changed = {"pread", "lock", "pread", "pwrite", "unlock"};
  const std::vector<std::string> unchanged = {"pread"};
  ASSERT_EQ(per_record.size(), 3u);
  EXPECT_EQ(per_record[0], changed);
  EXPECT_EQ(per_record[1], unchanged);
  // Moving past the known end is the one moment the size is asked for.
  std::vector<std::string> last = changed;
  last.push_back("size");
  EXPECT_EQ(per_record[2], last);
  log.clear();
  DBCLOSEAREA();
  // The layout's two header fields read again, no header write, one commit.
  EXPECT_EQ(SyscallLog::calls(), (std::vector<std::string>{"pread", "fsync"}));
}

TEST_F(FaultsTest, AWriteWithoutAWholeReadUnderItsLockChecksTheSizeFirst) {
  // Exclusive use takes no lock, so no read shows the record inside the
  // file at the write; a program outside the sharing rules can still cut
  // the file (a file-system tool, a restore). The size is asked for, and
  // the record that is gone is not written back behind a gap of zeros.
  use("jq", "jq", false);
  SyscallLog log;
  field_put("KOPIE", Item(2));
  std::filesystem::resize_file(dir_.file("jq.dbf"), header_length());
  log.clear();
  EXPECT_THROW(DBSKIP(Item(1)), EscapedError);  // the write-back before the move
  EXPECT_EQ(SyscallLog::calls(), std::vector<std::string>{"size"});
  EXPECT_EQ(errors_.last().gencode, 24);
  EXPECT_EQ(errors_.last().oscode, 38);
  DBCLOSEAREA();
  EXPECT_EQ(read("jq.dbf").size(), header_length());
}

TEST_F(FaultsTest, HardCommitOnlyWhenSomethingWasWritten) {
  SyscallLog log;
  use("jq", "jq", true);
  DBSKIP(Item(1));
  DBCLOSEAREA();
  EXPECT_EQ(log.count("fsync"), 0u);
  use("jq", "jq", false);
  field_put("KOPIE", Item(3));
  SET(args(116, false));
  DBCLOSEAREA();
  EXPECT_EQ(log.count("fsync"), 0u);
  EXPECT_EQ(log.count("pwrite"), 1u);
  SET(args(116, true));
  use("jq", "jq", false);
  DBAPPEND();
  log.clear();
  DBCLOSEAREA();
  // The size, what lies where the record goes (the end-of-file byte), the
  // record; the layout read again; end-of-file byte, truncation, header,
  // then the commit.
  EXPECT_EQ(SyscallLog::calls(),
            (std::vector<std::string>{"size", "pread", "pwrite", "pread", "pwrite", "truncate", "pwrite", "fsync"}));
}

TEST_F(FaultsTest, ExclusiveLocksAskTheSystemNothing) {
  use("jq", "jq", false);
  SyscallLog log;
  EXPECT_TRUE(RLOCK().as_logical());
  EXPECT_TRUE(FLOCK().as_logical());
  DBUNLOCK();
  EXPECT_EQ(log.count("lock") + log.count("unlock"), 0u);
  // RLOCK under a file lock in shared use: none either.
  use("jq", "jq", true);
  ASSERT_TRUE(FLOCK().as_logical());
  log.clear();
  EXPECT_TRUE(RLOCK().as_logical());
  EXPECT_EQ(log.count("lock"), 0u);
}

TEST_F(FaultsTest, ReadErrorFromTheSystem) {
  use("jq", "jq", true);
  platform::posix::FileSyscallsGuard guard;
  platform::posix::file_syscalls().pread = [](int, void*, std::size_t, std::int64_t) -> long {
    errno = EIO;
    return -1;
  };
  EXPECT_THROW(field_get("KOPIE"), EscapedError);
  EXPECT_TRUE(test::error_is(errors_.last(), {.gencode = 23, .subcode = 1010}));
  EXPECT_NE(errors_.last().oscode, 0);
}

}  // namespace
}  // namespace jq
