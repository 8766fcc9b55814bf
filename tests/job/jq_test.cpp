// INIT_DBF, the job's pass, on table files built from bytes: which records
// change, what is counted and shown, and that nothing else in the file moves.
#include "job/jq.hpp"

#include <gtest/gtest.h>

#include "console/screen.hpp"
#include "job_fixture.hpp"
#include "table/lock_probe.hpp"

namespace jq {
namespace {

using test::DbfBuilder;

class PassTest : public test::JobTest {
 protected:
  // Runs the pass and returns row 17 of the result window as it was shown.
  // `pauses` keys typed ahead end the helpers' pauses; one more, typed
  // once the window shows the count, closes it.
  std::string run(int pauses = 0) {
    type_ahead(pauses);
    device_->play_when_shown("Zmienielem", 'w');
    INIT_DBF();
    for (const ScreenBuffer& shot : record_->shown_at_key) {
      const std::string line = test::row_text(shot, 17, 30, 72);
      if (line.find("Zmienielem") != std::string::npos) return line;
    }
    return "(no window shown while a key was read)";
  }
  static std::string window_line(int count) {
    std::string number = std::to_string(count);
    return "\xBA        Zmienielem" + std::string(6 - number.size(), ' ') + number + " pozycji         \xBA";
  }
  // The file with KOPIE replaced by `value` in the given records (1-based).
  static std::string with_kopie(std::string bytes, const DbfBuilder& table, std::size_t kopie_offset,
                                const std::vector<int>& records, const std::string& value) {
    for (int n : records) {
      bytes.replace(table.header_length() + (n - 1) * table.record_length() + kopie_offset, value.size(), value);
    }
    return bytes;
  }
};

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

TEST_F(PassTest, ARecordLockedByAnotherProgramIsLeftButCounted) {
  const DbfBuilder table = test::kopie_table({"  0", "  1", "  0"});
  write_table("jq.dbf", table);
  const std::string before = read_file("jq.dbf");
  test::LockProbe other(dir_.file("jq.dbf"));
  ASSERT_TRUE(other.take(1000000000 + 2));
  EXPECT_EQ(run(2), window_line(3));  // two pauses of REC_LOCK take a key each
  EXPECT_EQ(read_file("jq.dbf"), with_kopie(before, table, 7, {1, 3}, "  2"));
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
