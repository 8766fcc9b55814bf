// Faults under the engine that only POSIX can produce for real: a write
// refused by the file-size limit leaves the record changed, a write the
// limit cuts short leaves the record as it was, a table replaced, removed
// or cut short under the engine is reported. The injected faults both
// systems share are in faults_test.cpp.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>

#include "faults_fixture.hpp"
#include "platform/file_size_signal.hpp"
#include "support/error_match.hpp"
#include "support/subprocess.hpp"
#include "table/work_area.hpp"

namespace jq {
namespace {

using test::EscapedError;
using test::FaultsTest;
using test::FileCalls;
using test::jq_record;
using test::jq_table;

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

TEST_F(FaultsTest, AWriteWithoutAWholeReadUnderItsLockChecksTheSizeFirst) {
  // Exclusive use takes no lock, so no read shows the record inside the
  // file at the write; a program outside the sharing rules can still cut
  // the file (a file-system tool, a restore). The size is asked for, and
  // the record that is gone is not written back behind a gap of zeros.
  use("jq", "jq", false);
  FileCalls calls;
  field_put("KOPIE", Item(2));
  std::filesystem::resize_file(dir_.file("jq.dbf"), header_length());
  calls.clear();
  EXPECT_THROW(DBSKIP(Item(1)), EscapedError);  // the write-back before the move
  EXPECT_EQ(calls.names(), std::vector<std::string>{"size"});
  EXPECT_EQ(errors_.last().gencode, 24);
  EXPECT_EQ(errors_.last().oscode, 38);
  DBCLOSEAREA();
  EXPECT_EQ(read("jq.dbf").size(), header_length());
}

}  // namespace
}  // namespace jq
