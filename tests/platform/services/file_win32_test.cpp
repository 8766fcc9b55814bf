// Where Windows locks differ from what platform::File promises, and the
// File mends it: a range locked again by the same open, a shared lock made
// exclusive, and an unlock of a range that is not held. And what another
// Windows program sees through the API itself (CreateFileA, LockFileEx on
// a handle of its own, not through File): the share modes of our opens,
// the codes of its refusals, and the exact bytes our locks cover.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/file.hpp"
#include "platform/os_code.hpp"
#include "platform/win32/windows_api.hpp"
#include "support/temp_dir.hpp"
#include "table/lock_layout.hpp"

namespace jq::platform {
namespace {

class FileWin32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("t.dbf", "0123456789");
    ASSERT_TRUE(a_.open(dir_.file("t.dbf"), Access::read_write, Share::shared).ok());
    ASSERT_TRUE(b_.open(dir_.file("t.dbf"), Access::read_write, Share::shared).ok());
  }
  test::TempDir dir_;
  File a_;
  File b_;
};

constexpr std::uint64_t kRecord = 1000000007;

TEST_F(FileWin32Test, LockingAHeldRangeAgainNeedsOneUnlock) {
  // Windows refuses an exclusive lock over a range the same handle holds;
  // and were it stacked, one unlock would leave the other in place.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(a_.lock(kRecord, 1, LockWait::no_wait, LockMode::exclusive).ok());
  EXPECT_EQ(b_.lock(kRecord, 1, LockWait::no_wait, LockMode::shared).os_code, kOsLockViolation);
  ASSERT_TRUE(a_.unlock(kRecord, 1).ok());
  EXPECT_TRUE(b_.lock(kRecord, 1, LockWait::no_wait, LockMode::exclusive).ok());
}

TEST_F(FileWin32Test, ASharedLockMadeExclusive) {
  ASSERT_TRUE(a_.lock(kRecord, 1, LockWait::no_wait, LockMode::shared).ok());
  ASSERT_TRUE(a_.lock(kRecord, 1, LockWait::no_wait, LockMode::exclusive).ok());
  EXPECT_EQ(b_.lock(kRecord, 1, LockWait::no_wait, LockMode::shared).kind, FileStatusKind::lock_conflict);
  // Asking for the weaker lock keeps the stronger one.
  ASSERT_TRUE(a_.lock(kRecord, 1, LockWait::no_wait, LockMode::shared).ok());
  EXPECT_EQ(b_.lock(kRecord, 1, LockWait::no_wait, LockMode::shared).kind, FileStatusKind::lock_conflict);
  ASSERT_TRUE(a_.unlock(kRecord, 1).ok());
  EXPECT_TRUE(b_.lock(kRecord, 1, LockWait::no_wait, LockMode::exclusive).ok());
}

TEST_F(FileWin32Test, AnExclusiveLockWaitsForAnotherOpensSharedLock) {
  ASSERT_TRUE(b_.lock(kRecord, 1, LockWait::no_wait, LockMode::shared).ok());
  EXPECT_EQ(a_.lock(kRecord, 1, LockWait::no_wait, LockMode::exclusive).kind, FileStatusKind::lock_conflict);
  EXPECT_EQ(a_.last_os_code(), kOsLockViolation);
  ASSERT_TRUE(b_.unlock(kRecord, 1).ok());
  EXPECT_TRUE(a_.lock(kRecord, 1, LockWait::wait, LockMode::exclusive).ok());
}

TEST_F(FileWin32Test, UnlockingWhatIsNotHeldChangesNothing) {
  ASSERT_TRUE(a_.lock(kRecord, 1, LockWait::no_wait, LockMode::exclusive).ok());
  EXPECT_TRUE(b_.unlock(kRecord, 1).ok());  // b holds nothing: a's lock stays
  EXPECT_FALSE(b_.lock(kRecord, 1, LockWait::no_wait, LockMode::exclusive).ok());
  EXPECT_TRUE(a_.unlock(kRecord + 1, 1).ok());
  EXPECT_FALSE(b_.lock(kRecord, 1, LockWait::no_wait, LockMode::exclusive).ok());
}

TEST_F(FileWin32Test, AClosedOpenLeavesNothingLockedAndAReopenStartsClean) {
  ASSERT_TRUE(a_.lock(kRecord, 1, LockWait::no_wait, LockMode::exclusive).ok());
  a_.close();
  EXPECT_TRUE(b_.lock(kRecord, 1, LockWait::no_wait, LockMode::exclusive).ok());
  ASSERT_TRUE(b_.unlock(kRecord, 1).ok());
  // A new handle may get the old handle's value: it must not inherit the
  // closed open's list of held ranges.
  ASSERT_TRUE(a_.open(dir_.file("t.dbf"), Access::read_write, Share::shared).ok());
  ASSERT_TRUE(b_.lock(kRecord, 1, LockWait::no_wait, LockMode::exclusive).ok());
  EXPECT_EQ(a_.lock(kRecord, 1, LockWait::no_wait, LockMode::exclusive).kind, FileStatusKind::lock_conflict);
}

