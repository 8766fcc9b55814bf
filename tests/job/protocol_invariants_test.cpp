// The locking protocol's invariants, checked on the job's own code as it
// runs: every transfer and lock call it makes on the table reaches a
// witness (protocol_witness.hpp) through the file binding's replaceable
// system-call table, which asks another open of the file, at the moment of
// each write, whether the bytes that must be held are held. The same cases
// run on both builds; only the witness's hooks differ.
#include <gtest/gtest.h>

#include "job/jq.hpp"
#include "job/locks.hpp"
#include "pass_fixture.hpp"
#include "support/lock_probe.hpp"

#ifdef _WIN32
#include "protocol_witness_win32.hpp"
#else
#include "protocol_witness_posix.hpp"
#endif

namespace jq {
namespace {

using test::DbfBuilder;
using test::ProtocolWitness;
using test::SystemCallWitness;

class ProtocolInvariantsTest : public test::PassTest {
 protected:
  // KOPIE 0, 1, 2, blank, -3, 5 and 1 in a deleted record: five to change.
  ProtocolInvariantsTest() : table_(test::kopie_table({"  0", "  1", "  2", "   ", " -3", "  5", "  1"}, "      *")) {
    write_table("jq.dbf", table_);
  }

  std::uint32_t stored_count() const {
    const std::string bytes = read_file("jq.dbf");
    std::uint32_t n = 0;
    for (int i = 3; i >= 0; --i) n = n << 8 | static_cast<unsigned char>(bytes[4 + i]);
    return n;
  }
  std::string kopie_of(int record) const {
    return read_file("jq.dbf").substr(table_.header_length() + (record - 1) * table_.record_length() + 7, 3);
  }

  DbfBuilder table_;
};

TEST_F(ProtocolInvariantsTest, ThePassWritesEachRecordUnderItsLockAfterReadingItThere) {
  const std::string before = read_file("jq.dbf");
  SystemCallWitness witness(dir_.file("jq.dbf"), table_.header_length(), table_.record_length());
  ASSERT_TRUE(witness.ready());
  EXPECT_EQ(run(), window_line(5));
  EXPECT_EQ(witness.seen().fault_text(), "");
  EXPECT_EQ(witness.seen().record_writes(), 5) << "each changed record written once, in one piece";
  EXPECT_EQ(witness.seen().exclusive_writes(), 0) << "the job opens the table shared";
  EXPECT_EQ(witness.seen().header_writes(), 0) << "the job appends nothing, so the header is not rewritten";
  for (int record : {1, 2, 4, 5, 7}) EXPECT_EQ(witness.seen().lock_requests(record), 1) << record;
  for (int record : {3, 6}) EXPECT_EQ(witness.seen().lock_requests(record), 0) << record;
  EXPECT_EQ(read_file("jq.dbf"), with_kopie(before, table_, 7, {1, 2, 4, 5, 7}, "  2"));
}

TEST_F(ProtocolInvariantsTest, ARecordHeldElsewhereIsTriedThreeTimesAndLeft) {
  // REC_LOCK(1): two attempts at once, one after half a second, then half
  // a second more before it gives up. Each pause is ended by a key, so the
  // count of attempts, not the clock, shows the retry budget.
  test::LockProbe other(dir_.file("jq.dbf"));
  ASSERT_TRUE(other.take(ProtocolWitness::kBase + 2));
  SystemCallWitness witness(dir_.file("jq.dbf"), table_.header_length(), table_.record_length());
  ASSERT_TRUE(witness.ready());
  int pauses = 0;
  device_->on_wait([&] {
    ++pauses;
    device_->play('x');
  });
  INIT_DBF();
  EXPECT_EQ(witness.seen().lock_requests(2), 3);
  EXPECT_EQ(pauses, 3) << "the two pauses of REC_LOCK and the result window";
  EXPECT_EQ(witness.seen().record_writes(), 4) << "every other record to change is written";
  EXPECT_EQ(witness.seen().fault_text(), "");
  EXPECT_EQ(kopie_of(2), "  1") << "the held record is left as it was";
}

TEST_F(ProtocolInvariantsTest, ASharedAppendWritesTheRecordThenItsCountUnderTheAppendByte) {
  {
    SystemCallWitness witness(dir_.file("jq.dbf"), table_.header_length(), table_.record_length());
    ASSERT_TRUE(witness.ready());
    ASSERT_TRUE(NET_USE(Item("jq"), Item("jq"), Item(false), Item(1)).as_logical());
    ASSERT_TRUE(ADD_REC(Item(1)).as_logical());
    ASSERT_TRUE(ADD_REC(Item(1)).as_logical());
    field_put("KOPIE", Item(3));
    DBUNLOCK();
    DBCLOSEAREA();
    EXPECT_EQ(witness.seen().fault_text(), "");
    EXPECT_EQ(witness.seen().extending_writes(), 2) << "one write made the file longer per append";
    EXPECT_GE(witness.seen().header_writes(), 2) << "each append rewrote the header";
    EXPECT_EQ(witness.seen().exclusive_writes(), 0);
  }
  EXPECT_EQ(stored_count(), 9u);
  EXPECT_EQ(kopie_of(9), "  3");
}

TEST_F(ProtocolInvariantsTest, AnExclusiveOpenWritesWithoutAskingForAnyLock) {
  // Exclusive use shuts every other program out already: the record and
  // header writes need no lock, and none is asked of the system.
  {
    SystemCallWitness witness(dir_.file("jq.dbf"), table_.header_length(), table_.record_length());
    ASSERT_TRUE(witness.ready());
    ASSERT_TRUE(NET_USE(Item("jq"), Item("jq"), Item(true), Item(1)).as_logical());
    ASSERT_TRUE(REC_LOCK(Item(1)).as_logical());
    field_put("KOPIE", Item(2));
    ASSERT_TRUE(ADD_REC(Item(1)).as_logical());
    field_put("KOPIE", Item(4));
    DBCLOSEAREA();
    EXPECT_EQ(witness.seen().fault_text(), "");
    EXPECT_GE(witness.seen().exclusive_writes(), 3) << "record 1, the new record and the header";
    EXPECT_EQ(witness.seen().record_writes(), 0) << "no write was made while the table was shared";
    EXPECT_EQ(witness.seen().all_lock_requests(), 0);
  }
  EXPECT_EQ(stored_count(), 8u);
  EXPECT_EQ(kopie_of(1), "  2");
  EXPECT_EQ(kopie_of(8), "  4");
}

}  // namespace
}  // namespace jq
