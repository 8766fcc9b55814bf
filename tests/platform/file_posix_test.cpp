// platform::File on POSIX: other processes (fork), real resource limits,
// the errno mapping, and what only POSIX calls do when faults are injected
// through the system-call table (interrupted calls, the offsets off_t can
// name, the errors of an SMB mount); the faults both systems share are in
// file_faults_test.cpp.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "platform/file.hpp"
#include "platform/os_code.hpp"
#include "platform/posix/errno_map.hpp"
#include "platform/posix/file_syscalls.hpp"
#include "support/eventually.hpp"
#include "support/lock_waiters.hpp"
#include "support/subprocess.hpp"
#include "support/temp_dir.hpp"

namespace jq::platform {
namespace {

class FilePosixTest : public ::testing::Test {
 protected:
  FilePosixTest() { dir_.write("t.dbf", std::string(100, 'x')); }
  std::string name() const { return dir_.file("t.dbf"); }
  test::TempDir dir_;
};

// Another program: a forked child that holds what it opened and locked.
using OtherProcess = test::HoldingChild;

TEST_F(FilePosixTest, ShareModesAgainstAnotherProcess) {
  File held;
  {
    OtherProcess other([&] { return held.open(name(), Access::read_write, Share::exclusive).ok(); });
    ASSERT_TRUE(other.worked());
    File f;
    EXPECT_EQ(f.open(name(), Access::read_write, Share::shared).os_code, kOsSharingViolation);
    other.release();
    EXPECT_TRUE(f.open(name(), Access::read_write, Share::shared).ok());
  }
  {
    OtherProcess other([&] { return held.open(name(), Access::read_write, Share::shared).ok(); });
    ASSERT_TRUE(other.worked());
    File f;
    EXPECT_EQ(f.open(name(), Access::read_write, Share::exclusive).os_code, kOsSharingViolation);
    EXPECT_TRUE(f.open(name(), Access::read_write, Share::shared).ok());
  }
}

TEST_F(FilePosixTest, LockOfAnotherProcessIsRefusedAtOnceOrWaitedFor) {
  File held;
  OtherProcess other([&] {
    return held.open(name(), Access::read_write, Share::shared).ok() &&
           held.lock(1000000000, 1, LockWait::no_wait, LockMode::exclusive).ok();
  });
  ASSERT_TRUE(other.worked());
  File f;
  ASSERT_TRUE(f.open(name(), Access::read_write, Share::shared).ok());
  FileStatus refused = f.lock(1000000000, 1, LockWait::no_wait, LockMode::exclusive);
  EXPECT_EQ(refused.kind, FileStatusKind::lock_conflict);
  EXPECT_EQ(refused.os_code, kOsLockViolation);

  // The waiting form returns only once the other process has let go: the
  // other lets go when this request is seen waiting for the byte, and the
  // grant must come after that.
  std::atomic<bool> released{false};
  std::atomic<bool> returned{false};
  std::thread releaser([&] {
    test::eventually([&] { return returned || test::lock_request_waiting(name()); });
    released = true;
    other.release();
  });
  EXPECT_TRUE(f.lock(1000000000, 1, LockWait::wait, LockMode::exclusive).ok());
  returned = true;
  EXPECT_TRUE(released) << "granted while the other process held the byte";
  releaser.join();
}

// A resource limit or a signal disposition set in the child never leaks
// into the test binary.
using test::run_in_child;

TEST_F(FilePosixTest, FileSizeLimitIsDiskFull) {
  const int code = run_in_child([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{150, 150};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 1;
    File f;
    if (!f.open(name(), Access::read_write, Share::shared).ok()) return 2;
    const std::string bytes(80, 'y');
    std::size_t done = 0;
    FileStatus s = f.write_at(100, bytes.data(), bytes.size(), done);
    if (s.kind != FileStatusKind::no_space) return 3;
    if (s.os_code != kOsDiskFull) return 4;
    if (done != 50) return 5;  // up to the limit, then refused
    if (f.last_os_code() != kOsDiskFull) return 6;
    return 0;
  });
  EXPECT_EQ(code, 0);
}

TEST(ErrnoMap, CodesTheMessagesShow) {
  const std::pair<int, int> cases[] = {
      {0, 0},
      {ENOENT, kOsFileNotFound},
      {ENOTDIR, kOsPathNotFound},
      {EACCES, kOsAccessDenied},
      {EROFS, kOsAccessDenied},
      {EAGAIN, kOsLockViolation},
      {ENOSPC, kOsDiskFull},
      {EFBIG, kOsDiskFull},
      {EMFILE, kOsTooManyOpenFiles},
  };
  for (const auto& [err, code] : cases) EXPECT_EQ(os_code_from_errno(err), code) << err;
}

// Faults that are impractical to produce for real, injected through the
// system-call table.
class FileFaultTest : public FilePosixTest {
 protected:
  posix::FileSyscallsGuard guard_;
  static inline int calls_ = 0;
};

TEST_F(FileFaultTest, PartialAndInterruptedTransfersAreCompleted) {
  calls_ = 0;
  // Every other read is interrupted; the rest deliver one byte at a time.
  posix::file_syscalls().pread = [](int fd, void* buffer, std::size_t, std::int64_t offset) -> long {
    if (++calls_ % 2 == 1) {
      errno = EINTR;
      return -1;
    }
    return posix::real_file_syscalls().pread(fd, buffer, 1, offset);
  };
  posix::file_syscalls().pwrite = [](int fd, const void* buffer, std::size_t length, std::int64_t offset) -> long {
    return posix::real_file_syscalls().pwrite(fd, buffer, length < 2 ? length : 2, offset);
  };
  File f;
  ASSERT_TRUE(f.open(name(), Access::read_write, Share::shared).ok());
  std::size_t done = 0;
  ASSERT_TRUE(f.write_at(10, "abcde", 5, done).ok());
  EXPECT_EQ(done, 5u);
  char buf[5];
  ASSERT_TRUE(f.read_at(10, buf, 5, done).ok());
  EXPECT_EQ(std::string(buf, 5), "abcde");
}

TEST_F(FileFaultTest, RangesBeyondTheOsOffsetsAreRefusedWithoutACall) {
  calls_ = 0;
  File f;
  ASSERT_TRUE(f.open(name(), Access::read_write, Share::shared).ok());
  posix::file_syscalls().lock = [](int, int, void*) {
    ++calls_;
    return 0;
  };
  EXPECT_EQ(f.lock(0x8000000000000000ull, 1, LockWait::no_wait, LockMode::exclusive).os_code, kOsInvalidParameter);
  EXPECT_FALSE(f.lock(0x7FFFFFFFFFFFFFFFull, 2, LockWait::no_wait, LockMode::exclusive).ok());
  EXPECT_FALSE(f.lock(5, 0, LockWait::no_wait, LockMode::exclusive).ok());
  EXPECT_EQ(calls_, 0);
  EXPECT_TRUE(f.lock(0x7FFFFFFFFFFFFFFEull, 1, LockWait::no_wait, LockMode::exclusive).ok());
  EXPECT_EQ(calls_, 1);
}

// What the Linux kernel's SMB client reports where a local file system
// would not, each read as what Windows reports for the same event: an
// open that the server refuses because a Windows workstation holds the
// file exclusively fails with EBUSY (ETXTBSY on newer kernels); a byte
// that another workstation holds is refused with EACCES.
struct MountFailure {
  const char* call;  // "open", "create", "share byte", "lock", "wait lock"
  int err;
  FileStatusKind kind;
  int os_code;
};

const MountFailure kMountFailures[] = {
    {"open", EBUSY, FileStatusKind::sharing_violation, kOsSharingViolation},
    {"open", ETXTBSY, FileStatusKind::sharing_violation, kOsSharingViolation},
    {"create", EBUSY, FileStatusKind::sharing_violation, kOsSharingViolation},
    {"create", ETXTBSY, FileStatusKind::sharing_violation, kOsSharingViolation},
    // A file the server will not let us write stays "access denied".
    {"open", EACCES, FileStatusKind::access_denied, kOsAccessDenied},
    {"share byte", EACCES, FileStatusKind::sharing_violation, kOsSharingViolation},
    {"share byte", EAGAIN, FileStatusKind::sharing_violation, kOsSharingViolation},
    {"lock", EACCES, FileStatusKind::lock_conflict, kOsLockViolation},
    {"lock", EAGAIN, FileStatusKind::lock_conflict, kOsLockViolation},
    {"wait lock", EACCES, FileStatusKind::lock_conflict, kOsLockViolation},
};

TEST_F(FileFaultTest, TheErrorsOfAnSmbMountReadAsWindowsReportsThem) {
  static int injected = 0;
  for (const MountFailure& c : kMountFailures) {
    SCOPED_TRACE(std::string(c.call) + " errno " + std::to_string(c.err));
    posix::file_syscalls() = posix::real_file_syscalls();
    injected = c.err;
    const std::string call = c.call;
    File f;
    FileStatus s;
    if (call == "open" || call == "create") {
      posix::file_syscalls().open = [](const char*, int, unsigned) {
        errno = injected;
        return -1;
      };
      s = call == "open" ? f.open(name(), Access::read_write, Share::shared) : f.create(name(), Share::shared, false);
      EXPECT_FALSE(f.is_open());
    } else {
      const bool share_byte = call == "share byte";
      if (!share_byte) {
        ASSERT_TRUE(f.open(name(), Access::read_write, Share::shared).ok());
      }
      posix::file_syscalls().lock = [](int, int, void*) {
        errno = injected;
        return -1;
      };
      if (share_byte) {
        s = f.open(name(), Access::read_write, Share::shared);
        EXPECT_FALSE(f.is_open());
      } else {
        s = f.lock(1000000002, 1, call == "lock" ? LockWait::no_wait : LockWait::wait, LockMode::exclusive);
      }
    }
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_EQ(s.os_code, c.os_code);
    EXPECT_EQ(f.last_os_code(), c.os_code);
  }
}

}  // namespace
}  // namespace jq::platform
