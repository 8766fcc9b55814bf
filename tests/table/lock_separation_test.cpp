// The look an open takes at the file system under its table: two opens of
// one file must not both get the share byte, or no lock of the protocol
// keeps anybody out. Where every lock request of the file layer is granted,
// as a FUSE daemon that takes the locks of its mount as its own grants
// them, the open raises "Locks not kept apart" with Quit its only way out,
// and the table is not used; on a file system that keeps locks apart the
// look finds nothing.
#include "platform/file.hpp"
#include "support/error_match.hpp"
#include "support/file_calls.hpp"
#include "table/open_refusals.hpp"
#include "table/work_area.hpp"
#include "table_fixture.hpp"

namespace jq {
namespace {

using test::EscapedError;
using test::jq_record;
using test::jq_table;

class LockSeparationTest : public test::TableTest {
 protected:
  void SetUp() override { write("jq.dbf", jq_table().record(jq_record("A", "0"))); }
  // No file of the table is left open: an exclusive open gets in.
  bool nothing_open() const {
    platform::File probe;
    return probe.open(dir_.file("jq.dbf"), platform::Access::read_write, platform::Share::exclusive).ok();
  }
};

TEST_F(LockSeparationTest, WhereLocksAreKeptApartTheTableOpensAsEver) {
  for (bool shared : {true, false}) {
    SCOPED_TRACE(shared ? "shared" : "exclusive");
    use("jq", "jq", shared);
    EXPECT_TRUE(errors_.empty());
    ASSERT_NE(current_area(), nullptr);
    EXPECT_FALSE(NETERR().as_logical());
    // Another program's shared open beside a shared one: its look finds the
    // separation too.
    if (shared) {
      use_new("jq", "jq2", true);
      EXPECT_TRUE(errors_.empty());
      EXPECT_NE(current_area(), nullptr);
      DBCLOSEAREA();
      select_area(1);
    }
    DBCLOSEAREA();
  }
}

TEST_F(LockSeparationTest, WhereEveryLockIsGrantedTheOpenIsALockFailure) {
  const std::string before = read("jq.dbf");
  {
    test::FileCalls forwarding;
    forwarding.grant_every_lock();
    EXPECT_THROW(use("jq", "jq", true), EscapedError);  // no retry, no default
  }
  ASSERT_EQ(errors_.errors().size(), 1u);
  EXPECT_TRUE(test::error_is(errors_.last(), {.gencode = 41,
                                              .subcode = 1023,
                                              .subsystem = "DBFNTX",
                                              .description = "Locks not kept apart",
                                              .filename = "jq.dbf",
                                              .oscode = 0,
                                              .flags = 0u}));
  EXPECT_EQ(current_area(), nullptr);
  EXPECT_EQ(SELECT(Item("JQ")).as_int64(), 0);
  EXPECT_TRUE(nothing_open());
  EXPECT_EQ(read("jq.dbf"), before);
  // Not a table the system refused: the run ends on the error, not quietly.
  EXPECT_TRUE(tables_never_opened().empty());
}

}  // namespace
}  // namespace jq
