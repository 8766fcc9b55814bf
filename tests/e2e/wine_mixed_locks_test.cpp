// Two workstations on one table: a Windows program (the Windows build's
// file services in e2e_lock_holder.exe, under wine) and the Linux build's
// file services in this test process. Wine turns LockFileEx into POSIX
// byte-range locks on the real file, and the Linux build's locks are
// open-file-description locks on the same bytes, so each side must see
// the other's record locks, file lock and share byte, at the exact
// offsets of the lock scheme, and a lock dropped by either side (unlock,
// close, a program that dies) must free the byte for the other.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "platform/file.hpp"
#include "platform/os_code.hpp"
#include "support/eventually.hpp"
#include "support/job_tables.hpp"
#include "support/job_terminal.hpp"
#include "support/lock_waiters.hpp"
#include "support/temp_dir.hpp"
#include "support/windows_lock_holder.hpp"
#include "support/wine_runner.hpp"
#include "table/lock_layout.hpp"

namespace jq {
namespace {

using platform::Access;
using platform::File;
using platform::FileStatusKind;
using platform::LockMode;
using platform::LockWait;
using platform::Share;
using test::WindowsLockHolder;

constexpr LockRange kFileLock = file_lock_range(lock_schemes::kScheme1);
constexpr std::uint64_t kHeaderByte = header_lock_range(lock_schemes::kScheme1).offset;

std::uint64_t record_byte(std::uint32_t n) { return WindowsLockHolder::record_offset(n); }

class WineMixedLocksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    JQ_REQUIRE_WINE_PROGRAM(wine_, WindowsLockHolder::kProgram);
    test::DbfBuilder table = test::job_table();
    table.record(test::job_record(' ', "a", "  0")).record(test::job_record(' ', "b", "  1"));
    folder_.write("jq.dbf", table.bytes());
    windows_ = std::make_unique<WindowsLockHolder>(wine_, folder_.path());
    ASSERT_TRUE(windows_->ready()) << windows_->dialogue().error_output();
  }

  std::string path() const { return folder_.file("jq.dbf"); }

  // The Linux side's answer in the Windows program's words, so both sides
  // are compared alike: "ok" or "refused CODE".
  static std::string said(const platform::FileStatus& status) {
    return status.ok() ? "ok" : "refused " + std::to_string(status.os_code);
  }
  std::string linux_lock(std::uint64_t offset, std::uint64_t length = 1, LockMode mode = LockMode::exclusive) {
    return said(linux_.lock(offset, length, LockWait::no_wait, mode));
  }

  test::WineRunner wine_;
  test::TempDir folder_;
  std::unique_ptr<WindowsLockHolder> windows_;
  File linux_;
};

const std::string kLockViolation = "refused " + std::to_string(platform::kOsLockViolation);
const std::string kSharingViolation = "refused " + std::to_string(platform::kOsSharingViolation);

TEST_F(WineMixedLocksTest, ARecordLockedOnWindowsIsRefusedOnLinux) {
  ASSERT_EQ(windows_->open_shared("jq.dbf"), "ok");
  ASSERT_TRUE(linux_.open(path(), Access::read_write, Share::shared).ok());
  ASSERT_EQ(windows_->lock_record(2), "ok");

  EXPECT_EQ(linux_lock(record_byte(2)), kLockViolation);
  EXPECT_EQ(linux_.last_os_code(), platform::kOsLockViolation);
  // Exactly that byte: its neighbours (records 1 and 3, the header byte)
  // stay free.
  for (std::uint64_t free_byte : {record_byte(1), record_byte(3), kHeaderByte}) {
    EXPECT_EQ(linux_lock(free_byte), "ok") << free_byte;
    ASSERT_TRUE(linux_.unlock(free_byte, 1).ok());
  }
  // The whole table cannot be locked while a record of it is.
  EXPECT_EQ(linux_lock(kFileLock.offset, kFileLock.length), kLockViolation);

  ASSERT_EQ(windows_->unlock_record(2), "ok");
  EXPECT_EQ(linux_lock(record_byte(2)), "ok");
}

