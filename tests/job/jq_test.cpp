// INIT_DBF, the job's pass, on table files built from bytes: which records
// change, what is counted and shown, and that nothing else in the file moves.
#include "job/jq.hpp"

#include <gtest/gtest.h>

#include "console/screen.hpp"
#include "pass_fixture.hpp"
#include "support/lock_probe.hpp"

namespace jq {
namespace {

using test::DbfBuilder;
using test::PassTest;

TEST_F(PassTest, SetsKopieToTwoWhereItIsOneOrLessAndCountsThem) {
  // KOPIE values: 0, 1, 2, 5, blank, -3, and 1 in a deleted record.
  const DbfBuilder table = test::kopie_table({"  0", "  1", "  2", "  5", "   ", " -3", "  1"}, "      *");
  write_table("jq.dbf", table);
  const std::string before = read_file("jq.dbf");
  EXPECT_EQ(run(), window_line(5));
  EXPECT_EQ(read_file("jq.dbf"), with_kopie(before, table, 7, {1, 2, 5, 6, 7}, "  2"));
  EXPECT_EQ(SELECT(Item("JQ")).as_int64(), 0) << "the table is closed";
  EXPECT_EQ(test::row_text(screen(), 17, 30, 72), std::string(43, ' ')) << "the window is gone";
}

TEST_F(PassTest, DecimalsCompareByValue) {
  const DbfBuilder table = [] {
    DbfBuilder t({{"KOPIE", 'N', 5, 2}});
    for (const char* v : {" 1.50", " 1.00", " 0.99", " 2.00", "-0.50"}) t.record(std::string(" ") + v);
    return t;
  }();
  write_table("jq.dbf", table);
  const std::string before = read_file("jq.dbf");
  EXPECT_EQ(run(), window_line(3));
  EXPECT_EQ(read_file("jq.dbf"), with_kopie(before, table, 1, {2, 3, 5}, " 2.00"));
}

TEST_F(PassTest, TablesWithNothingToDoShowZero) {
  struct Case {
    const char* what;
    DbfBuilder table;
  };
  const Case cases[] = {
      {"empty table", test::kopie_table({})},
      {"every KOPIE above 1", test::kopie_table({"  2", "  9", "999"})},
      {"no KOPIE field", DbfBuilder({{"KOPIA", 'N', 3, 0}}).record("   0").record("   1")},
  };
  for (const Case& c : cases) {
    write_table("jq.dbf", c.table);
    const std::string before = read_file("jq.dbf");
    EXPECT_EQ(run(), window_line(0)) << c.what;
    EXPECT_EQ(read_file("jq.dbf"), before) << c.what;
    record_->shown_at_key.clear();
  }
}

TEST_F(PassTest, TablesWhoseHeaderLengthEndsTheFieldListAreWorkedOnLikeAnyOther) {
  // NAME C(10), KOPIE N(3): the field list ended by its end byte (header
  // length 97), by the header length alone (96, record 1 right after the
  // descriptors), or by one byte of padding where the end byte would be.
  const std::vector<test::FieldSpec> fields = {{"NAME", 'C', 10, 0}, {"KOPIE", 'N', 3, 0}};
  auto with_records = [](DbfBuilder table) {
    for (const char* kopie : {"  0", "  5", "  1", " -2"}) table.record(std::string(" rec       ") + kopie);
    return table;
  };
  struct Case {
    const char* what;
    DbfBuilder table;
    int padding;  // the byte after the descriptors inside the header; -1: none
  };
  const Case cases[] = {
      {"end byte, header length 97", with_records(DbfBuilder(fields)), -1},
      {"no end byte, header length 96", with_records(DbfBuilder(fields).no_terminator()), -1},
      {"zero byte, header length 97", with_records(DbfBuilder(fields).no_terminator().extra_header_bytes(1)), 0x00},
      {"blank, header length 97", with_records(DbfBuilder(fields).no_terminator().extra_header_bytes(1)), 0x20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = c.table.bytes();
    if (c.padding >= 0) bytes[96] = static_cast<char>(c.padding);
    dir_.write("jq.dbf", bytes);
    EXPECT_EQ(run(), window_line(3));
    // Only KOPIE of records 1, 3 and 4 changed: the header, the field list,
    // the padding and every other byte are as they were.
    EXPECT_EQ(read_file("jq.dbf"), with_kopie(bytes, c.table, 11, {1, 3, 4}, "  2"));
    record_->shown_at_key.clear();
  }
}

TEST_F(PassTest, ARecordLockedByAnotherProgramIsLeftButCounted) {
  const DbfBuilder table = test::kopie_table({"  0", "  1", "  0"});
  write_table("jq.dbf", table);
  const std::string before = read_file("jq.dbf");
  test::LockProbe other(dir_.file("jq.dbf"));
  ASSERT_TRUE(other.take(1000000000 + 2));
  EXPECT_EQ(run(2), window_line(3));  // two pauses of REC_LOCK take a key each
  EXPECT_EQ(read_file("jq.dbf"), with_kopie(before, table, 7, {1, 3}, "  2"));
}

TEST_F(PassTest, AnUpdateMadeWhileTheJobWaitedForTheLockIsKept) {
  // Another program holds record 2 (KOPIE 0) when the job reads it; while
  // the job pauses between its lock attempts, that program writes 7 into
  // the record and lets it go. The job gets the lock, reads 7 and leaves
  // it; the record still counts, as it was found at 0.
  const DbfBuilder table = test::kopie_table({"  0", "  0", "  1"});
  write_table("jq.dbf", table);
  const std::string before = read_file("jq.dbf");
  test::LockProbe other(dir_.file("jq.dbf"));
  ASSERT_TRUE(other.take(1000000000 + 2));
  int waits = 0;
  std::string window;
  device_->on_wait([&] {
    if (waits++ == 0) {
      std::size_t done = 0;
      other.file().write_at(table.header_length() + table.record_length() + 7, "  7", 3, done);
      other.release(1000000000 + 2);
    } else {
      window = test::row_text(screen(), 17, 30, 72);
    }
    device_->play('x');  // ends the pause, then the window
  });
  INIT_DBF();
  EXPECT_EQ(waits, 2) << "the job paused once, for record 2, then showed its window";
  std::string after = with_kopie(before, table, 7, {1, 3}, "  2");
  after = with_kopie(after, table, 7, {2}, "  7");
  EXPECT_EQ(read_file("jq.dbf"), after);
  EXPECT_EQ(window, window_line(3)) << "the three records found at 1 or less are counted";
}

TEST_F(PassTest, ATableHeldExclusivelyGivesZeroWithoutADialog) {
  write_table("jq.dbf", test::kopie_table({"  0"}));
  const std::string before = read_file("jq.dbf");
  platform::File other;
  ASSERT_TRUE(other.open(dir_.file("jq.dbf"), platform::Access::read_write, platform::Share::exclusive).ok());
  EXPECT_EQ(run(1), window_line(0));  // NET_USE's one-second pause takes a key
  other.close();
  EXPECT_EQ(read_file("jq.dbf"), before);
  EXPECT_EQ(record_->shown_at_key.size(), 2u) << "one pause and the result window read a key";
}

TEST_F(PassTest, AKopieThatIsNotNumericFollowsTheComparisonRules) {
  // A one-character text compares as its code (1 here) and a date as its
  // day number (0 when empty): both count, and the assignment of 2 is then
  // refused with the data type error, which the user answers with Default.
  struct Case {
    const char* what;
    DbfBuilder table;
  };
  const Case cases[] = {
      {"one character", DbfBuilder({{"KOPIE", 'C', 1, 0}}).record(" \x01").record(" A")},
      {"empty date", DbfBuilder({{"KOPIE", 'D', 8, 0}}).record("         ")},
  };
  for (const Case& c : cases) {
    write_table("jq.dbf", c.table);
    const std::string before = read_file("jq.dbf");
    device_->play('d');  // Default in the dialog of the data type error
    EXPECT_EQ(run(), window_line(1)) << c.what;
    EXPECT_EQ(read_file("jq.dbf"), before) << c.what;
    record_->shown_at_key.clear();
  }
}

TEST_F(PassTest, ATwoTooWideForKopieLeavesAsterisksOnlyOnDefault) {
  // KOPIE N(3,2) holds no 2 ("2.00" needs four places): the width error's
  // dialog offers Quit and Default. Default goes on with asterisks in the
  // field, as the table engine writes a number that does not fit; Quit
  // ends the run, and the shutdown's close writes the record with the
  // field as it was.
  struct Case {
    int key;
    const char* kopie_on_disk;
  };
  const Case cases[] = {{'d', "***"}, {'q', " -1"}};
  for (const Case& c : cases) {
    const DbfBuilder table = DbfBuilder({{"NAZWA", 'C', 6, 0}, {"KOPIE", 'N', 3, 2}}).record(" rec1   -1");
    write_table("jq.dbf", table);
    const std::string before = read_file("jq.dbf");
    device_->play(c.key);
    if (c.key == 'q') {
      EXPECT_THROW(INIT_DBF(), test::HandlerQuit);
      close_all_areas();  // what the shutdown does next
      EXPECT_EQ(error_level(), 1);
    } else {
      EXPECT_EQ(run(), window_line(1));
    }
    EXPECT_EQ(read_file("jq.dbf"), with_kopie(before, table, 7, {1}, c.kopie_on_disk)) << char(c.key);
    record_->shown_at_key.clear();
  }
}

TEST_F(PassTest, AKopieOfAnotherTypeRaisesTheComparisonErrorAndQuitEndsTheRun) {
  write_table("jq.dbf", DbfBuilder({{"KOPIE", 'L', 1, 0}}).record(" T"));
  device_->play('q');
  EXPECT_THROW(INIT_DBF(), test::HandlerQuit);
  EXPECT_EQ(error_level(), 1);
  const std::string log = read_file("error.log");
  EXPECT_NE(log.find("System Code .....: 1075"), std::string::npos);
  EXPECT_NE(log.find("Operation .......: >"), std::string::npos);
}

}  // namespace
}  // namespace jq
