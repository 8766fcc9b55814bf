// What only the POSIX calls show of an open's two checks. The reason of a
// refusal is kept as the system gave it, although the error carries 32 for
// both: access denied (a file the user may not write, a read-only mount)
// is noted as 5. The look at lock separation: an exclusive open is looked
// at too (the share byte is all that keeps others out here); a second open
// or a request that fails for another reason is no finding; a byte the
// look was granted is released before its descriptor is closed; and the
// look costs one open, one lock request and one close per open.
#include <fcntl.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/file.hpp"
#include "platform/posix/file_syscalls.hpp"
#include "support/error_match.hpp"
#include "support/file_calls.hpp"
#include "table/open_refusals.hpp"
#include "table_fixture.hpp"

namespace jq {
namespace {

using test::EscapedError;
using test::jq_record;
using test::jq_table;
namespace sys = platform::posix;

class OpenChecksTest : public test::TableTest {
 protected:
  void SetUp() override { write("jq.dbf", jq_table().record(jq_record("A", "0"))); }
};

// The open calls from the nth on fail with `error` (0: none fails).
struct FailingOpens {
  explicit FailingOpens(int from, int error) {
    opens() = 0;
    first_failing() = from;
    failure() = error;
    sys::file_syscalls().open = [](const char* path, int flags, unsigned mode) {
      if (first_failing() > 0 && ++opens() >= first_failing()) {
        errno = failure();
        return -1;
      }
      return sys::real_file_syscalls().open(path, flags, mode);
    };
  }
  static int& opens() {
    static int n = 0;
    return n;
  }
  static int& first_failing() {
    static int n = 0;
    return n;
  }
  static int& failure() {
    static int n = 0;
    return n;
  }
  sys::FileSyscallsGuard guard;
};

TEST_F(OpenChecksTest, AccessDeniedIsNotedAsTheSystemGaveIt) {
  for (int error : {EACCES, EROFS, EPERM}) {
    SCOPED_TRACE(error);
    errors_.clear();
    forget_open_refusals();
    {
      const FailingOpens opens(1, error);
      use("jq", "jq", true);
    }
    EXPECT_TRUE(NETERR().as_logical());
    ASSERT_EQ(errors_.errors().size(), 1u);
    EXPECT_EQ(errors_.last().oscode, 32) << "the handler takes it as a sharing violation";
    const std::vector<RefusedTable> refused = tables_never_opened();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].file, "jq.dbf");
    EXPECT_EQ(refused[0].os_code, 5);
  }
}

TEST_F(OpenChecksTest, AnExclusiveOpenIsLookedAtToo) {
  test::FileCalls forwarding;
  forwarding.grant_every_lock();
  EXPECT_THROW(use("jq", "jq", false), EscapedError);
  ASSERT_EQ(errors_.errors().size(), 1u);
  EXPECT_TRUE(test::error_is(errors_.last(), {.gencode = 41, .subcode = 1023, .flags = 0u}));
}

TEST_F(OpenChecksTest, ALookThatFailsForAnotherReasonIsNoFinding) {
  {
    // The table's own open goes through; the look's is refused for want
    // of a descriptor.
    const FailingOpens opens(2, EMFILE);
    use("jq", "jq", true);
    EXPECT_EQ(FailingOpens::opens(), 2);
  }
  EXPECT_TRUE(errors_.empty());
  ASSERT_NE(current_area(), nullptr);
  DBCLOSEAREA();
  {
    // Lock requests other than the table's share byte fail as on a file
    // system without a lock manager.
    const sys::FileSyscallsGuard guard;
    sys::file_syscalls().lock = [](int fd, int command, void* request) {
      static int calls = 0;
      if (++calls == 1) return sys::real_file_syscalls().lock(fd, command, request);
      errno = ENOLCK;
      return -1;
    };
    use("jq", "jq", true);
  }
  EXPECT_TRUE(errors_.empty());
  EXPECT_NE(current_area(), nullptr);
}

// The calls of the file layer while the table opens, with the descriptor
// each was made on.
struct CallLog {
  CallLog() {
    calls().clear();
    sys::file_syscalls().open = [](const char* path, int flags, unsigned mode) {
      const int fd = sys::real_file_syscalls().open(path, flags, mode);
      calls().push_back("open " + std::to_string(fd));
      return fd;
    };
    sys::file_syscalls().close = [](int fd) {
      calls().push_back("close " + std::to_string(fd));
      return sys::real_file_syscalls().close(fd);
    };
    sys::file_syscalls().lock = [](int fd, int command, void* request) {
      const auto* r = static_cast<const struct flock*>(request);
      const bool share_byte = static_cast<std::uint64_t>(r->l_start) == platform::kShareByte && r->l_len == 1;
      const char* type = r->l_type == F_UNLCK ? "unlock" : r->l_type == F_WRLCK ? "write-lock" : "read-lock";
      calls().push_back(std::string(type) + (share_byte ? " share byte " : " other ") + std::to_string(fd));
      return granted() ? 0 : sys::real_file_syscalls().lock(fd, command, request);
    };
  }
  static std::vector<std::string>& calls() {
    static std::vector<std::string> log;
    return log;
  }
  // Every request granted, as a forwarding FUSE daemon grants them.
  static bool& granted() {
    static bool on = false;
    return on;
  }
  ~CallLog() { granted() = false; }
  sys::FileSyscallsGuard guard;
};

TEST_F(OpenChecksTest, TheLookIsOneOpenOneRequestAndOneClose) {
  for (bool forwarded : {false, true}) {
    SCOPED_TRACE(forwarded ? "every lock granted" : "locks kept apart");
    errors_.clear();
    std::vector<std::string> calls;
    {
      const CallLog log;
      CallLog::granted() = forwarded;
      if (forwarded) {
        EXPECT_THROW(use("jq", "jq", true), EscapedError);
      } else {
        use("jq", "jq", true);
      }
      calls = CallLog::calls();
    }
    ASSERT_GE(calls.size(), 5u) << ::testing::PrintToString(calls);
    const std::string table = calls[0].substr(5);
    const std::string look = calls[2].substr(5);
    EXPECT_EQ(calls[1], "read-lock share byte " + table);
    std::vector<std::string> expected = {"open " + table, "read-lock share byte " + table, "open " + look,
                                         "write-lock share byte " + look};
    // A byte the look was granted is given back before its descriptor
    // goes, not left to the close.
    if (forwarded) expected.push_back("unlock share byte " + look);
    expected.push_back("close " + look);
    // Refused, the table's own descriptor is closed too.
    if (forwarded) expected.push_back("close " + table);
    EXPECT_EQ(calls, expected);
    if (!forwarded) DBCLOSEAREA();
  }
}

}  // namespace
}  // namespace jq