TEST_F(WineMixedLocksTest, ARecordLockedOnLinuxIsRefusedOnWindows) {
  ASSERT_TRUE(linux_.open(path(), Access::read_write, Share::shared).ok());
  ASSERT_EQ(windows_->open_shared("jq.dbf"), "ok");
  ASSERT_EQ(linux_lock(record_byte(2)), "ok");

  EXPECT_EQ(windows_->lock_record(2), kLockViolation);
  for (std::uint32_t free_record : {1u, 3u}) {
    EXPECT_EQ(windows_->lock_record(free_record), "ok") << free_record;
    ASSERT_EQ(windows_->unlock_record(free_record), "ok");
  }
  EXPECT_EQ(windows_->lock(kHeaderByte, 1, "now", "exclusive"), "ok");
  ASSERT_EQ(windows_->unlock(kHeaderByte, 1), "ok");
  EXPECT_EQ(windows_->lock(kFileLock.offset, kFileLock.length, "now", "exclusive"), kLockViolation);

  ASSERT_TRUE(linux_.unlock(record_byte(2), 1).ok());
  EXPECT_EQ(windows_->lock_record(2), "ok");
}

TEST_F(WineMixedLocksTest, AFileLockOnEitherSideRefusesEveryRecordOnTheOther) {
  ASSERT_TRUE(linux_.open(path(), Access::read_write, Share::shared).ok());
  ASSERT_EQ(windows_->open_shared("jq.dbf"), "ok");

  ASSERT_EQ(windows_->lock(kFileLock.offset, kFileLock.length, "now", "exclusive"), "ok");
  for (std::uint32_t n : {1u, 2u, 500000u, 1000000000u}) EXPECT_EQ(linux_lock(record_byte(n)), kLockViolation) << n;
  EXPECT_EQ(linux_lock(kHeaderByte), "ok");  // outside the file lock
  ASSERT_TRUE(linux_.unlock(kHeaderByte, 1).ok());
  ASSERT_EQ(windows_->unlock(kFileLock.offset, kFileLock.length), "ok");

  ASSERT_EQ(linux_lock(kFileLock.offset, kFileLock.length), "ok");
  for (std::uint32_t n : {1u, 2u, 500000u, 1000000000u}) EXPECT_EQ(windows_->lock_record(n), kLockViolation) << n;
  EXPECT_EQ(windows_->lock(kHeaderByte, 1, "now", "exclusive"), "ok");
}

TEST_F(WineMixedLocksTest, SharedLocksMeetAcrossAsOnOneSystem) {
  // The shared lock of memo reads: shared with shared, never with
  // exclusive, whichever side comes first.
  ASSERT_TRUE(linux_.open(path(), Access::read_write, Share::shared).ok());
  ASSERT_EQ(windows_->open_shared("jq.dbf"), "ok");
  const std::uint64_t byte = record_byte(7);

  ASSERT_EQ(windows_->lock(byte, 1, "now", "shared"), "ok");
  EXPECT_EQ(linux_lock(byte, 1, LockMode::exclusive), kLockViolation);
  EXPECT_EQ(linux_lock(byte, 1, LockMode::shared), "ok");
  ASSERT_EQ(windows_->unlock(byte, 1), "ok");
  // Linux's shared lock alone now: Windows may share it, not take it.
  EXPECT_EQ(windows_->lock(byte, 1, "now", "exclusive"), kLockViolation);
  EXPECT_EQ(windows_->lock(byte, 1, "now", "shared"), "ok");
  ASSERT_EQ(windows_->unlock(byte, 1), "ok");
  ASSERT_TRUE(linux_.unlock(byte, 1).ok());
  EXPECT_EQ(windows_->lock(byte, 1, "now", "exclusive"), "ok");
}

struct OpenCase {
  const char* name;
  bool windows_first;  // which side opens first
  Share first;
  Share second;
  bool refused;  // the second open is refused with 32
};

void PrintTo(const OpenCase& c, std::ostream* out) { *out << c.name; }

class WineMixedOpenTest : public WineMixedLocksTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(WineMixedOpenTest, ShareModesHoldAcross) {
  const OpenCase& c = GetParam();
  auto windows_open = [&](Share share) {
    return share == Share::exclusive ? windows_->open_exclusive("jq.dbf") : windows_->open_shared("jq.dbf");
  };
  auto linux_open = [&](Share share) { return said(linux_.open(path(), Access::read_write, share)); };

