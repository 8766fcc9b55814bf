// platform::File through its interface only: opening and its failures, the
// share modes, positioned transfers, size, truncation, and byte-range locks
// that conflict between two opens of one file even inside one process.
#include "platform/file.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/os_code.hpp"
#include "support/temp_dir.hpp"

namespace jq::platform {
namespace {

class FileTest : public ::testing::Test {
 protected:
  // Ten bytes whose digits equal their offsets, so every read can be checked against its position.
  FileTest() { dir_.write("t.dbf", "0123456789"); }
  std::string name() const { return dir_.file("t.dbf"); }
  test::TempDir dir_;
};

// Three failures with distinct codes: a missing file in an existing folder, a file in a missing
// folder, and a folder opened as a file.
TEST_F(FileTest, OpenFailuresCarryWindowsCodes) {
  File f;
  FileStatus missing = f.open(dir_.file("none.dbf"), Access::read_write, Share::shared);
  EXPECT_EQ(missing.kind, FileStatusKind::not_found);
  EXPECT_EQ(missing.os_code, kOsFileNotFound);
  EXPECT_EQ(f.last_os_code(), kOsFileNotFound);
  EXPECT_FALSE(f.is_open());

  FileStatus no_folder = f.open(dir_.file("nodir/none.dbf"), Access::read_write, Share::shared);
  EXPECT_EQ(no_folder.kind, FileStatusKind::not_found);
  EXPECT_EQ(no_folder.os_code, kOsPathNotFound);

  FileStatus folder = f.open(dir_.path().string(), Access::read_write, Share::shared);
  EXPECT_EQ(folder.os_code, kOsAccessDenied);
  EXPECT_FALSE(f.is_open());
}

// Only two shared opens can coexist; an exclusive open on either side refuses the second open with
// a sharing violation.
TEST_F(FileTest, ShareModesBetweenTwoOpens) {
  struct Case {
    Share first;
    Share second;
    bool second_opens;
  };
  const Case cases[] = {
      {Share::shared, Share::shared, true},
      {Share::shared, Share::exclusive, false},
      {Share::exclusive, Share::shared, false},
      {Share::exclusive, Share::exclusive, false},
  };
  // a and b live only for one pass of the loop, so each case starts with the file closed.
  for (const Case& c : cases) {
    File a;
    ASSERT_TRUE(a.open(name(), Access::read_write, c.first).ok());
    File b;
    FileStatus s = b.open(name(), Access::read_write, c.second);
    EXPECT_EQ(s.ok(), c.second_opens);
    if (!c.second_opens) {
      EXPECT_EQ(s.kind, FileStatusKind::sharing_violation);
      EXPECT_EQ(s.os_code, kOsSharingViolation);
      EXPECT_FALSE(b.is_open());
    }
  }
  // Closing the exclusive open lets the next one in.
  File a;
  ASSERT_TRUE(a.open(name(), Access::read_write, Share::exclusive).ok());
  a.close();
  File b;
  EXPECT_TRUE(b.open(name(), Access::read_write, Share::exclusive).ok());
}

// The share mode alone decides exclusion: a read-only open that is exclusive still keeps out a
// read-only shared open.
TEST_F(FileTest, ReadOnlyExclusiveStillExcludesOthers) {
  File a;
  ASSERT_TRUE(a.open(name(), Access::read_only, Share::exclusive).ok());
  File b;
  EXPECT_EQ(b.open(name(), Access::read_only, Share::shared).kind, FileStatusKind::sharing_violation);
}

// Bytes 3 to 6 are "3456". A read of 4 at offset 8 finds only 2 bytes, so it returns end_of_file
// with done 2. A write at 12 grows the file to 14, and truncate(5) then leaves "01234".
TEST_F(FileTest, PositionedReadWriteSizeTruncate) {
  File f;
  ASSERT_TRUE(f.open(name(), Access::read_write, Share::shared).ok());
  char buf[4] = {};
  std::size_t done = 0;
  ASSERT_TRUE(f.read_at(3, buf, 4, done).ok());
  EXPECT_EQ(std::string(buf, 4), "3456");
  EXPECT_EQ(done, 4u);

  FileStatus tail = f.read_at(8, buf, 4, done);
  EXPECT_EQ(tail.kind, FileStatusKind::end_of_file);
  EXPECT_EQ(tail.os_code, kOsHandleEof);
  EXPECT_EQ(done, 2u);
  EXPECT_EQ(std::string(buf, 2), "89");

  ASSERT_TRUE(f.write_at(12, "AB", 2, done).ok());
  std::uint64_t size = 0;
  ASSERT_TRUE(f.size(size).ok());
  EXPECT_EQ(size, 14u);
  ASSERT_TRUE(f.truncate(5).ok());
  ASSERT_TRUE(f.size(size).ok());
  EXPECT_EQ(size, 5u);
  EXPECT_TRUE(f.commit().ok());
  f.close();
  EXPECT_EQ(dir_.read("t.dbf"), "01234");
}

// done starts at 9 so the check proves a refused write sets it to 0.
TEST_F(FileTest, ReadOnlyAccessRefusesWrites) {
  File f;
  ASSERT_TRUE(f.open(name(), Access::read_only, Share::shared).ok());
  std::size_t done = 9;
  FileStatus s = f.write_at(0, "X", 1, done);
  EXPECT_EQ(s.kind, FileStatusKind::access_denied);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(f.truncate(0).kind, FileStatusKind::access_denied);
  f.close();
  EXPECT_EQ(dir_.read("t.dbf"), "0123456789");
}

// Locking a byte again through the same open succeeds, but through another open of the same file
// it is refused.
TEST_F(FileTest, LocksConflictBetweenOpensNotWithinOne) {
  File a;
  File b;
  ASSERT_TRUE(a.open(name(), Access::read_write, Share::shared).ok());
  ASSERT_TRUE(b.open(name(), Access::read_write, Share::shared).ok());
  const std::uint64_t record = 1000000001;

  ASSERT_TRUE(a.lock(record, 1, LockWait::no_wait, LockMode::exclusive).ok());
  EXPECT_TRUE(a.lock(record, 1, LockWait::no_wait, LockMode::exclusive).ok());  // own lock again
  FileStatus refused = b.lock(record, 1, LockWait::no_wait, LockMode::exclusive);
  EXPECT_EQ(refused.kind, FileStatusKind::lock_conflict);
  EXPECT_EQ(refused.os_code, kOsLockViolation);
  // A range lock over the record conflicts too, a neighbouring byte not.
  EXPECT_FALSE(b.lock(1000000001, 1000000000, LockWait::no_wait, LockMode::exclusive).ok());
  EXPECT_TRUE(b.lock(record + 1, 1, LockWait::no_wait, LockMode::exclusive).ok());

  ASSERT_TRUE(a.unlock(record, 1).ok());
  EXPECT_TRUE(b.lock(record, 1, LockWait::no_wait, LockMode::exclusive).ok());
}

// After b drops its own shared lock, a's shared lock still refuses b's exclusive request; only a's
// unlock lets it in.
TEST_F(FileTest, SharedLocksCoexistAndExcludeExclusive) {
  File a;
  File b;
  ASSERT_TRUE(a.open(name(), Access::read_write, Share::shared).ok());
  ASSERT_TRUE(b.open(name(), Access::read_write, Share::shared).ok());
  ASSERT_TRUE(a.lock(0, 1, LockWait::no_wait, LockMode::shared).ok());
  EXPECT_TRUE(b.lock(0, 1, LockWait::no_wait, LockMode::shared).ok());
  ASSERT_TRUE(b.unlock(0, 1).ok());
  EXPECT_FALSE(b.lock(0, 1, LockWait::no_wait, LockMode::exclusive).ok());
  ASSERT_TRUE(a.unlock(0, 1).ok());
  EXPECT_TRUE(b.lock(0, 1, LockWait::no_wait, LockMode::exclusive).ok());
}

// Opening and closing c, a further open of the same file, must not release the lock a holds.
TEST_F(FileTest, ClosingOneOpenKeepsTheLocksOfAnother) {
  File a;
  ASSERT_TRUE(a.open(name(), Access::read_write, Share::shared).ok());
  ASSERT_TRUE(a.lock(1000000005, 1, LockWait::no_wait, LockMode::exclusive).ok());
  {
    File c;
    ASSERT_TRUE(c.open(name(), Access::read_write, Share::shared).ok());
  }
  File b;
  ASSERT_TRUE(b.open(name(), Access::read_write, Share::shared).ok());
  EXPECT_FALSE(b.lock(1000000005, 1, LockWait::no_wait, LockMode::exclusive).ok());
  a.close();  // the locks go with the open
  EXPECT_TRUE(b.lock(1000000005, 1, LockWait::no_wait, LockMode::exclusive).ok());
}

TEST_F(FileTest, OffsetsOfEveryLockSchemeAreLockable) {
  File f;
  ASSERT_TRUE(f.open(name(), Access::read_write, Share::shared).ok());
  // The offsets span 1000000000, 2^31 - 2, 2^32 - 1, and 0x7FFFFFFF7FFFFFFF, which needs the high
  // 32 bits.
  const std::uint64_t offsets[] = {1000000000ull, 2147483646ull, 4294967295ull, 0x7FFFFFFF00000001ull + 2147483646ull};
  for (std::uint64_t offset : offsets) {
    EXPECT_TRUE(f.lock(offset, 1, LockWait::no_wait, LockMode::exclusive).ok()) << offset;
    EXPECT_TRUE(f.unlock(offset, 1).ok()) << offset;
  }
}

TEST_F(FileTest, TheNameKeepsLeadingToTheOpenFileOrSaysItNoLongerDoes) {
  // Another program renames a new file over the name, then removes it.
  // Windows refuses both while the file is open here (no FILE_SHARE_DELETE
  // in any open of ours); POSIX lets them happen, and the open file must
  // tell. Either way the answer agrees with what became of the name.
  File f;
  ASSERT_TRUE(f.open(name(), Access::read_write, Share::shared).ok());
  EXPECT_TRUE(f.still_named(name()));
  dir_.write("new.dbf", "new");
  std::error_code refused;
  std::filesystem::rename(dir_.file("new.dbf"), name(), refused);
  // refused is set only when the rename fails; a rename that went through must make still_named
  // false.
  EXPECT_EQ(f.still_named(name()), static_cast<bool>(refused)) << "after renaming over it";
  std::filesystem::remove(name(), refused);
  EXPECT_EQ(f.still_named(name()), static_cast<bool>(refused)) << "after removing it";
}

// The handle, and with it the exclusive share mode, moves to b, so c is refused until b closes.
TEST_F(FileTest, MovedFileKeepsItsHandle) {
  File a;
  ASSERT_TRUE(a.open(name(), Access::read_write, Share::exclusive).ok());
  File b = std::move(a);
  EXPECT_FALSE(a.is_open());  // NOLINT(bugprone-use-after-move): the contract says so
  EXPECT_TRUE(b.is_open());
  File c;
  EXPECT_FALSE(c.open(name(), Access::read_write, Share::shared).ok());
  b.close();
  EXPECT_TRUE(c.open(name(), Access::read_write, Share::shared).ok());
}

}  // namespace
}  // namespace jq::platform