TEST_F(FileWin32Test, ARefusedUpgradeKeepsTheSharedLock) {
  ASSERT_TRUE(a_.lock(kRecord, 1, LockWait::no_wait, LockMode::shared).ok());
  ASSERT_TRUE(b_.lock(kRecord, 1, LockWait::no_wait, LockMode::shared).ok());
  EXPECT_EQ(a_.lock(kRecord, 1, LockWait::no_wait, LockMode::exclusive).kind, FileStatusKind::lock_conflict);
  ASSERT_TRUE(b_.unlock(kRecord, 1).ok());
  // a still holds its shared lock: b cannot take the range exclusively.
  EXPECT_EQ(b_.lock(kRecord, 1, LockWait::no_wait, LockMode::exclusive).kind, FileStatusKind::lock_conflict);
}

// Another program's handle, opened with CreateFileA as it pleases; closed
// at the end.
class RawHandle {
  static DWORD low(std::uint64_t n) { return static_cast<DWORD>(n & 0xFFFFFFFFu); }
  static DWORD high(std::uint64_t n) { return static_cast<DWORD>(n >> 32); }
  static OVERLAPPED at(std::uint64_t offset) {
    OVERLAPPED o{};
    o.Offset = low(offset);
    o.OffsetHigh = high(offset);
    return o;
  }

 public:
  RawHandle(const std::string& name, DWORD share) {
    handle_ = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    error_ = handle_ == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  }
  ~RawHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  RawHandle(const RawHandle&) = delete;
  RawHandle& operator=(const RawHandle&) = delete;

  bool is_open() const { return handle_ != INVALID_HANDLE_VALUE; }
  DWORD error() const { return error_; }

