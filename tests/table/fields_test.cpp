// Fields by name: FIELDPOS, reading, assigning with the lock, type, width
// and read-only rules, the write-back moments, memo texts, and the job's
// pass over its table.
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "runtime/compare.hpp"
#include "support/error_match.hpp"
#include "support/eventually.hpp"
#include "support/lock_probe.hpp"
#include "support/lock_waiters.hpp"
#include "table/work_area.hpp"
#include "table_fixture.hpp"

namespace jq {
namespace {

using test::DbfBuilder;
using test::EscapedError;
using test::jq_record;
using test::jq_table;

class FieldsTest : public test::TableTest {
 protected:
  void SetUp() override {
    write("jq.dbf", jq_table()
                        .record(jq_record("A", ""))
                        .record(jq_record("B", "-3"))
                        .record(jq_record("C", "1", '*'))
                        .record(jq_record("D", "2"))
                        .record(jq_record("E", "17")));
  }
  std::string record_on_disk(int n) { return read("jq.dbf").substr(jq_table().header_length() + (n - 1) * 14, 14); }
};

TEST_F(FieldsTest, FieldPos) {
  use("jq", "jq", true);
  struct Case {
    Item name;
    std::int64_t position;
  };
  const Case cases[] = {
      {Item("KOPIE"), 2}, {Item("kopie"), 2}, {Item("NAZWA  "), 1}, {Item(" KOPIE"), 0},
      {Item(""), 0},      {Item("NONE"), 0},  {Item(5), 0},         {Item(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(FIELDPOS(c.name).as_int64(), c.position);
  write("long.dbf", DbfBuilder({{"ABCDEFGHIJ", 'C', 1, 0}}));
  use("long", "long", true);
  EXPECT_EQ(FIELDPOS(Item("abcdefghijXYZ")).as_int64(), 1);  // cut to 10
}

TEST_F(FieldsTest, ReadingKopie) {
  use("jq", "jq", true);
  const std::int64_t expected[] = {0, -3, 1, 2, 17};
  for (std::int64_t v : expected) {
    const Item kopie = field_get("KOPIE");
    EXPECT_TRUE(kopie.is_integer());
    EXPECT_EQ(kopie.width(), 3);
    EXPECT_EQ(kopie.as_int64(), v);
    DBSKIP();
  }
  EXPECT_TRUE(EOF().as_logical());
}

TEST_F(FieldsTest, AssigningNumbersAndTheDeletionFlag) {
  use("jq", "jq", true);
  ASSERT_TRUE(RLOCK().as_logical());
  field_put("KOPIE", Item(2));
  EXPECT_TRUE(area().record_changed());
  EXPECT_EQ(record_on_disk(1), jq_record("A", ""));  // nothing written yet
  DBUNLOCK();
  EXPECT_EQ(record_on_disk(1), jq_record("A", "2"));
  DBSKIP(Item(2));  // the deleted record keeps its flag
  ASSERT_TRUE(RLOCK().as_logical());
  field_put("KOPIE", Item(-2));
  DBUNLOCK();
  EXPECT_EQ(record_on_disk(3), jq_record("C", "-2", '*'));
  EXPECT_TRUE(errors_.empty());
}

TEST_F(FieldsTest, TypeAndWidthErrorsOnAssignment) {
  use("jq", "jq", true);
  ASSERT_TRUE(RLOCK().as_logical());
  field_put("KOPIE", Item(1000));
  ASSERT_EQ(errors_.errors().size(), 1u);
  EXPECT_TRUE(test::error_is(errors_.last(), {.gencode = 34,
                                              .subcode = 1021,
                                              .subsystem = "DBFNTX",
                                              .description = "Data width error",
                                              .flags = kCanDefault}));
  EXPECT_EQ(field_get("KOPIE").as_int64(), 0);  // asterisks read as 0
  EXPECT_EQ(std::string(area().record_buffer().substr(11, 3)), "***");
  EXPECT_TRUE(area().record_changed());

  field_put("KOPIE", Item("2"));
  ASSERT_EQ(errors_.errors().size(), 2u);
  EXPECT_TRUE(test::error_is(errors_.last(), {.gencode = 33, .subcode = 1020, .flags = kCanDefault}));
  EXPECT_EQ(std::string(area().record_buffer().substr(11, 3)), "***");  // unchanged
  field_put("NAZWA", Item("Zmieniona nazwa"));
  EXPECT_EQ(field_get("NAZWA").as_string(), "Zmieniona ");
  DBUNLOCK();
  EXPECT_EQ(record_on_disk(1), " Zmieniona ***");
}

TEST_F(FieldsTest, AWidthErrorLeavesAsterisksOnlyAfterDefault) {
  // While the handler decides, the field keeps its bytes: on Quit the
  // shutdown writes the record as it stands then (here: the close after
  // the handler has left), so only Default may put asterisks in the file.
  struct Case {
    const char* answer;
    bool quit;
    std::string kopie_on_disk;
  };
  const Case cases[] = {{"Default", false, "***"}, {"Quit", true, "   "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    SetUp();
    use("jq", "jq", true);
    ASSERT_TRUE(RLOCK().as_logical());
    field_put("NAZWA", Item("Nowa"));
    std::string kopie_while_asked;
    ERRORBLOCK([&](ErrorObject& e) -> Item {
      EXPECT_EQ(e.gencode, 34);
      kopie_while_asked = std::string(area().record_buffer().substr(11, 3));
      if (c.quit) throw EscapedError();
      return Item(false);
    });
    if (c.quit) {
      EXPECT_THROW(field_put("KOPIE", Item(1000)), EscapedError);
    } else {
      field_put("KOPIE", Item(1000));
    }
    EXPECT_EQ(kopie_while_asked, "   ");  // record 1's KOPIE is blank
    DBCLOSEAREA();
    // The other change of the record is written either way.
    EXPECT_EQ(record_on_disk(1), " Nowa      " + c.kopie_on_disk);
  }
}

TEST_F(FieldsTest, SharedChangeNeedsALock) {
  use("jq", "jq", true);
  const std::string before = read("jq.dbf");
  EXPECT_THROW(field_put("KOPIE", Item(2)), EscapedError);  // neither retry nor default
  ASSERT_EQ(errors_.errors().size(), 1u);
  EXPECT_TRUE(
      test::error_is(errors_.last(), {.gencode = 38, .subcode = 1022, .description = "Lock required", .flags = 0}));
  EXPECT_FALSE(area().record_changed());
  DBSKIP();
  DBCLOSEAREA();
  EXPECT_EQ(read("jq.dbf"), before);
}

TEST_F(FieldsTest, ReadOnlyTableRefusesChanges) {
  use("jq", "jq", false, true);
  EXPECT_THROW(field_put("KOPIE", Item(2)), EscapedError);
  EXPECT_TRUE(test::error_is(errors_.last(), {.gencode = 39, .subcode = 1025, .description = "Write not allowed"}));
  EXPECT_THROW(DBAPPEND(), EscapedError);
  EXPECT_EQ(errors_.last().gencode, 39);
  EXPECT_EQ(RECCOUNT().as_int64(), 5);
}

TEST_F(FieldsTest, ExclusiveChangesWaitForAMove) {
  use("jq", "jq", false);
  if (!can_look_at_held("jq.dbf")) GTEST_SKIP() << "the OS lets no other open see a file held exclusively";
  field_put("KOPIE", Item(9));  // no lock needed
  EXPECT_TRUE(errors_.empty());
  DBUNLOCK();  // does nothing at all in exclusive use
  EXPECT_EQ(record_on_disk(1), jq_record("A", ""));
  DBSKIP();
  EXPECT_EQ(record_on_disk(1), jq_record("A", "9"));
  field_put("KOPIE", Item(8));
  DBCLOSEAREA();
  EXPECT_EQ(record_on_disk(2), jq_record("B", "8"));
}

TEST_F(FieldsTest, MoveWritesAChangeMadeUnderALock) {
  use("jq", "jq", true);
  ASSERT_TRUE(RLOCK().as_logical());
  field_put("KOPIE", Item(2));
  DBSKIP(Item(1));  // without DBUNLOCK: written before the move
  EXPECT_EQ(record_on_disk(1), jq_record("A", "2"));
  EXPECT_EQ(area().record_locks().size(), 1u);
}

TEST_F(FieldsTest, UnknownFieldName) {
  use("jq", "jq", true);
  errors_.answer_retry(1);
  EXPECT_THROW(field_get("NOPE"), EscapedError);
  ASSERT_EQ(errors_.errors().size(), 2u);
  const ErrorObject& e = errors_.last();
  EXPECT_TRUE(test::error_is(
      e, {.gencode = 14, .subcode = 1003, .subsystem = "BASE", .operation = "NOPE", .flags = kCanRetry, .tries = 1}));
  EXPECT_THROW(field_put("kopie", Item(2)), EscapedError);  // names are matched exactly
}

// The field found last is compared first; a near twin of its name is still
// a field of its own.
TEST_F(FieldsTest, NamesThatDifferInTheirLastLetterAreDifferentFields) {
  write("twins.dbf", DbfBuilder({{"KOPIE", 'N', 3, 0}, {"KOPIA", 'N', 3, 0}, {"ABCDEFGHIJ", 'N', 3, 0}, {"ABCDEFGHIK", 'N', 3, 0}})
                         .record(" 11 22 33 44"));
  use("twins", "twins", true);
  const std::pair<const char*, std::int64_t> reads[] = {
      {"KOPIE", 11}, {"KOPIA", 22}, {"KOPIE", 11}, {"ABCDEFGHIK", 44}, {"ABCDEFGHIJ", 33}, {"ABCDEFGHIK", 44},
  };
  for (const auto& [name, value] : reads) EXPECT_EQ(field_get(name).as_int64(), value) << name;
}

TEST_F(FieldsTest, TheJobsPass) {
  use("jq", "jq", true);
  ASSERT_GT(FIELDPOS(Item("KOPIE")).as_int64(), 0);
  int counted = 0;
  while (!EOF().as_logical()) {
    if (!item_greater(field_get("KOPIE"), Item(1))) {
      if (RLOCK().as_logical()) {
        field_put("KOPIE", Item(2));
        DBUNLOCK();
      }
      ++counted;
    }
    DBSKIP(Item(1));
  }
  DBCLOSEAREA();
  EXPECT_EQ(counted, 3);
  EXPECT_TRUE(errors_.empty());
  const std::string expected = jq_table()
                                   .record(jq_record("A", "2"))
                                   .record(jq_record("B", "2"))
                                   .record(jq_record("C", "2", '*'))
                                   .record(jq_record("D", "2"))
                                   .record(jq_record("E", "17"))
                                   .bytes();
  EXPECT_EQ(read("jq.dbf"), expected);  // header untouched, no byte but KOPIE changed
}

class MemoTest : public test::TableTest {
 protected:
  void SetUp() override {
    write("m.dbf", DbfBuilder({{"NOTE", 'M', 10, 0}, {"BIN", 'M', 4, 0}})
                       .version(0x83)
                       .record(" " + std::string(10, ' ') + std::string(4, '\0')));
    dir_.write("m.dbt", test::le32(1) + std::string(508, '\0'));
    use("m", "memo", false);
  }
  std::uint32_t next_free() {
    const std::string dbt = read("m.dbt");
    return static_cast<std::uint8_t>(dbt[0]) | (static_cast<std::uint8_t>(dbt[1]) << 8);
  }
  // The memo file while the table holds it exclusively, where the OS lets
  // the test look (POSIX); nothing on Windows, which lets no other open in.
  // The memo rules themselves are checked on every OS: through the fields
  // while open, and on disk once the table is closed.
  std::optional<std::string> held_dbt() const {
    if (!can_look_at_held("m.dbt")) return std::nullopt;
    return read("m.dbt");
  }
  std::optional<std::uint32_t> held_next_free() {
    if (!can_look_at_held("m.dbt")) return std::nullopt;
    return next_free();
  }
};

TEST_F(MemoTest, WriteReadMoveAndEmpty) {
  EXPECT_EQ(field_get("NOTE").as_string(), "");
  field_put("NOTE", Item("hello"));
  EXPECT_EQ(std::string(area().record_buffer().substr(1, 10)), "         1");
  if (auto n = held_next_free()) {
    EXPECT_EQ(*n, 2u);
  }
  EXPECT_EQ(field_get("NOTE").as_string(), "hello");
  if (auto dbt = held_dbt()) {
    ASSERT_EQ(dbt->size(), 1024u);
    EXPECT_EQ(dbt->substr(512, 6), "hello\x1A");
    EXPECT_EQ(dbt->substr(1023), "\x1A");
  }

  field_put("NOTE", Item("bye"));  // short: in place
  EXPECT_EQ(std::string(area().record_buffer().substr(1, 10)), "         1");
  EXPECT_EQ(field_get("NOTE").as_string(), "bye");
  if (auto n = held_next_free()) {
    EXPECT_EQ(*n, 2u);
  }

  const std::string long_text(600, 'L');
  field_put("NOTE", Item(long_text));  // two blocks, at the next free one
  EXPECT_EQ(std::string(area().record_buffer().substr(1, 10)), "         2");
  if (auto n = held_next_free()) {
    EXPECT_EQ(*n, 4u);
  }
  EXPECT_EQ(field_get("NOTE").as_string(), long_text);

  const std::string whole(512, 'W');
  field_put("BIN", Item(whole));  // a whole block: one more block of 0x1A
  EXPECT_EQ(std::string(area().record_buffer().substr(11, 4)), test::le32(4));
  if (auto n = held_next_free()) {
    EXPECT_EQ(*n, 6u);
  }
  if (auto dbt = held_dbt()) {
    EXPECT_EQ(dbt->substr(5 * 512, 512), std::string(512, '\x1A'));
  }
  EXPECT_EQ(field_get("BIN").as_string(), whole);

  field_put("NOTE", Item(""));
  EXPECT_EQ(std::string(area().record_buffer().substr(1, 10)), std::string(10, ' '));
  EXPECT_EQ(field_get("NOTE").as_string(), "");
  field_put("NOTE", Item(5));
  EXPECT_EQ(errors_.last().gencode, 33);
  DBCLOSEAREA();
  EXPECT_EQ(read("m.dbf")[0], '\x83');
  // Every block as the steps above left it, each text followed by 0x1A
  // to the end of its last block.
  const std::string dbt = read("m.dbt");
  ASSERT_EQ(dbt.size(), 6u * 512u);
  EXPECT_EQ(next_free(), 6u);
  EXPECT_EQ(dbt.substr(512, 512), "bye" + std::string(509, '\x1A'));
  EXPECT_EQ(dbt.substr(2 * 512, 1024), long_text + std::string(424, '\x1A'));
  EXPECT_EQ(dbt.substr(4 * 512, 512), whole);
  EXPECT_EQ(dbt.substr(5 * 512, 512), std::string(512, '\x1A'));
}

TEST_F(MemoTest, NextFreeZeroNeverOverwritesBlockZero) {
  // Made before the open, so every OS can check it: the table of the
  // fixture is closed and opened again on the damaged memo file.
  DBCLOSEAREA();
  dir_.write("m.dbt", std::string(512, '\0'));  // next free 0: damaged
  use("m", "memo", false);
  field_put("NOTE", Item("x"));
  EXPECT_EQ(std::string(area().record_buffer().substr(1, 10)), "         1");
  if (auto n = held_next_free()) {
    EXPECT_EQ(*n, 2u);
  }
  EXPECT_EQ(field_get("NOTE").as_string(), "x");
  DBCLOSEAREA();
  EXPECT_EQ(next_free(), 2u);
  EXPECT_EQ(read("m.dbt").substr(4, 508), std::string(508, '\0'));  // block 0 kept, but for its number
  EXPECT_EQ(read("m.dbt").substr(512), "x" + std::string(511, '\x1A'));
}

// In shared use a memo text is read under a shared lock and written under
// an exclusive lock of byte 0 of the memo file, each waiting until granted.
TEST_F(MemoTest, SharedMemoAccessWaitsForByteZero) {
  DBCLOSEAREA();
  use("m", "memo", true);
  ASSERT_TRUE(RLOCK().as_logical());
  field_put("NOTE", Item("first"));
  for (const bool writing : {false, true}) {
    SCOPED_TRACE(writing ? "write" : "read");
    test::LockProbe other(dir_.file("m.dbt"));
    ASSERT_TRUE(other.take(0));
    // The other program lets go once the memo's request is seen waiting;
    // the read or the write must be done after that.
    std::atomic<bool> released{false};
    std::atomic<bool> returned{false};
    std::thread release([&] {
      test::eventually([&] { return returned || test::lock_request_waiting(dir_.file("m.dbt")); });
      released = true;
      other.release(0);
    });
    if (writing) {
      field_put("NOTE", Item("second"));
    } else {
      EXPECT_EQ(field_get("NOTE").as_string(), "first");
    }
    returned = true;
    EXPECT_TRUE(released) << "done while the other program held byte 0";
    release.join();
  }
  EXPECT_EQ(field_get("NOTE").as_string(), "second");
  EXPECT_TRUE(errors_.empty());
}

}  // namespace
}  // namespace jq
