// Opening and closing: DBUSEAREA's argument rules and errors, the open
// failures and their retry rules, NETERR, SELECT, the default driver, the
// folder search, the count at open, what a close writes.
#include <cstring>
#include <filesystem>

#include "platform/file.hpp"
#include "support/error_match.hpp"
#include "table/work_area.hpp"
#include "table_fixture.hpp"

namespace jq {
namespace {

using test::DbfBuilder;
using test::EscapedError;
using test::jq_record;
using test::jq_table;

class OpenTest : public test::TableTest {
 protected:
  // Two records, A/1 and B/5, so every test starts with record 1 being A and a record count of 2.
  void SetUp() override { write("jq.dbf", jq_table().record(jq_record("A", "1")).record(jq_record("B", "5"))); }
  // No file of the table is left open: an exclusive open gets in.
  bool nothing_open(const std::string& name) {
    platform::File probe;
    return probe.open(dir_.file(name), platform::Access::read_write, platform::Share::exclusive).ok();
  }
};

// Builds the expected fields for test::error_is from the arguments: argument errors are checked
// with subsystem DBCMD, failures of the open itself with DBFNTX.
void expect_error(const ErrorObject& e, int gencode, int subcode, const char* subsystem, unsigned flags) {
  EXPECT_TRUE(test::error_is(e, {.gencode = gencode, .subcode = subcode, .subsystem = subsystem, .flags = flags}));
}

TEST_F(OpenTest, TheJobsOpen) {
  // Arguments in order: no new area, the default driver, file name, alias, shared, not read-only;
  // the lower-case alias is kept upper-cased.
  DBUSEAREA(Item(false), Item(), Item("jq"), Item("jq"), Item(true), Item(false), Item());
  EXPECT_TRUE(errors_.empty());
  EXPECT_FALSE(NETERR().as_logical());
  ASSERT_NE(area_at(1), nullptr);
  // With no argument SELECT gives the current area number; with a text it looks the alias up in
  // any case, so JQ and jq both give 1.
  EXPECT_EQ(SELECT().as_int64(), 1);
  EXPECT_EQ(SELECT(Item("JQ")).as_int64(), 1);
  EXPECT_EQ(SELECT(Item("jq")).as_int64(), 1);
  EXPECT_EQ(area().alias(), "JQ");
  EXPECT_EQ(area().driver(), "DBFNTX");
  EXPECT_TRUE(area().shared());
  EXPECT_EQ(area().data_file_name(), "jq.dbf");
  EXPECT_EQ(RECNO().as_int64(), 1);
  EXPECT_FALSE(EOF().as_logical());
  EXPECT_FALSE(area().buffer_valid());  // positioned, not read yet
  DBCLOSEAREA();
  EXPECT_EQ(area_at(1), nullptr);
  // After the close the alias is no longer known, so looking it up gives 0 instead of 1.
  EXPECT_EQ(SELECT(Item("JQ")).as_int64(), 0);
  EXPECT_TRUE(nothing_open("jq.dbf"));
}

TEST_F(OpenTest, ArgumentErrorsStopWithoutNetErr) {
  struct Case {
    const char* what;
    Item name;
    Item alias;
    Item driver;
    int gencode;
    int subcode;
    const char* operation;
    unsigned flags;
  };
  // A name that is missing, empty or not a text is refused before any alias check. The alias taken
  // from the base name of sub/my-file is upper-cased and refused. The single letters A and M are
  // refused as in use although no table is open under them.
  const Case cases[] = {
      {"no name", Item(), Item("X"), Item(), 1, 1005, "DBUSEAREA", 0},
      {"empty name", Item(""), Item("X"), Item(), 1, 1005, "DBUSEAREA", 0},
      {"name not a text", Item(5), Item("X"), Item(), 1, 1005, "DBUSEAREA", 0},
      {"illegal alias from base name", Item("sub/my-file"), Item(), Item(), 17, 1010, "MY-FILE", kCanDefault},
      {"alias starting with a digit", Item("jq"), Item("1JQ"), Item(), 17, 1010, "1JQ", kCanDefault},
      {"letter alias is in use", Item("a"), Item(), Item(), 18, 1011, "A", kCanDefault},
      {"M is in use", Item("jq"), Item("m"), Item(), 18, 1011, "M", kCanDefault},
      {"unknown driver", Item("jq"), Item("X"), Item("nodriver"), 1, 1015, "DBUSEAREA", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    errors_.clear();
    // The flag is set first, so the check after the call shows that an argument error clears it
    // instead of merely leaving it alone.
    NETERR(Item(true));
    // With flags 0 no default answer is offered, so the handler cannot return and the error
    // escapes as EscapedError; with kCanDefault DBUSEAREA returns normally after the handler
    // defaults.
    if (c.flags == 0) {
      EXPECT_THROW(DBUSEAREA(Item(), c.driver, c.name, c.alias, Item(true)), EscapedError);
    } else {
      DBUSEAREA(Item(), c.driver, c.name, c.alias, Item(true));
    }
    ASSERT_EQ(errors_.errors().size(), 1u);
    expect_error(errors_.last(), c.gencode, c.subcode, "DBCMD", c.flags);
    EXPECT_EQ(errors_.last().operation, c.operation);
    EXPECT_EQ(*errors_.last().procname, "DBUSEAREA");
    EXPECT_EQ(errors_.last().modulename, "dbcmd");
    EXPECT_FALSE(NETERR().as_logical());
    EXPECT_EQ(current_area(), nullptr);
  }
}

TEST_F(OpenTest, AliasRules) {
  // Blanks around the alias are cut and the rest upper-cased before it is stored.
  use("jq", "  jq  ", true);  // blanks around: JQ
  EXPECT_EQ(SELECT(Item("JQ")).as_int64(), 1);
  // The same alias again in a new area.
  use_new("jq", "JQ", true);
  ASSERT_EQ(errors_.errors().size(), 1u);
  expect_error(errors_.last(), 18, 1011, "DBCMD", kCanDefault);
  EXPECT_EQ(area_at(2), nullptr);
  // An alias freed by the close at the start of DBUSEAREA is free again.
  select_area(1);
  // DBUSEAREA closes area 1's table before checking the alias, so JQ is free again and no second
  // error is added: the count stays at 1.
  use("jq", "JQ", true);
  EXPECT_EQ(errors_.errors().size(), 1u);
  EXPECT_NE(area_at(1), nullptr);
  // Long aliases are cut to 32 characters.
  use_new("jq", std::string(40, 'Z'), true);
  EXPECT_EQ(area().alias(), std::string(32, 'Z'));
  // The text 9 gives area 9 and the letter K gives 11, its place in the alphabet, with no table
  // open in either area; an unknown alias gives 0, and so does the number 3.
  EXPECT_EQ(SELECT(Item("9")).as_int64(), 9);
  EXPECT_EQ(SELECT(Item("K")).as_int64(), 11);
  EXPECT_EQ(SELECT(Item("NOPE")).as_int64(), 0);
  EXPECT_EQ(SELECT(Item(3)).as_int64(), 0);
}

TEST_F(OpenTest, OpenFailures) {
  // A folder named like a table cannot be opened as a file, and the error reports that refusal as
  // 32, the sharing-violation code.
  std::filesystem::create_directory(dir_.path() / "folder.dbf");
  platform::File holder;
  struct Case {
    const char* what;
    const char* name;
    int gencode;
    int subcode;
    int oscode;
    const char* filename;
  };
  const Case cases[] = {
      {"file missing", "none", 21, 1001, 2, "none.dbf"},
      {"folder missing", "nodir/jq", 21, 1001, 3, "nodir/jq.dbf"},
      {"access denied reads as sharing violation", "folder.dbf", 21, 1001, 32, "folder.dbf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    errors_.clear();
    use(c.name, "X", true);
    ASSERT_EQ(errors_.errors().size(), 1u);
    // Every open failure offers retry and default, sets NETERR, leaves no table in the area and
    // registers no alias.
    expect_error(errors_.last(), c.gencode, c.subcode, "DBFNTX", kCanRetry | kCanDefault);
    EXPECT_EQ(errors_.last().oscode, c.oscode);
    EXPECT_EQ(errors_.last().filename, c.filename);
    EXPECT_EQ(errors_.last().description, "Open error");
    EXPECT_TRUE(NETERR().as_logical());
    EXPECT_EQ(current_area(), nullptr);
    EXPECT_EQ(SELECT(Item("X")).as_int64(), 0);
  }
}

// Both directions of a refusal: another handle's exclusive open blocks a shared open, and its
// shared open blocks an exclusive one. A shared open next to it still succeeds.
TEST_F(OpenTest, SharingViolationsBothWays) {
  platform::File other;
  ASSERT_TRUE(other.open(dir_.file("jq.dbf"), platform::Access::read_write, platform::Share::exclusive).ok());
  use("jq", "jq", true);
  ASSERT_EQ(errors_.errors().size(), 1u);
  EXPECT_EQ(errors_.last().oscode, 32);
  EXPECT_TRUE(NETERR().as_logical());
  EXPECT_EQ(current_area(), nullptr);
  EXPECT_EQ(SELECT(Item("JQ")).as_int64(), 0);
  other.close();

  ASSERT_TRUE(other.open(dir_.file("jq.dbf"), platform::Access::read_write, platform::Share::shared).ok());
  errors_.clear();
  use("jq", "jq", false);
  ASSERT_EQ(errors_.errors().size(), 1u);
  EXPECT_EQ(errors_.last().oscode, 32);
  EXPECT_TRUE(NETERR().as_logical());
  use("jq", "jq", true);  // shared next to shared is fine
  EXPECT_FALSE(NETERR().as_logical());
  EXPECT_NE(current_area(), nullptr);
}

TEST_F(OpenTest, RetryOpensAgainWithTheSameErrorObject) {
  int calls = 0;
  // The handler runs once for each failed attempt, and e.tries counts the retries already made on
  // the same error object: 0, 1, 2. The third call writes the file, so the retry it answers is the
  // fourth open and succeeds.
  ERRORBLOCK([&](ErrorObject& e) {
    ++calls;
    EXPECT_EQ(e.tries, calls - 1);
    if (calls == 3) dir_.write("late.dbf", jq_table().record(jq_record("L", "0")).bytes());
    return Item(true);
  });
  use("late", "late", true);
  EXPECT_EQ(calls, 3);
  EXPECT_FALSE(NETERR().as_logical());
  ASSERT_NE(current_area(), nullptr);
  EXPECT_EQ(RECCOUNT().as_int64(), 1);
}

TEST_F(OpenTest, CorruptTablesFailAndLeaveNothingOpen) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The patches below go by the header layout: version at byte 0, header length at bytes 8 and 9,
  // 32-byte field descriptors from byte 32, and the type letter at offset 11 of each descriptor.
  // 32+11 is the first field's type and 64+11 the second's.
  const std::string good = jq_table().record(jq_record("A", "1")).bytes();
  std::string bad_version = good;
  bad_version[0] = 0x04;
  std::string lower_type = good;
  lower_type[32 + 11] = 'c';
  std::string unknown_type = good;
  unknown_type[64 + 11] = 'Q';
  std::string blank_name = good;
  // The first descriptor's name becomes three blanks followed by a terminating zero.
  std::memcpy(&blank_name[32], "   \0", 4);
  // Header lengths that end inside the field list: record 1 would start
  // on top of a descriptor or of the end byte.
  auto with_header_length = [&](unsigned length) {
    std::string bytes = good;
    bytes[8] = static_cast<char>(length & 0xFF);
    bytes[9] = static_cast<char>(length >> 8);
    return bytes;
  };
  // The good header is 97 bytes: 32 + 2 * 32 + 1 end byte. So 65 holds only the first descriptor,
  // 80 ends inside the second, and 96 places record 1 on the end byte. The 70-byte cut ends inside
  // the second descriptor, which starts at 64.
  const Case cases[] = {
      {"empty file", ""},
      {"short header", good.substr(0, 20)},
      {"bad version byte", bad_version},
      {"lower-case type letter", lower_type},
      {"unknown type letter", unknown_type},
      {"blank name", blank_name},
      {"empty field list", DbfBuilder({}).bytes()},
      {"short descriptor area", good.substr(0, 70)},
      {"header length holds one descriptor of two", with_header_length(65)},
      {"header length cuts the second descriptor", with_header_length(80)},
      {"header length puts record 1 on the end byte", with_header_length(96)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir_.write("bad.dbf", c.bytes);
    errors_.clear();
    use("bad", "bad", true);
    ASSERT_EQ(errors_.errors().size(), 1u);
    expect_error(errors_.last(), 32, 1012, "DBFNTX", kCanRetry | kCanDefault);
    EXPECT_EQ(errors_.last().description, "Corruption detected");
    EXPECT_EQ(errors_.last().filename, "bad.dbf");
    EXPECT_TRUE(NETERR().as_logical());
    EXPECT_EQ(current_area(), nullptr);
    EXPECT_EQ(SELECT(Item("BAD")).as_int64(), 0);
    // A corrupt file is closed before the error is raised, so an exclusive probe gets in.
    EXPECT_TRUE(nothing_open("bad.dbf"));
  }
}

TEST_F(OpenTest, RetryRulesOfCorruption) {
  const std::string good = jq_table().record(jq_record("A", "1")).bytes();
  // A short header and a short descriptor area are read again on retry.
  for (std::size_t cut : {std::size_t{20}, std::size_t{70}}) {
    dir_.write("grow.dbf", good.substr(0, cut));
    int calls = 0;
    ERRORBLOCK([&](ErrorObject&) {
      if (++calls == 2) dir_.write("grow.dbf", good);
      return Item(true);
    });
    use("grow", "grow", true);
    EXPECT_EQ(calls, 2) << cut;
    EXPECT_FALSE(NETERR().as_logical());
    EXPECT_EQ(RECCOUNT().as_int64(), 1);
    DBCLOSEAREA();
  }
  // Bad contents are raised once; a retry answer does not read again.
  std::string lower_type = good;
  lower_type[32 + 11] = 'c';
  dir_.write("bad.dbf", lower_type);
  int calls = 0;
  // The handler answers retry, but it is called only once and the open still fails.
  ERRORBLOCK([&](ErrorObject&) {
    ++calls;
    return Item(true);
  });
  use("bad", "bad", true);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(NETERR().as_logical());
  EXPECT_EQ(current_area(), nullptr);
}

TEST_F(OpenTest, MemoFileRules) {
  // The header alone asks for a memo file.
  write("m.dbf", jq_table().version(0x83).record(jq_record("A", "1")));
  use("m", "memo", true);
  ASSERT_EQ(errors_.errors().size(), 1u);
  expect_error(errors_.last(), 21, 1001, "DBFNTX", kCanRetry | kCanDefault);
  EXPECT_EQ(errors_.last().oscode, 0);
  EXPECT_EQ(errors_.last().filename, "m.dbt");
  EXPECT_TRUE(NETERR().as_logical());
  EXPECT_TRUE(nothing_open("m.dbf"));

  // 512 bytes: a little-endian 1 in the first four bytes and zeros after them are enough for the
  // memo file to open.
  std::string memo = test::le32(1) + std::string(508, '\0');
  dir_.write("m.dbt", memo);
  errors_.clear();
  use("m", "memo", true);
  EXPECT_TRUE(errors_.empty());
  ASSERT_NE(current_area(), nullptr);
  EXPECT_TRUE(area().has_memo());
  EXPECT_EQ(area().memo_file_name(), "m.dbt");
}

TEST_F(OpenTest, NewAreaAndTheCloseBeforeAnOpen) {
  use("jq", "one", true);
  use_new("jq", "two", true);
  // Each new-area open takes the lowest empty number. Closing area 2 makes it the one reused next.
  EXPECT_EQ(current_area_number(), 2);
  use_new("jq", "three", true);
  EXPECT_EQ(current_area_number(), 3);
  select_area(2);
  DBCLOSEAREA();
  use_new("jq", "again", true);
  EXPECT_EQ(current_area_number(), 2);  // the lowest empty number
  // lNewArea false closes the area's table even when the new open fails.
  use("missing", "miss", true);
  EXPECT_TRUE(NETERR().as_logical());
  EXPECT_EQ(current_area(), nullptr);
  EXPECT_EQ(current_area_number(), 2);
  EXPECT_EQ(SELECT(Item("AGAIN")).as_int64(), 0);
  close_all_areas();
  EXPECT_TRUE(open_area_numbers().empty());
  // After every area is closed, area 1 is current again.
  EXPECT_EQ(current_area_number(), 1);
  EXPECT_TRUE(nothing_open("jq.dbf"));
}

TEST_F(OpenTest, ShareModeDefaultsAndLockSchemeSetting) {
  // Without the shared argument the mode follows the exclusive setting, which starts on. Once it
  // is off the open is shared with lock scheme 1.
  DBUSEAREA(Item(), Item(), Item("jq"), Item("jq"));
  EXPECT_FALSE(area().shared());  // the exclusive setting is on
  SET(args(8, false));
  DBUSEAREA(Item(), Item(), Item("jq"), Item("jq"));
  EXPECT_TRUE(area().shared());
  EXPECT_EQ(area().lock_scheme(), 1);
  // Lock scheme 4 is set here and picked up by the next open. A true fourth argument to use opens
  // the table read-only.
  SET(args(110, 4));
  use("jq", "jq", true);
  EXPECT_EQ(area().lock_scheme(), 4);
  use("jq", "jq", true, true);
  EXPECT_TRUE(area().read_only());
}

TEST_F(OpenTest, DefaultDriverAndDriverStop) {
  // __RDDSETDEFAULT returns the default that was in effect: dbf gives back DBFNTX and makes DBF
  // the default. An empty text gives back DBF and leaves it unchanged, as the next open shows.
  EXPECT_EQ(__RDDSETDEFAULT().as_string(), "DBFNTX");
  EXPECT_EQ(__RDDSETDEFAULT(Item("dbf")).as_string(), "DBFNTX");
  EXPECT_EQ(__RDDSETDEFAULT(Item("")).as_string(), "DBF");
  use("jq", "jq", true);
  EXPECT_EQ(area().driver(), "DBF");
  DBCLOSEAREA();
  use("jq", "jq", true);
  // An unknown 40-character name is accepted, cut to 32 characters and upper-cased.
  __RDDSETDEFAULT(Item(std::string(40, 'x')));
  EXPECT_EQ(__RDDSETDEFAULT().as_string(), std::string(32, 'X'));
  // Stopping the drivers empties the default, so an open that names no driver fails with the
  // unknown-driver error, which cannot be defaulted.
  stop_table_drivers();
  EXPECT_EQ(__RDDSETDEFAULT().as_string(), "");
  EXPECT_THROW(DBUSEAREA(Item(), Item(), Item("jq"), Item("jq"), Item(true)), EscapedError);
  expect_error(errors_.last(), 1, 1015, "DBCMD", 0);
  // Text drivers exist but open no table.
  start_table_drivers();
  errors_.clear();
  DBUSEAREA(Item(), Item("sdf"), Item("jq"), Item("jq"), Item(true));
  ASSERT_EQ(errors_.errors().size(), 1u);
  // The sdf driver is known, but it refuses the table with gencode 30 and NETERR set.
  EXPECT_EQ(errors_.last().gencode, 30);
  EXPECT_TRUE(NETERR().as_logical());
}

TEST_F(OpenTest, NetErrFlag) {
  EXPECT_FALSE(NETERR().as_logical());
  EXPECT_TRUE(NETERR(Item(true)).as_logical());
  EXPECT_TRUE(NETERR(Item("x")).as_logical());  // not logical: only read
  EXPECT_FALSE(NETERR(Item(false)).as_logical());
}

TEST_F(OpenTest, FolderSearch) {
  std::filesystem::create_directories(dir_.path() / "data");
  std::filesystem::create_directories(dir_.path() / "more");
  dir_.write("more/far.dbf", jq_table().record(jq_record("F", "1")).bytes());
  dir_.write("data/near.dbf", jq_table().bytes());
  // far.dbf exists only in more, and is found through the semicolon-separated list whose first
  // folder, nothing, does not exist. near.dbf is found in data.
  SET(args(107, "/"));
  SET(args(7, "data"));
  SET(args(6, "nothing;more/"));
  use("far", "far", true);
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(area().data_file_name(), "more/far.dbf");
  use("near", "near", true);
  EXPECT_EQ(area().data_file_name(), "data/near.dbf");
  // A name with a folder is used as given.
  use("more/far", "far", true);
  EXPECT_EQ(area().data_file_name(), "more/far.dbf");
  // Found nowhere: the name unchanged, in the error too.
  use("nowhere", "nw", true);
  ASSERT_FALSE(errors_.empty());
  EXPECT_EQ(errors_.last().filename, "nowhere.dbf");
}

TEST_F(OpenTest, FileNameConversion) {
  dir_.write("lower.dbf", jq_table().bytes());
  // With these two settings the name's surrounding blanks are cut and it is lower-cased, so
  // LOWER.DBF opens lower.dbf.
  SET(args(105, "LOWER"));
  SET(args(112, true));
  use("  LOWER.DBF ", "low", true);
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(area().data_file_name(), "lower.dbf");
}

TEST_F(OpenTest, CountComesFromTheFileSize) {
  // Header says 10, the file holds 12 whole records and part of a 13th.
  DbfBuilder t = jq_table().stored_count(10).eof_byte(false);
  // Each record is 14 bytes, so the file holds 97 + 12 * 14 bytes plus 8 more. (176) / 14 gives 12
  // whole records, and the count of 10 in the header is ignored.
  for (int i = 0; i < 12; ++i) t.record(jq_record("R", std::to_string(i)));
  std::string bytes = t.bytes() + " partial";
  dir_.write("c.dbf", bytes);
  use("c", "cnt", true);
  EXPECT_EQ(RECCOUNT().as_int64(), 12);
  EXPECT_EQ(LASTREC().as_int64(), 12);
  // A header length beyond the end of the file (descriptors and their
  // end-of-fields byte still whole): no records, not a negative or absurd
  // count.
  std::string header_only = jq_table().eof_byte(false).bytes();
  ASSERT_EQ(header_only.size(), 97u);
  // The header length becomes 127 while the file ends at 97, so the size left for records would be
  // negative; the count is 0 and the area starts at EOF.
  header_only[8] = 127;
  dir_.write("h.dbf", header_only);
  use("h", "hdr", true);
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(RECCOUNT().as_int64(), 0);
  EXPECT_TRUE(EOF().as_logical());
}

TEST_F(OpenTest, SharedCloseAfterChangesKeepsTheHeader) {
  const std::string before = read("jq.dbf");
  use("jq", "jq", true);
  ASSERT_TRUE(RLOCK().as_logical());
  field_put("KOPIE", Item(2));
  DBUNLOCK();
  DBCLOSEAREA();
  const std::string after = read("jq.dbf");
  // In a shared close after a change, the first 32 bytes (count and date included) are kept as
  // they were, and only record 1's KOPIE field changes, from 1 to 2.
  EXPECT_EQ(after.substr(0, 32), before.substr(0, 32));
  EXPECT_EQ(after.size(), before.size());  // no end-of-file byte added or removed
  EXPECT_EQ(after.substr(jq_table().header_length(), 14), jq_record("A", "2"));
}

TEST_F(OpenTest, ExclusiveAppendRewritesHeaderAndEnd) {
  // 5 records of length 20 behind a 98-byte header.
  DbfBuilder t({{"NAME", 'C', 16, 0}, {"KOPIE", 'N', 3, 0}});
  t.extra_header_bytes(98 - 97).date(80, 1, 1);
  for (int i = 0; i < 5; ++i) t.record(std::string(" ") + std::string(16, 'n') + "  1");
  ASSERT_EQ(t.header_length(), 98);
  ASSERT_EQ(t.record_length(), 20u);
  // The junk after the five records is not a record. The exclusive append writes record 6 at 98 +
  // 5 * 20 = 198, and the close ends the file right after it with the end byte: 98 + 120 + 1 = 219
  // bytes.
  dir_.write("x.dbf", t.bytes() + "junk after");
  use("x", "x", false);
  DBAPPEND();
  EXPECT_FALSE(NETERR().as_logical());
  EXPECT_EQ(RECNO().as_int64(), 6);
  DBCLOSEAREA();
  const std::string after = read("x.dbf");
  ASSERT_EQ(after.size(), 98u + 6 * 20 + 1);
  EXPECT_EQ(after.back(), '\x1A');
  // The header count becomes 6, the appended record is all blanks, and header and record length
  // stay at 98 and 20.
  EXPECT_EQ(after.substr(4, 4), test::le32(6));
  EXPECT_EQ(after.substr(98 + 5 * 20, 20), std::string(20, ' '));
  EXPECT_NE(after[1], 80);  // the update date comes from the clock
  EXPECT_EQ(after.substr(8, 4), test::le16(98) + test::le16(20));
}

}  // namespace
}  // namespace jq
