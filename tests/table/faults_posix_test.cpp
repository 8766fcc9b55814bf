// Real and injected faults under the engine, and the system calls it
// makes: a write refused by the file-size limit or a full disk leaves the
// record changed (and locked), the job's pass makes exactly the calls the
// protocol needs, the hard commit happens only when something was written.
#include <signal.h>
#include <sys/resource.h>

#include "lock_probe.hpp"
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
  EXPECT_EQ(e.gencode, 24);
  EXPECT_EQ(e.subcode, 1011);
  EXPECT_EQ(e.subsystem, "DBFNTX");
  EXPECT_EQ(e.description, "Write error");
  EXPECT_EQ(e.oscode, 112);
  EXPECT_EQ(e.filename, "jq.dbf");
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

TEST_F(FaultsTest, DiskFullAtUnlockKeepsRecordAndLock) {
  use("jq", "jq", true);
  test::LockProbe probe(dir_.file("jq.dbf"));
  SyscallLog log;
  ASSERT_TRUE(RLOCK().as_logical());
  field_put("KOPIE", Item(2));
  SyscallLog::failing_writes() = true;
  EXPECT_THROW(DBUNLOCK(), EscapedError);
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
  EXPECT_EQ(SyscallLog::calls(), std::vector<std::string>{"fsync"});  // no header write, one commit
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
  // Record, end-of-file byte, truncation, header, then the commit.
  EXPECT_EQ(SyscallLog::calls(), (std::vector<std::string>{"pwrite", "pwrite", "truncate", "pwrite", "fsync"}));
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
  EXPECT_EQ(errors_.last().gencode, 23);
  EXPECT_EQ(errors_.last().subcode, 1010);
  EXPECT_NE(errors_.last().oscode, 0);
}

}  // namespace
}  // namespace jq
