// Navigation and the record buffer: DBSKIP, EOF and BOF, the position past
// the last record, reading when first needed, records that other programs
// append or cut off, deleted records, and the operations with no table.
#include <filesystem>

#include "platform/file.hpp"
#include "support/error_match.hpp"
#include "table/work_area.hpp"
#include "table_fixture.hpp"

namespace jq {
namespace {

using test::EscapedError;
using test::jq_record;
using test::jq_table;

class NavigationTest : public test::TableTest {
 protected:
  void SetUp() override {
    write("jq.dbf", jq_table().record(jq_record("A", "1")).record(jq_record("B", "2")).record(jq_record("C", "3")));
  }
  // Another program: a plain open of the same file.
  platform::File other() {
    platform::File f;
    EXPECT_TRUE(f.open(dir_.file("jq.dbf"), platform::Access::read_write, platform::Share::shared).ok());
    return f;
  }
  static void write_at(platform::File& f, std::uint64_t offset, const std::string& bytes) {
    std::size_t done = 0;
    ASSERT_TRUE(f.write_at(offset, bytes.data(), bytes.size(), done).ok());
  }
  std::uint64_t record_at(int n) const { return jq_table().header_length() + (n - 1) * 14ull; }
};

struct Position {
  std::int64_t recno;
  bool eof;
  bool bof;
};

Position here() { return {RECNO().as_int64(), EOF().as_logical(), BOF().as_logical()}; }

void expect_at(Position p, std::int64_t recno, bool eof, bool bof) {
  EXPECT_EQ(p.recno, recno);
  EXPECT_EQ(p.eof, eof);
  EXPECT_EQ(p.bof, bof);
}

TEST_F(NavigationTest, SkipForwardAndBackward) {
  use("jq", "jq", true);
  expect_at(here(), 1, false, false);
  struct Step {
    Item count;
    std::int64_t recno;
    bool eof;
    bool bof;
  };
  const Step steps[] = {
      {Item(1), 2, false, false},   {Item(), 3, false, false},   {Item(1), 4, true, false},
      {Item(1), 4, true, false},    {Item(-1), 3, false, false}, {Item(-5), 1, false, true},
      {Item(2.9), 3, false, false}, {Item("x"), 4, true, false}, {Item(-10), 1, false, true},
      {Item(0), 1, false, true},    {Item(1), 2, false, false},  {Item(0), 2, false, false},
  };
  for (const Step& s : steps) {
    DBSKIP(s.count);
    SCOPED_TRACE(s.recno);
    expect_at(here(), s.recno, s.eof, s.bof);
  }
  EXPECT_TRUE(errors_.empty());
}

TEST_F(NavigationTest, PastTheLastRecordShowsBlankValues) {
  use("jq", "jq", true);
  DBSKIP(Item(3));
  expect_at(here(), 4, true, false);
  EXPECT_EQ(field_get("NAZWA").as_string(), std::string(10, ' '));
  EXPECT_EQ(field_get("KOPIE").as_int64(), 0);
  EXPECT_FALSE(DELETED().as_logical());
  // Assigning there is accepted and changes nothing, locked or not.
  field_put("KOPIE", Item(7));
  EXPECT_TRUE(errors_.empty());
  EXPECT_FALSE(area().record_changed());
}

TEST_F(NavigationTest, EmptyTable) {
  write("empty.dbf", jq_table());
  use("empty", "empty", true);
  expect_at(here(), 1, true, true);
  EXPECT_EQ(RECCOUNT().as_int64(), 0);
  DBSKIP(Item(1));
  expect_at(here(), 1, true, false);
}

TEST_F(NavigationTest, RecordsAreReadWhenFirstNeeded) {
  use("jq", "jq", true);
  DBSKIP(Item(1));
  EXPECT_FALSE(area().buffer_valid());
  platform::File f = other();
  write_at(f, record_at(2) + 11, " 42");  // changed before this program reads it
  EXPECT_EQ(field_get("KOPIE").as_int64(), 42);
  EXPECT_TRUE(area().buffer_valid());
  write_at(f, record_at(2) + 11, " 43");
  EXPECT_EQ(field_get("KOPIE").as_int64(), 42);  // the buffer holds what was read
  DBSKIP(Item(0));                               // reads again
  EXPECT_EQ(field_get("KOPIE").as_int64(), 43);
}

TEST_F(NavigationTest, RecordAppendedByAnotherProgramIsReachedFromTheLast) {
  use("jq", "jq", true);
  DBSKIP(Item(2));
  EXPECT_EQ(field_get("NAZWA").as_string(), "C         ");
  platform::File f = other();
  write_at(f, record_at(4), jq_record("D", "0"));  // over the end-of-file byte
  DBSKIP(Item(1));
  expect_at(here(), 4, false, false);
  EXPECT_EQ(field_get("NAZWA").as_string(), "D         ");
  EXPECT_EQ(RECCOUNT().as_int64(), 4);
}

TEST_F(NavigationTest, ExclusiveTableDoesNotLookForOthersRecords) {
  use("jq", "jq", false);
  EXPECT_EQ(RECCOUNT().as_int64(), 3);
  DBSKIP(Item(3));
  EXPECT_TRUE(EOF().as_logical());
}

TEST_F(NavigationTest, FileShortenedByAnotherProgram) {
  use("jq", "jq", true);
  DBSKIP(Item(2));
  platform::File f = other();
  ASSERT_TRUE(f.truncate(record_at(2) + 7).ok());  // record 3 gone, record 2 cut in half
  // Record 3 is no longer there: the count is taken again, the record
  // shows blank and the area stands at the end.
  EXPECT_EQ(RECCOUNT().as_int64(), 1);
  EXPECT_EQ(field_get("NAZWA").as_string(), std::string(10, ' '));
  EXPECT_TRUE(EOF().as_logical());
}

TEST_F(NavigationTest, RecordCutInHalfIsAReadError) {
  use("jq", "jq", true);
  DBSKIP(Item(1));  // record 2, counted, not read yet
  platform::File f = other();
  ASSERT_TRUE(f.truncate(record_at(2) + 7).ok());
  EXPECT_THROW(field_get("KOPIE"), EscapedError);  // no answer allowed: the handler ends the run
  ASSERT_EQ(errors_.errors().size(), 1u);
  const ErrorObject& e = errors_.last();
  EXPECT_TRUE(test::error_is(e, {.gencode = 23,
                                 .subcode = 1010,
                                 .subsystem = "DBFNTX",
                                 .description = "Read error",
                                 .filename = "jq.dbf",
                                 .oscode = 38}));
  EXPECT_EQ(e.flags(), 0u);
  EXPECT_FALSE(area().buffer_valid());
}

TEST_F(NavigationTest, ARecordCutOffAfterItWasReadIsNotWrittenBack) {
  // Another program shortens the file after this program read the record.
  // Written anyway, the record would make the file long again, with zero
  // bytes in the gap. Cut before the lock, the read under the lock finds
  // the record gone; cut after a write under a lock held since the read
  // (no read since that could show the record whole), the size is asked
  // for before the next write.
  struct Cut {
    const char* what;
    std::uint64_t new_size;
  };
  const Cut cuts[] = {
      {"record 2 and after removed", record_at(2)},
      {"record 2 cut in half", record_at(2) + 7},
  };
  enum class When { before_the_lock, after_a_write_under_the_lock };
  for (When when : {When::before_the_lock, When::after_a_write_under_the_lock}) {
    for (const Cut& c : cuts) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(when == When::before_the_lock ? "before the lock" : "after a write under the lock");
      SetUp();
      errors_.clear();
      use("jq", "jq", true);
      DBSKIP(Item(1));
      platform::File f = other();
      if (when == When::before_the_lock) {
        EXPECT_EQ(field_get("KOPIE").as_int64(), 2);  // the record is whole here
        ASSERT_TRUE(f.truncate(c.new_size).ok());
        ASSERT_TRUE(RLOCK().as_logical());
        EXPECT_THROW(field_put("KOPIE", Item(3)), EscapedError);  // a read error allows no answer
        ASSERT_EQ(errors_.errors().size(), 1u);
        EXPECT_EQ(errors_.last().gencode, 23);
        EXPECT_EQ(errors_.last().subcode, 1010);
        EXPECT_FALSE(area().record_changed());
      } else {
        ASSERT_TRUE(RLOCK().as_logical());
        field_put("KOPIE", Item(2));  // reads the record: it is whole here
        ASSERT_TRUE(area().flush());
        field_put("KOPIE", Item(3));
        ASSERT_TRUE(f.truncate(c.new_size).ok());
        EXPECT_THROW(DBUNLOCK(), EscapedError);  // a write error allows no answer
        ASSERT_EQ(errors_.errors().size(), 1u);
        const ErrorObject& e = errors_.last();
        // oscode 38: the record's place lies past the end of the file.
        EXPECT_TRUE(test::error_is(
            e, {.gencode = 24, .subcode = 1011, .description = "Write error", .oscode = 38, .flags = 0}));
        EXPECT_TRUE(area().is_record_locked(2));
      }
      // The close writes nothing and reports nothing more.
      DBCLOSEAREA();
      EXPECT_EQ(errors_.errors().size(), 1u);
      EXPECT_EQ(read("jq.dbf").size(), c.new_size);
    }
  }
}

TEST_F(NavigationTest, DeletionFlags) {
  write("del.dbf", jq_table()
                       .record(jq_record("A", "1", '*'))
                       .record(jq_record("B", "1", ' '))
                       .record(jq_record("C", "1", 'D'))
                       .record(jq_record("E", "1", 'E')));
  use("del", "del", true);
  const bool expected[] = {true, false, true, false};
  for (bool deleted : expected) {
    EXPECT_EQ(DELETED().as_logical(), deleted) << RECNO().as_int64();
    DBSKIP();
  }
}

TEST_F(NavigationTest, WithoutATable) {
  EXPECT_TRUE(EOF().as_logical());
  EXPECT_TRUE(BOF().as_logical());
  EXPECT_EQ(RECNO().as_int64(), 0);
  EXPECT_EQ(RECCOUNT().as_int64(), 0);
  EXPECT_EQ(LASTREC().as_int64(), 0);
  EXPECT_FALSE(DELETED().as_logical());
  EXPECT_EQ(FIELDPOS(Item("KOPIE")).as_int64(), 0);
  NETERR(Item(true));
  for (const char* op : {"DBSKIP", "DBAPPEND"}) {
    errors_.clear();
    if (std::string(op) == "DBSKIP") {
      DBSKIP(Item(1));
    } else {
      DBAPPEND();
    }
    ASSERT_EQ(errors_.errors().size(), 1u) << op;
    const ErrorObject& e = errors_.last();
    EXPECT_TRUE(test::error_is(e, {.gencode = 35,
                                   .subcode = 2001,
                                   .subsystem = "DBCMD",
                                   .operation = op,
                                   .description = "Workarea not in use",
                                   .flags = kCanDefault}));
  }
  EXPECT_TRUE(NETERR().as_logical());  // DBAPPEND without a table leaves it
}

}  // namespace
}  // namespace jq
