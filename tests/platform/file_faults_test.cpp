// platform::File under faults injected through the binding's table of
// system calls, the same cases on both systems: each call's failure
// reaches the caller with its kind and the OS code the messages show, and
// a transfer that fails part of the way tells how far it got.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/file.hpp"
#include "platform/os_code.hpp"
#include "support/file_calls.hpp"
#include "support/temp_dir.hpp"

namespace jq::platform {
namespace {

using test::FileCall;
using test::FileCalls;
using test::FileFault;

// Each test starts from a 100-byte file of 'x', so every offset the cases touch already exists.
class FileCallFaultTest : public ::testing::Test {
 protected:
  FileCallFaultTest() { dir_.write("t.dbf", std::string(100, 'x')); }
  std::string name() const { return dir_.file("t.dbf"); }
  test::TempDir dir_;
};

// One row of the table: the call that is made to fail, the fault injected into it, and the status
// kind the caller must see.
struct CallFailure {
  const char* what;
  FileCall call;
  FileFault fault;
  FileStatusKind kind;
  // The operation on an open file (or, for open, on a closed one).
  std::function<FileStatus(File&, const std::string&)> operation;
};

// done starts at 1 so that a failing write that left it untouched would fail the check rather than
// pass by chance.
FileStatus write_one(File& f) {
  std::size_t done = 1;
  const FileStatus s = f.write_at(0, "z", 1, done);
  EXPECT_EQ(done, 0u) << "nothing was written";
  return s;
}

// Only a full disk on write maps to no_space; every other fault in the table maps to the kind
// other. The lock offsets lie far past the 100-byte end, which the lock call accepts.
const CallFailure kCallFailures[] = {
    {"open", FileCall::open, FileFault::io_error, FileStatusKind::other,
     [](File& f, const std::string& name) { return f.open(name, Access::read_write, Share::shared); }},
    {"read", FileCall::read, FileFault::io_error, FileStatusKind::other,
     [](File& f, const std::string&) {
       char buffer[4];
       std::size_t done = 1;
       const FileStatus s = f.read_at(0, buffer, 4, done);
       EXPECT_EQ(done, 0u);
       return s;
     }},
    {"write, disk full", FileCall::write, FileFault::disk_full, FileStatusKind::no_space,
     [](File& f, const std::string&) { return write_one(f); }},
    {"write, I/O error", FileCall::write, FileFault::io_error, FileStatusKind::other,
     [](File& f, const std::string&) { return write_one(f); }},
    {"size", FileCall::size, FileFault::io_error, FileStatusKind::other,
     [](File& f, const std::string&) {
       std::uint64_t bytes = 0;
       return f.size(bytes);
     }},
    {"truncate", FileCall::truncate, FileFault::io_error, FileStatusKind::other,
     [](File& f, const std::string&) { return f.truncate(10); }},
    {"commit", FileCall::commit, FileFault::io_error, FileStatusKind::other,
     [](File& f, const std::string&) { return f.commit(); }},
    // A lock the system cannot take at all is no other program's lock.
    {"lock", FileCall::lock, FileFault::io_error, FileStatusKind::other,
     [](File& f, const std::string&) { return f.lock(1000000001, 1, LockWait::no_wait, LockMode::exclusive); }},
    {"unlock", FileCall::unlock, FileFault::io_error, FileStatusKind::other,
     [](File& f, const std::string&) {
       // Only unlock is faulted in this row, so the lock beforehand goes through and the unlock
       // has a held byte to release.
       EXPECT_TRUE(f.lock(1000000001, 1, LockWait::no_wait, LockMode::exclusive).ok());
       return f.unlock(1000000001, 1);
     }},
};

TEST_F(FileCallFaultTest, EachCallsFailureReachesTheCallerWithItsCode) {
  for (const CallFailure& c : kCallFailures) {
    SCOPED_TRACE(c.what);
    File f;
    // The open row faults the open itself, so the file stays closed. Every other row opens before
    // the fault is set, so that open uses the real calls.
    if (c.call != FileCall::open) {
      ASSERT_TRUE(f.open(name(), Access::read_write, Share::shared).ok());
    }
    FileCalls calls;
    calls.fail(c.call, c.fault);
    const FileStatus s = c.operation(f, name());
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_EQ(s.os_code, test::os_code_of(c.fault));
    EXPECT_EQ(f.last_os_code(), test::os_code_of(c.fault));
    // A failed open leaves the file closed, while a failing call on an open file must not close
    // it.
    EXPECT_EQ(f.is_open(), c.call != FileCall::open);
    EXPECT_GE(calls.count(c.call), 1u) << "the failure came from the call itself";
  }
}

// Read: 3 bytes per call with one call through, then the failure, leaves done at 3 and the file
// unchanged. Write: 2 bytes per call with two calls through puts "abcd" at offsets 10 to 13, so
// bytes 8 to 15 read "xxabcdxx".
TEST_F(FileCallFaultTest, ATransferThatFailsPartOfTheWayTellsHowFarItGot) {
  struct Case {
    const char* what;
    FileCall call;
    FileFault fault;
    std::size_t per_call;  // bytes each call moves
    int calls_through;     // calls that go through before the failure
    FileStatusKind kind;
    std::size_t done;
  };
  const Case cases[] = {
      {"an I/O error in the middle of a read", FileCall::read, FileFault::io_error, 3, 1, FileStatusKind::other, 3},
      {"a write a full disk cuts short", FileCall::write, FileFault::disk_full, 2, 2, FileStatusKind::no_space, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The file is rewritten for each case so that the bytes the write case leaves behind cannot
    // reach another case.
    dir_.write("t.dbf", std::string(100, 'x'));
    FileCalls calls;
    calls.limit(c.call, c.per_call);
    calls.fail(c.call, c.fault, c.calls_through);
    File f;
    ASSERT_TRUE(f.open(name(), Access::read_write, Share::shared).ok());
    // Eight letters plus the terminating zero fill nine of the ten bytes; only eight are
    // transferred.
    char buffer[10] = "abcdefgh";
    std::size_t done = 0;
    const FileStatus s = c.call == FileCall::read ? f.read_at(10, buffer, 8, done) : f.write_at(10, buffer, 8, done);
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_EQ(s.os_code, test::os_code_of(c.fault));
    EXPECT_EQ(done, c.done);
    const std::string expected = c.call == FileCall::read ? "xxxxxxxx" : "xxabcdxx";
    EXPECT_EQ(dir_.read("t.dbf").substr(8, 8), expected);
  }
}

}  // namespace
}  // namespace jq::platform