  // LockFileEx without waiting: 0 when granted, else GetLastError.
  DWORD lock(std::uint64_t offset, std::uint64_t length, bool exclusive = true) const {
    OVERLAPPED o = at(offset);
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (!LockFileEx(handle_, flags, 0, low(length), high(length), &o)) return GetLastError();
    return 0;
  }
  void unlock(std::uint64_t offset, std::uint64_t length) const {
    OVERLAPPED o = at(offset);
    UnlockFileEx(handle_, 0, low(length), high(length), &o);
  }
  // A lock granted is given back at once.
  DWORD try_lock(std::uint64_t offset, std::uint64_t length, bool exclusive = true) const {
    const DWORD error = lock(offset, length, exclusive);
    if (error == 0) unlock(offset, length);
    return error;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  DWORD error_ = 0;
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE;

TEST(FileShareModeWin32Test, TheOsShareModesOfOurOpens) {
  // Another program that knows nothing of the share byte still meets the
  // share modes: a shared open lets others read and write, an exclusive
  // one lets no one in, and an open with share mode 0 is refused while
  // ours is open at all. The refusal is the sharing violation, 32.
  struct Case {
    Share ours;
    DWORD theirs;
    DWORD error;  // 0: their open goes through
  };
  const Case cases[] = {
      {Share::shared, kShareAll, 0},
      {Share::shared, 0, ERROR_SHARING_VIOLATION},
      {Share::shared, FILE_SHARE_READ, ERROR_SHARING_VIOLATION},  // we write
      {Share::exclusive, kShareAll, ERROR_SHARING_VIOLATION},
      {Share::exclusive, 0, ERROR_SHARING_VIOLATION},
  };
  test::TempDir dir;
  dir.write("jq.dbf", "0123456789");
  for (const Case& c : cases) {
    File ours;
    ASSERT_TRUE(ours.open(dir.file("jq.dbf"), Access::read_write, c.ours).ok());
    RawHandle theirs(dir.file("jq.dbf"), c.theirs);
    EXPECT_EQ(theirs.error(), c.error) << static_cast<int>(c.ours) << " " << c.theirs;
    EXPECT_EQ(theirs.is_open(), c.error == 0);
  }
  EXPECT_EQ(static_cast<int>(ERROR_SHARING_VIOLATION), kOsSharingViolation);
}

TEST(FileShareModeWin32Test, AnOpenWithShareModeZeroShutsUsOut) {
  test::TempDir dir;
  dir.write("jq.dbf", "0123456789");
  RawHandle theirs(dir.file("jq.dbf"), 0);
  ASSERT_TRUE(theirs.is_open());
  for (Share share : {Share::shared, Share::exclusive}) {
    File ours;
    const FileStatus status = ours.open(dir.file("jq.dbf"), Access::read_write, share);
    EXPECT_EQ(status.kind, FileStatusKind::sharing_violation);
    EXPECT_EQ(status.os_code, kOsSharingViolation);
    EXPECT_FALSE(ours.is_open());
  }
}

TEST(FileLockWin32Test, OurLocksCoverExactlyTheirBytesForAnotherHandle) {
  // Seen through LockFileEx on another program's handle: every lock we
  // take is refused to it with the lock violation, 33, on exactly the
  // bytes of the range, with both halves of the 64-bit offset in place.
  test::TempDir dir;
  dir.write("jq.dbf", "0123456789");
  File ours;
  ASSERT_TRUE(ours.open(dir.file("jq.dbf"), Access::read_write, Share::shared).ok());
  RawHandle theirs(dir.file("jq.dbf"), kShareAll);
  ASSERT_TRUE(theirs.is_open());

  const LockLayout layouts[] = {lock_schemes::kScheme1, lock_schemes::kScheme3, lock_schemes::kScheme3Index,
                                lock_schemes::kScheme4, lock_schemes::kScheme5};
  for (const LockLayout& layout : layouts) {
    for (LockRange range :
         {record_lock_range(layout, 1, 66, 22), record_lock_range(layout, 12345, 66, 22), header_lock_range(layout)}) {
      ASSERT_TRUE(ours.lock(range.offset, 1, LockWait::no_wait, LockMode::exclusive).ok()) << range.offset;
      EXPECT_EQ(theirs.try_lock(range.offset, 1), static_cast<DWORD>(ERROR_LOCK_VIOLATION)) << range.offset;
      EXPECT_EQ(theirs.try_lock(range.offset, 1, false), static_cast<DWORD>(ERROR_LOCK_VIOLATION)) << range.offset;
      EXPECT_EQ(theirs.try_lock(range.offset - 1, 1), 0u) << range.offset;
      EXPECT_EQ(theirs.try_lock(range.offset + 1, 1), 0u) << range.offset;
      // 2^32 apart: only a lost high half would make these conflict.
      EXPECT_EQ(theirs.try_lock(range.offset ^ (1ull << 32), 1), 0u) << range.offset;
      ASSERT_TRUE(ours.unlock(range.offset, 1).ok());
      EXPECT_EQ(theirs.try_lock(range.offset, 1), 0u) << range.offset;
    }
    const LockRange file = file_lock_range(layout);
    ASSERT_TRUE(ours.lock(file.offset, file.length, LockWait::no_wait, LockMode::exclusive).ok()) << file.offset;
    for (std::uint64_t inside : {file.offset, file.offset + file.length / 2, file.offset + file.length - 1}) {
      EXPECT_EQ(theirs.try_lock(inside, 1), static_cast<DWORD>(ERROR_LOCK_VIOLATION)) << inside;
    }
    EXPECT_EQ(theirs.try_lock(file.offset - 1, 1), 0u) << file.offset;
    EXPECT_EQ(theirs.try_lock(file.offset + file.length, 1), 0u) << file.offset;
    ASSERT_TRUE(ours.unlock(file.offset, file.length).ok());
  }
  EXPECT_EQ(static_cast<int>(ERROR_LOCK_VIOLATION), kOsLockViolation);
}

TEST(FileLockWin32Test, AnotherHandlesLockRefusesOursWith33) {
  test::TempDir dir;
  dir.write("jq.dbf", "0123456789");
  RawHandle theirs(dir.file("jq.dbf"), kShareAll);
  ASSERT_TRUE(theirs.is_open());
  File ours;
  ASSERT_TRUE(ours.open(dir.file("jq.dbf"), Access::read_write, Share::shared).ok());
  const std::uint64_t record = record_lock_range(lock_schemes::kScheme1, 2, 0, 0).offset;
  ASSERT_EQ(theirs.lock(record, 1), 0u);

  for (LockMode mode : {LockMode::exclusive, LockMode::shared}) {
    const FileStatus refused = ours.lock(record, 1, LockWait::no_wait, mode);
    EXPECT_EQ(refused.kind, FileStatusKind::lock_conflict);
    EXPECT_EQ(refused.os_code, kOsLockViolation);
    EXPECT_EQ(ours.last_os_code(), kOsLockViolation);
  }
  for (std::uint64_t neighbour : {record - 1, record + 1}) {
    EXPECT_TRUE(ours.lock(neighbour, 1, LockWait::no_wait, LockMode::exclusive).ok()) << neighbour;
  }
  theirs.unlock(record, 1);
  EXPECT_TRUE(ours.lock(record, 1, LockWait::no_wait, LockMode::exclusive).ok());
}

}  // namespace
}  // namespace jq::platform
