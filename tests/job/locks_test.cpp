// NET_USE, REC_LOCK, FIL_LOCK and ADD_REC against "another program" (a
// second open of the file). Keys typed ahead end the pauses at once, one
// key per pause, so the number of keys consumed is the number of pauses.
#include "job/locks.hpp"

#include <gtest/gtest.h>

#include "console/screen.hpp"
#include "job_fixture.hpp"
#include "runtime/call_stack.hpp"
#include "support/lock_probe.hpp"

namespace jq {
namespace {

constexpr std::uint64_t kRecordLockBase = 1000000000;

class LocksTest : public test::JobTest {
 protected:
  LocksTest() { write_table("jq.dbf", test::kopie_table({"  0", "  1", "  5"})); }
  void open_shared() { ASSERT_TRUE(NET_USE(Item("jq"), Item("jq"), Item(false), Item(1)).as_logical()); }
  // Pauses taken by `action` (each ends on one of the keys typed ahead).
  template <class Action>
  int pauses_of(Action action) {
    constexpr int kTyped = 12;
    type_ahead(kTyped);
    action();
    return kTyped - keys_left();
  }
};

TEST_F(LocksTest, NetUseOpensSharedWithoutAPause) {
  const std::string before = SAVESCREEN(0, 0, 24, 79).as_string();
  EXPECT_EQ(pauses_of([] { EXPECT_TRUE(NET_USE(Item("jq"), Item("jq"), Item(false), Item(1)).as_logical()); }), 0);
  EXPECT_EQ(SELECT(Item("JQ")).as_int64(), 1);
  EXPECT_EQ(RECNO().as_int64(), 1);
  EXPECT_EQ(SAVESCREEN(0, 0, 24, 79).as_string(), before);
}

TEST_F(LocksTest, NetUseWaitsOneSecondPerAttemptWhileAnotherProgramHoldsTheTable) {
  platform::File other;
  ASSERT_TRUE(other.open(dir_.file("jq.dbf"), platform::Access::read_write, platform::Share::exclusive).ok());
  const std::string before = SAVESCREEN(0, 0, 24, 79).as_string();
  const std::pair<int, int> cases[] = {{1, 1}, {3, 3}, {-1, 0}};
  // Plain names, not a structured binding: clang 14 cannot capture one.
  for (const auto& c : cases) {
    const int budget = c.first;
    const int pauses = c.second;
    NETERR(Item(true));
    EXPECT_EQ(pauses_of([&] { EXPECT_FALSE(NET_USE(Item("jq"), Item("jq"), Item(false), Item(budget)).as_logical()); }),
              pauses)
        << budget;
    EXPECT_TRUE(NETERR().as_logical());  // the quiet failure, or (negative budget) no attempt at all
    EXPECT_EQ(SELECT(Item("JQ")).as_int64(), 0);
  }
  EXPECT_EQ(SAVESCREEN(0, 0, 24, 79).as_string(), before);  // no dialog, nothing left
}

TEST_F(LocksTest, AnExclusiveOpenShowsItsMessageWhileTrying) {
  write_table("Klienci.dbf", test::kopie_table({"  1"}));
  platform::File other;
  ASSERT_TRUE(other.open(dir_.file("Klienci.dbf"), platform::Access::read_write, platform::Share::shared).ok());
  const std::string before = SAVESCREEN(0, 0, 24, 79).as_string();
  device_->play_when_waiting('k');  // during the pause after the attempt
  EXPECT_FALSE(NET_USE(Item("Klienci"), Item("kl"), Item(true), Item(1)).as_logical());
  const ScreenBuffer& trying = record_->shown_at_key.at(0);
  EXPECT_EQ(test::row_text(trying, 17, 39, 63), "Otwieram plik Klienci.dbf");
  EXPECT_EQ(test::attribute_at(trying, 15, 30), 0x70);  // the plain, untimed window
  EXPECT_EQ(SAVESCREEN(0, 0, 24, 79).as_string(), before);

  other.close();
  EXPECT_TRUE(NET_USE(Item("Klienci"), Item("kl"), Item(true), Item(1)).as_logical());
  EXPECT_EQ(SAVESCREEN(0, 0, 24, 79).as_string(), before);  // restored on success too
}

TEST_F(LocksTest, WorkFilesShowNoMessage) {
  std::filesystem::create_directory(dir_.path() / "rob");
  write_table("STRUKTURA.dbf", test::kopie_table({"  1"}));
  platform::File other;
  ASSERT_TRUE(other.open(dir_.file("STRUKTURA.dbf"), platform::Access::read_write, platform::Share::shared).ok());
  device_->play_when_waiting('k');
  EXPECT_FALSE(NET_USE(Item("STRUKTURA"), Item("st"), Item(true), Item(1)).as_logical());
  EXPECT_EQ(test::row_text(record_->shown_at_key.at(0), 17, 30, 72), std::string(43, ' '));
}

TEST_F(LocksTest, AMissingTableAsksAndDefaultCountsAsAFailedAttempt) {
  // The dialog takes "D" (Default); the pause after the attempt takes "x".
  device_->play('d');
  device_->play('x');
  EXPECT_FALSE(NET_USE(Item("brak"), Item("brak"), Item(false), Item(1)).as_logical());
  EXPECT_TRUE(NETERR().as_logical());
  EXPECT_EQ(keys_left(), 0);
  EXPECT_EQ(error_level(), 0);
}

TEST_F(LocksTest, RecLockAttemptsAndPauses) {
  open_shared();
  test::LockProbe other(dir_.file("jq.dbf"));
  ASSERT_TRUE(other.take(kRecordLockBase + 1));
  // Budget -> pauses (attempts are one more): half seconds rounded up.
  const std::pair<double, int> cases[] = {{1, 2}, {2, 4}, {1.2, 3}, {0.5, 1}, {-1, 0}};
  for (const auto& c : cases) {
    const double budget = c.first;
    EXPECT_EQ(pauses_of([&] { EXPECT_FALSE(REC_LOCK(Item(budget)).as_logical()); }), c.second) << budget;
  }
  other.release(kRecordLockBase + 1);
  EXPECT_EQ(pauses_of([] { EXPECT_TRUE(REC_LOCK(Item(1)).as_logical()); }), 0);
  EXPECT_TRUE(other.held(kRecordLockBase + 1));
}

TEST_F(LocksTest, RecLockWithoutLimitKeepsTryingUntilTheBreakKey) {
  open_shared();
  test::LockProbe other(dir_.file("jq.dbf"));
  ASSERT_TRUE(other.take(kRecordLockBase + 1));
  type_ahead(5);
  // Ctrl+Break, in the first pause that waits: the typed keys have been
  // used up by then.
  device_->play_when_waiting(256);
  ProcFrame caller("MAIN", "JQ");
  caller.at(7);
  EXPECT_THROW(REC_LOCK(Item(0)), QuitUnwind);
  clear_quit_request();
  EXPECT_EQ(INKEY({}).as_int64(), 3);  // the break is stored as code 3
  EXPECT_EQ(keys_left(), 0);           // the typed keys only ended pauses
  EXPECT_NE(record_->standard_error.find("Cancelled at: REC_LOCK"), std::string::npos) << record_->standard_error;
}

TEST_F(LocksTest, FilLockConflictsWithAnotherProgramsRecordLock) {
  open_shared();
  test::LockProbe other(dir_.file("jq.dbf"));
  ASSERT_TRUE(other.take(kRecordLockBase + 2));
  EXPECT_EQ(pauses_of([] { EXPECT_FALSE(FIL_LOCK(Item(1)).as_logical()); }), 2);
  other.release(kRecordLockBase + 2);
  EXPECT_EQ(pauses_of([] { EXPECT_TRUE(FIL_LOCK(Item(1)).as_logical()); }), 0);
  EXPECT_TRUE(other.held(kRecordLockBase + 1));
  EXPECT_TRUE(other.held(2 * kRecordLockBase));
}

TEST_F(LocksTest, AddRecAppendsALockedBlankRecordOrGivesUpQuietly) {
  open_shared();
  test::LockProbe other(dir_.file("jq.dbf"));
  ASSERT_TRUE(other.take(kRecordLockBase + 4));  // the number the new record would get
  EXPECT_EQ(pauses_of([] { EXPECT_FALSE(ADD_REC(Item(1)).as_logical()); }), 2);
  EXPECT_TRUE(NETERR().as_logical());
  EXPECT_EQ(RECCOUNT().as_int64(), 3);
  other.release(kRecordLockBase + 4);
  EXPECT_EQ(pauses_of([] { EXPECT_TRUE(ADD_REC(Item(1)).as_logical()); }), 0);
  EXPECT_FALSE(NETERR().as_logical());
  EXPECT_EQ(RECNO().as_int64(), 4);
  EXPECT_TRUE(other.held(kRecordLockBase + 4));
}

}  // namespace
}  // namespace jq