  ASSERT_EQ(c.windows_first ? windows_open(c.first) : linux_open(c.first), "ok");
  EXPECT_EQ(c.windows_first ? linux_open(c.second) : windows_open(c.second), c.refused ? kSharingViolation : "ok");

  // Once the first program closes, the second one's open goes through.
  if (c.windows_first) {
    ASSERT_EQ(windows_->close(), "ok");
    EXPECT_EQ(linux_open(c.second), "ok");
  } else {
    linux_.close();
    EXPECT_EQ(windows_open(c.second), "ok");
  }
}

const OpenCase kOpenCases[] = {
    {"WindowsExclusiveRefusesLinuxShared", true, Share::exclusive, Share::shared, true},
    {"WindowsExclusiveRefusesLinuxExclusive", true, Share::exclusive, Share::exclusive, true},
    {"WindowsSharedRefusesLinuxExclusive", true, Share::shared, Share::exclusive, true},
    {"WindowsSharedLetsLinuxShare", true, Share::shared, Share::shared, false},
    {"LinuxExclusiveRefusesWindowsShared", false, Share::exclusive, Share::shared, true},
    {"LinuxExclusiveRefusesWindowsExclusive", false, Share::exclusive, Share::exclusive, true},
    {"LinuxSharedRefusesWindowsExclusive", false, Share::shared, Share::exclusive, true},
    {"LinuxSharedLetsWindowsShare", false, Share::shared, Share::shared, false},
};

INSTANTIATE_TEST_SUITE_P(Opens, WineMixedOpenTest, ::testing::ValuesIn(kOpenCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WineMixedLocksTest, AWaitingLockWaitsForTheOtherSidesRelease) {
  // The header/append byte is waited for: each side's wait must end when,
  // and only when, the other side lets go.
  ASSERT_TRUE(linux_.open(path(), Access::read_write, Share::shared).ok());
  ASSERT_EQ(windows_->open_shared("jq.dbf"), "ok");

  ASSERT_EQ(linux_lock(kHeaderByte), "ok");
  ASSERT_TRUE(windows_->dialogue().send("lock " + std::to_string(kHeaderByte) + " 1 wait exclusive"));
  EXPECT_EQ(windows_->dialogue().read_line(1500), std::nullopt) << "granted while Linux held the byte";
  ASSERT_TRUE(linux_.unlock(kHeaderByte, 1).ok());
  EXPECT_EQ(windows_->dialogue().read_line(test::kPatienceMs), "ok");

  // Windows holds it now; Linux waits in a thread of its own.
  std::future<platform::FileStatus> waiting =
      std::async(std::launch::async, [&] { return linux_.lock(kHeaderByte, 1, LockWait::wait, LockMode::exclusive); });
  // Seen waiting in the kernel's queue, and not granted while Windows holds
  // the byte.
  ASSERT_TRUE(test::eventually([&] { return test::lock_request_waiting(path()); }));
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout)
      << "granted while Windows held the byte";
  ASSERT_EQ(windows_->unlock(kHeaderByte, 1), "ok");
  ASSERT_EQ(waiting.wait_for(std::chrono::milliseconds(test::kPatienceMs)), std::future_status::ready);
  EXPECT_TRUE(waiting.get().ok());
  EXPECT_EQ(windows_->lock(kHeaderByte, 1, "now", "exclusive"), kLockViolation);
}

TEST_F(WineMixedLocksTest, LocksOfAWindowsProgramEndWithIt) {
  // A workstation's program that is killed must not leave its records
  // locked for the others: the close of its handles gives them back.
  ASSERT_EQ(windows_->open_shared("jq.dbf"), "ok");
  ASSERT_EQ(windows_->lock_record(2), "ok");
  ASSERT_TRUE(linux_.open(path(), Access::read_write, Share::shared).ok());
  ASSERT_EQ(linux_lock(record_byte(2)), kLockViolation);

  windows_->dialogue().kill();
  EXPECT_TRUE(test::eventually([&] { return linux_lock(record_byte(2)) == "ok"; }, test::kPatienceMs));
  EXPECT_EQ(said(linux_.open(path(), Access::read_write, Share::exclusive)), "ok");
}

}  // namespace
}  // namespace jq
