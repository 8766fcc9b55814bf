// Record and file locks: the offsets of every scheme, RLOCK/FLOCK/DBUNLOCK
// and their interplay, conflicts with another program (a second open of
// the file, which holds locks of its own even inside this process), the
// re-read after a lock, and the write-back before an unlock.
#include "support/error_match.hpp"
#include "support/lock_probe.hpp"
#include "table/work_area.hpp"
#include "table_fixture.hpp"

namespace jq {
namespace {

using test::EscapedError;
using test::jq_record;
using test::jq_table;
using test::LockProbe;

// Scheme one's byte offsets grow from this base: record n is locked as the single byte kB + n, the
// header as kB itself, and the file lock covers kB + 1 through 2 * kB.
constexpr std::uint64_t kB = 1000000000ull;

// Every test starts from jq.dbf holding five records, R1 to R5, each with KOPIE 1.
class LocksTest : public test::TableTest {
 protected:
  void SetUp() override {
    auto t = jq_table();
    for (int i = 1; i <= 5; ++i) t.record(jq_record("R" + std::to_string(i), "1"));
    write("jq.dbf", t);
  }
  // The file offset of record n is the header length plus (n - 1) records of 14 bytes, the
  // deletion byte followed by NAZWA C(10) and KOPIE N(3). For example, record 2 starts at
  // header_length + 14.
  std::uint64_t record_at(int n) const { return jq_table().header_length() + (n - 1) * 14ull; }
};

TEST_F(LocksTest, SchemeOneOffsets) {
  use("jq", "jq", true);
  LockProbe probe(dir_.file("jq.dbf"));
  ASSERT_TRUE(probe.is_open());
  ASSERT_TRUE(RLOCK().as_logical());
  EXPECT_TRUE(probe.held(kB + 1));
  EXPECT_FALSE(probe.held(kB + 2));
  EXPECT_FALSE(probe.held(kB));
  EXPECT_EQ(area().record_locks(), std::vector<std::uint32_t>{1});
  DBUNLOCK();
  EXPECT_FALSE(probe.held(kB + 1));
  EXPECT_TRUE(area().record_locks().empty());

  ASSERT_TRUE(FLOCK().as_logical());
  EXPECT_TRUE(area().file_locked());
  // kB + 250 stands for a record past the five that exist: the file lock covers the whole range
  // whether or not the records are there.
  for (std::uint64_t at : {kB + 1, kB + 250, 2 * kB}) EXPECT_TRUE(probe.held(at)) << at;
  for (std::uint64_t at : {kB, 2 * kB + 1}) EXPECT_FALSE(probe.held(at)) << at;
  DBUNLOCK();
  EXPECT_FALSE(area().file_locked());
  EXPECT_FALSE(probe.held(kB + 250));

  ASSERT_TRUE(area().raw_lock(LockAction::header_lock));
  EXPECT_TRUE(probe.held(kB));
  // The append unlock releases the byte the header lock took, so the probe sees kB free again.
  ASSERT_TRUE(area().raw_lock(LockAction::append_unlock));  // the same byte
  EXPECT_FALSE(probe.held(kB));
}

// Expected offsets for each scheme chosen by SET(110, ...): record 3's byte, the first and last
// bytes of the file lock, and the header byte. Only scheme 3 depends on the table's flags byte.
// With flags 0 it adds record 3's file offset (h + 2 * 14) to its base. With flags 1 it counts
// down from 2147483646, so record 3 sits at 2147483643.
TEST_F(LocksTest, EverySchemeAndItsLayout) {
  const std::uint64_t h = jq_table().header_length();
  struct Case {
    int scheme;
    std::uint8_t flags;
    std::uint64_t record3;
    std::uint64_t file_first;
    std::uint64_t file_last;
    std::uint64_t header;
  };
  const Case cases[] = {
      {1, 0, kB + 3, kB + 1, 2 * kB, kB},
      {2, 0, kB + 3, kB + 1, 2 * kB, kB},
      {3, 0, 1073741824ull + h + 2 * 14, 1073741825ull, 2147483645ull, 1073741824ull},
      {3, 1, 2147483646ull - 3, 2013265919ull, 2147483645ull, 2147483646ull},
      {4, 0, 4000000003ull, 4000000001ull, 4294967295ull, 4000000000ull},
      {5, 0, 0x7FFFFFFF00000004ull, 0x7FFFFFFF00000002ull, 0x7FFFFFFF00000001ull + 2147483646ull,
       0x7FFFFFFF00000001ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scheme " << c.scheme << " flags " << int(c.flags));
    auto t = jq_table().flags(c.flags);
    for (int i = 1; i <= 5; ++i) t.record(jq_record("R", "1"));
    write("s.dbf", t);
    // The scheme set here applies to the next open, and lock_scheme() reports it back.
    SET(args(110, c.scheme));
    use("s", "s", true);
    ASSERT_NE(current_area(), nullptr);
    EXPECT_EQ(area().lock_scheme(), c.scheme);
    LockProbe probe(dir_.file("s.dbf"));
    DBSKIP(Item(2));
    ASSERT_TRUE(RLOCK().as_logical());
    EXPECT_TRUE(probe.held(c.record3));
    EXPECT_FALSE(probe.held(c.record3 + 1));
    DBUNLOCK();
    ASSERT_TRUE(FLOCK().as_logical());
    EXPECT_TRUE(probe.held(c.file_first));
    EXPECT_TRUE(probe.held(c.file_last));
    // Each end of the file lock is checked together with the byte just beyond it, so a range one
    // byte too wide or too narrow fails.
    EXPECT_FALSE(probe.held(c.file_first - 1));
    EXPECT_FALSE(probe.held(c.file_last + 1));
    EXPECT_FALSE(probe.held(c.header));  // outside the file lock
    DBUNLOCK();
    DBCLOSEAREA();
  }
}

// Scheme 6 has no byte layout. RLOCK and FLOCK return false without raising anything, but DBAPPEND
// raises gencode 40 subcode 1024, sets NETERR and adds no record, so the count stays 5.
TEST_F(LocksTest, SchemeWithoutLayoutLocksNothing) {
  SET(args(110, 6));
  use("jq", "jq", true);
  EXPECT_FALSE(RLOCK().as_logical());
  EXPECT_FALSE(FLOCK().as_logical());
  EXPECT_TRUE(errors_.empty());
  DBAPPEND();
  ASSERT_EQ(errors_.errors().size(), 1u);
  EXPECT_TRUE(test::error_is(errors_.last(), {.gencode = 40, .subcode = 1024}));
  EXPECT_TRUE(NETERR().as_logical());
  EXPECT_EQ(RECCOUNT().as_int64(), 5);
}

// In exclusive use every lock call reports success, yet nothing is listed and no file lock is
// recorded.
TEST_F(LocksTest, ExclusiveTableTakesNoLocks) {
  use("jq", "jq", false);
  EXPECT_TRUE(RLOCK().as_logical());
  EXPECT_TRUE(LOCK().as_logical());
  EXPECT_TRUE(FLOCK().as_logical());
  EXPECT_TRUE(area().record_locks().empty());
  EXPECT_FALSE(area().file_locked());
  DBUNLOCK();
  EXPECT_TRUE(errors_.empty());
}

// The second open in area 2 acts as another program. Area 2 holds record 2, so area 1 fails on
// record 2 quietly: no error and no NETERR. Area 1's FLOCK fails on that record lock, while area
// 2's own FLOCK succeeds because it drops its own record lock first.
TEST_F(LocksTest, RecordLockedByAnotherProgram) {
  use("jq", "jq", true);
  use_new("jq", "other", true);  // another program, in area 2
  DBSKIP(Item(1));
  ASSERT_TRUE(RLOCK().as_logical());
  select_area(1);
  DBSKIP(Item(1));
  EXPECT_FALSE(RLOCK().as_logical());
  EXPECT_FALSE(LOCK().as_logical());
  EXPECT_TRUE(errors_.empty());
  EXPECT_FALSE(NETERR().as_logical());
  EXPECT_TRUE(area().record_locks().empty());
  EXPECT_FALSE(FLOCK().as_logical());  // a record lock elsewhere stops the file lock
  select_area(2);
  EXPECT_TRUE(FLOCK().as_logical());  // its own record lock goes first
}

// After area 2 unlocks, area 1 locks record 1, then record 2, which releases record 1. Area 2,
// still on record 1, can then lock it. Area 1's FLOCK drops its record 2 lock before failing on
// area 2's record 1, which leaves area 1's list empty.
TEST_F(LocksTest, FileLockAgainstRecordLocks) {
  use("jq", "jq", true);
  use_new("jq", "other", true);
  ASSERT_TRUE(FLOCK().as_logical());
  select_area(1);
  EXPECT_FALSE(RLOCK().as_logical());  // record 1 lies under the file lock
  select_area(2);
  EXPECT_TRUE(RLOCK().as_logical());  // under its own file lock: no OS call, no list entry
  EXPECT_TRUE(area().record_locks().empty());
  DBUNLOCK();
  select_area(1);
  EXPECT_TRUE(RLOCK().as_logical());
  DBSKIP(Item(1));
  ASSERT_TRUE(RLOCK().as_logical());  // record 2; record 1 is free again
  // FLOCK releases this area's record locks before it tries.
  select_area(2);
  ASSERT_TRUE(RLOCK().as_logical());
  select_area(1);
  EXPECT_FALSE(FLOCK().as_logical());
  EXPECT_TRUE(area().record_locks().empty());
  select_area(2);
  DBUNLOCK();
  select_area(1);
  EXPECT_TRUE(FLOCK().as_logical());
}

// Locking the held record again keeps a single entry. Locking another record releases the previous
// one, freeing kB + 1. DBAPPEND(false) keeps the existing locks and adds the new record 6, whereas
// a plain DBAPPEND releases them and keeps only record 7.
TEST_F(LocksTest, RlockTwiceAndRlockReleasesOthers) {
  use("jq", "jq", true);
  LockProbe probe(dir_.file("jq.dbf"));
  ASSERT_TRUE(RLOCK().as_logical());
  ASSERT_TRUE(RLOCK().as_logical());
  EXPECT_EQ(area().record_locks(), std::vector<std::uint32_t>{1});
  DBSKIP(Item(2));
  ASSERT_TRUE(RLOCK().as_logical());
  EXPECT_EQ(area().record_locks(), std::vector<std::uint32_t>{3});
  EXPECT_FALSE(probe.held(kB + 1));
  EXPECT_TRUE(probe.held(kB + 3));
  // The append keeps others when told to.
  DBAPPEND(Item(false));
  EXPECT_EQ(area().record_locks(), (std::vector<std::uint32_t>{3, 6}));
  DBAPPEND();
  EXPECT_EQ(area().record_locks(), std::vector<std::uint32_t>{7});
}

// One RLOCK followed by six appends that keep locks gives seven entries in the order they were
// taken. A single DBUNLOCK frees every byte.
TEST_F(LocksTest, ManyLocksKeptInOrderAndAllReleased) {
  use("jq", "jq", true);
  LockProbe probe(dir_.file("jq.dbf"));
  ASSERT_TRUE(RLOCK().as_logical());
  for (int i = 0; i < 6; ++i) DBAPPEND(Item(false));
  EXPECT_EQ(area().record_locks(), (std::vector<std::uint32_t>{1, 6, 7, 8, 9, 10, 11}));
  for (std::uint64_t n : {1, 6, 9, 11}) EXPECT_TRUE(probe.held(kB + n)) << n;
  EXPECT_TRUE(area().is_record_locked(7));
  EXPECT_FALSE(area().is_record_locked(2));
  DBUNLOCK();
  EXPECT_TRUE(area().record_locks().empty());
  for (std::uint64_t n : {1, 6, 9, 11}) EXPECT_FALSE(probe.held(kB + n)) << n;
}

// " 88" lands on KOPIE at offset 11 in record 1, past the deletion byte and the 10 bytes of NAZWA.
// The buffer still shows 1 until RLOCK invalidates it and the next field read fetches 88.
TEST_F(LocksTest, LockReadsTheRecordAgain) {
  use("jq", "jq", true);
  EXPECT_EQ(field_get("KOPIE").as_int64(), 1);
  LockProbe other(dir_.file("jq.dbf"));
  std::size_t done = 0;
  ASSERT_TRUE(other.file().write_at(record_at(1) + 11, " 88", 3, done).ok());
  EXPECT_EQ(field_get("KOPIE").as_int64(), 1);  // the buffer, read before
  ASSERT_TRUE(RLOCK().as_logical());
  EXPECT_FALSE(area().buffer_valid());
  EXPECT_EQ(field_get("KOPIE").as_int64(), 88);
}

// Standing at the end (record 6, EOF), another program writes record 6 where the file ended. RLOCK
// locks byte kB + 6, finds the record, clears EOF and reads it.
TEST_F(LocksTest, RlockPastTheEndFindsAnAppendedRecord) {
  use("jq", "jq", true);
  DBSKIP(Item(5));
  EXPECT_TRUE(EOF().as_logical());
  LockProbe other(dir_.file("jq.dbf"));
  std::size_t done = 0;
  const std::string record = jq_record("NEW", "0");
  ASSERT_TRUE(other.file().write_at(record_at(6), record.data(), record.size(), done).ok());
  ASSERT_TRUE(RLOCK().as_logical());
  EXPECT_TRUE(other.held(kB + 6));
  EXPECT_FALSE(EOF().as_logical());
  EXPECT_EQ(RECNO().as_int64(), 6);
  EXPECT_EQ(field_get("NAZWA").as_string(), "NEW       ");
}

// DBUNLOCK writes the changed record before it releases the byte, so the file already holds R1
// with KOPIE 2 once the probe sees the lock free.
TEST_F(LocksTest, ChangeReachesTheFileBeforeTheUnlock) {
  use("jq", "jq", true);
  LockProbe probe(dir_.file("jq.dbf"));
  ASSERT_TRUE(RLOCK().as_logical());
  field_put("KOPIE", Item(2));
  DBUNLOCK();
  EXPECT_FALSE(probe.held(kB + 1));
  EXPECT_EQ(read("jq.dbf").substr(record_at(1), 14), jq_record("R1", "2"));
  // With nothing locked, DBUNLOCK writes nothing.
  DBUNLOCK();
  EXPECT_TRUE(errors_.empty());
}

// Both DBCLOSEAREA and close_all_areas release the file lock and the record locks.
TEST_F(LocksTest, CloseReleasesEverything) {
  use("jq", "jq", true);
  LockProbe probe(dir_.file("jq.dbf"));
  ASSERT_TRUE(FLOCK().as_logical());
  DBCLOSEAREA();
  EXPECT_FALSE(probe.held(kB + 1));
  use("jq", "jq", true);
  ASSERT_TRUE(RLOCK().as_logical());
  close_all_areas();
  EXPECT_FALSE(probe.held(kB + 1));
}

// With no table in use, RLOCK, LOCK and FLOCK each return false and raise gencode 35 subcode 2001
// from DBCMD in module dblock, with a default allowed. DBUNLOCK raises one too, and each error
// names its own function as the operation.
TEST_F(LocksTest, WithoutATable) {
  for (auto op : {&RLOCK, &LOCK, &FLOCK}) {
    errors_.clear();
    EXPECT_FALSE(op().as_logical());
    ASSERT_EQ(errors_.errors().size(), 1u);
    EXPECT_TRUE(
        test::error_is(errors_.last(), {.gencode = 35, .subcode = 2001, .subsystem = "DBCMD", .flags = kCanDefault}));
    EXPECT_EQ(errors_.last().modulename, "dblock");
  }
  errors_.clear();
  DBUNLOCK();
  ASSERT_EQ(errors_.errors().size(), 1u);
  EXPECT_EQ(errors_.last().operation, "DBUNLOCK");
  errors_.clear();
  RLOCK();
  EXPECT_EQ(errors_.last().operation, "RLOCK");
  FLOCK();
  EXPECT_EQ(errors_.last().operation, "FLOCK");
  LOCK();
  EXPECT_EQ(errors_.last().operation, "LOCK");
}

}  // namespace
}  // namespace jq
