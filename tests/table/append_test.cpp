// DBAPPEND: the shared append under the append byte (record and header
// written at once, the new record locked), the refused append, appends
// from two opens, the exclusive append written later.
#include "support/error_match.hpp"
#include "support/lock_probe.hpp"
#include "table/work_area.hpp"
#include "table_fixture.hpp"

namespace jq {
namespace {

using test::jq_record;
using test::jq_table;
using test::le32;
using test::LockProbe;

// The tests take kB as the append byte's offset and kB + n as the lock of record n, so kB + 3 is
// the lock the third record needs.
constexpr std::uint64_t kB = 1000000000ull;

class AppendTest : public test::TableTest {
 protected:
  // Each test starts from a table of two 14-byte records, so the first append always gets number
  // 3.
  void SetUp() override { write("jq.dbf", jq_table().record(jq_record("A", "1")).record(jq_record("B", "2"))); }
  std::size_t header_length() const { return jq_table().header_length(); }
  std::uint32_t header_count() {
    const std::string b = read("jq.dbf");
    // Reads only bytes 4 and 5 of the little-endian record count, enough for the small counts
    // these tests reach.
    return static_cast<std::uint8_t>(b[4]) | (static_cast<std::uint8_t>(b[5]) << 8);
  }
  // Integer division drops a trailing end-of-file byte: 12 records plus that byte give (168 + 1) /
  // 14 = 12.
  std::size_t size_count() { return (read("jq.dbf").size() - header_length()) / 14; }
};

TEST_F(AppendTest, SharedAppendWritesAtOnceAndKeepsTheLock) {
  use("jq", "jq", true);
  LockProbe probe(dir_.file("jq.dbf"));
  NETERR(Item(true));
  DBAPPEND();
  EXPECT_FALSE(NETERR().as_logical());
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(RECNO().as_int64(), 3);
  EXPECT_FALSE(EOF().as_logical());
  EXPECT_FALSE(BOF().as_logical());
  const std::string bytes = read("jq.dbf");
  // The end-of-file byte was overwritten; nothing follows the record.
  ASSERT_EQ(bytes.size(), header_length() + 3 * 14);
  EXPECT_EQ(bytes.substr(header_length() + 2 * 14), std::string(14, ' '));
  EXPECT_EQ(header_count(), 3u);
  EXPECT_EQ(static_cast<std::uint8_t>(bytes[1]) != 99, true);  // date rewritten
  // The record lock taken for the append outlives DBAPPEND, while the append byte is given back.
  EXPECT_TRUE(probe.held(kB + 3));                             // the new record stays locked
  EXPECT_FALSE(probe.held(kB));                                // the append byte is free again
  EXPECT_FALSE(area().header_locked());
  field_put("NAZWA", Item("nowy"));
  field_put("KOPIE", Item(4));
  DBUNLOCK();
  // DBUNLOCK writes the changed fields of the held record before its lock goes.
  EXPECT_EQ(read("jq.dbf").substr(header_length() + 2 * 14), jq_record("nowy", "4"));
}

TEST_F(AppendTest, RefusedWhenTheNewNumberIsLockedElsewhere) {
  use("jq", "jq", true);
  // Record 1 is locked first, to show that a failed append still drops the record locks it held.
  ASSERT_TRUE(RLOCK().as_logical());
  LockProbe other(dir_.file("jq.dbf"));
  // A second open holds record 3's lock, the one the append needs, so DBAPPEND must refuse.
  ASSERT_TRUE(other.take(kB + 3));
  const std::string before = read("jq.dbf");
  DBAPPEND();
  ASSERT_EQ(errors_.errors().size(), 1u);
  const ErrorObject& e = errors_.last();
  EXPECT_TRUE(test::error_is(e, {.gencode = 40,
                                 .subcode = 1024,
                                 .subsystem = "DBFNTX",
                                 .description = "Append lock failed",
                                 .flags = kCanDefault}));
  EXPECT_EQ(*e.procname, "DBAPPEND");
  EXPECT_TRUE(NETERR().as_logical());
  EXPECT_EQ(read("jq.dbf"), before);
  EXPECT_EQ(RECNO().as_int64(), 1);
  EXPECT_TRUE(area().record_locks().empty());  // released before the try
  EXPECT_FALSE(other.held(kB));                // append byte released
  // Once that lock is free, the same append goes through and gets number 3.
  other.release(kB + 3);
  DBAPPEND();
  EXPECT_FALSE(NETERR().as_logical());
  EXPECT_EQ(RECNO().as_int64(), 3);
}

TEST_F(AppendTest, TwoOpensAppendingNeverShareANumber) {
  use("jq", "one", true);
  use_new("jq", "two", true);
  std::vector<std::int64_t> numbers;
  for (int i = 0; i < 10; ++i) {
    // Alternates between areas 1 and 2, both shared opens of one file.
    select_area(1 + i % 2);
    DBAPPEND();
    ASSERT_FALSE(NETERR().as_logical());
    numbers.push_back(RECNO().as_int64());
    field_put("KOPIE", Item(i));
    DBUNLOCK();
  }
  // The first two numbers belong to the original records, so the ten appends get 3 through 12 with
  // no gaps.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(numbers[i], 3 + i);
  close_all_areas();
  EXPECT_EQ(header_count(), 12u);
  EXPECT_EQ(size_count(), 12u);
  for (int i = 0; i < 10; ++i) {
    // KOPIE is bytes 11 to 13 of a record, after the flag and ten name bytes: for i = 4 the check
    // reads "  4" in the seventh record.
    EXPECT_EQ(read("jq.dbf").substr(header_length() + (2 + i) * 14 + 11, 3), (i < 10 ? "  " : " ") + std::to_string(i));
  }
}

TEST_F(AppendTest, UnderTheFileLockNoRecordLockIsTaken) {
  use("jq", "jq", true);
  ASSERT_TRUE(FLOCK().as_logical());
  DBAPPEND();
  EXPECT_FALSE(NETERR().as_logical());
  EXPECT_TRUE(area().record_locks().empty());
  // The file lock already covers the whole table, so writing a field needs no record lock.
  field_put("KOPIE", Item(5));  // covered by the file lock
  EXPECT_TRUE(errors_.empty());
}

TEST_F(AppendTest, ExclusiveAppendIsWrittenLater) {
  use("jq", "jq", false);
  // The file is read from outside while the exclusive open holds it.
  if (!can_look_at_held("jq.dbf")) GTEST_SKIP() << "the OS lets no other open see a file held exclusively";
  const std::string before = read("jq.dbf");
  DBAPPEND();
  EXPECT_EQ(RECNO().as_int64(), 3);
  EXPECT_EQ(RECCOUNT().as_int64(), 3);
  field_put("KOPIE", Item(6));
  EXPECT_EQ(read("jq.dbf"), before);
  // Moving off the appended record writes that record, but the header keeps its old count until
  // the close.
  DBSKIP(Item(-1));
  const std::string after_move = read("jq.dbf");
  EXPECT_EQ(after_move.substr(header_length() + 2 * 14, 14), jq_record("", "6"));
  EXPECT_EQ(after_move.substr(4, 4), le32(2));  // the header waits for the close
  DBCLOSEAREA();
  const std::string closed = read("jq.dbf");
  EXPECT_EQ(closed.substr(4, 4), le32(3));
  // At the close the count becomes 3, and an end-of-file byte follows the third record.
  EXPECT_EQ(closed.size(), header_length() + 3 * 14 + 1);
  EXPECT_EQ(closed.back(), '\x1A');
}

TEST_F(AppendTest, AppendOnAnEmptyTable) {
  // A table with no records and no end-of-file byte: the append must begin at the header's end.
  write("e.dbf", jq_table().eof_byte(false));
  use("e", "empty", true);
  EXPECT_TRUE(EOF().as_logical());
  DBAPPEND();
  EXPECT_EQ(RECNO().as_int64(), 1);
  EXPECT_FALSE(EOF().as_logical());
  EXPECT_EQ(RECCOUNT().as_int64(), 1);
}

}  // namespace
}  // namespace jq
