// Where Windows locks differ from what platform::File promises, and the
// File mends it: a range locked again by the same open, a shared lock made
// exclusive, and an unlock of a range that is not held.
#include <gtest/gtest.h>

#include <string>

#include "platform/file.hpp"
#include "platform/os_code.hpp"
#include "support/temp_dir.hpp"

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

}  // namespace
}  // namespace jq::platform
