// What the opens of a run note about the tables the system refused: a
// table held exclusively by another program is noted with the sharing
// violation until an open of it succeeds; a table once opened is never
// noted again, whatever happens to later opens; other failures are no
// refusal.
#include "table/open_refusals.hpp"

#include "platform/file.hpp"
#include "table_fixture.hpp"

namespace jq {
namespace {

using test::jq_record;
using test::jq_table;

class OpenRefusalsTest : public test::TableTest {
 protected:
  void SetUp() override { write("jq.dbf", jq_table().record(jq_record("A", "0"))); }
  // Another program opens the table for itself alone.
  void hold_exclusively() {
    ASSERT_TRUE(other_.open(dir_.file("jq.dbf"), platform::Access::read_write, platform::Share::exclusive).ok());
  }
  static std::vector<std::pair<std::string, int>> never_opened() {
    std::vector<std::pair<std::string, int>> out;
    for (const RefusedTable& t : tables_never_opened()) out.emplace_back(t.file, t.os_code);
    return out;
  }

  platform::File other_;
};

using Refusals = std::vector<std::pair<std::string, int>>;

TEST_F(OpenRefusalsTest, AHeldTableIsNotedUntilItOpens) {
  hold_exclusively();
  use("jq", "jq", true);
  EXPECT_TRUE(NETERR().as_logical());
  ASSERT_EQ(errors_.errors().size(), 1u);
  EXPECT_EQ(errors_.last().oscode, 32);
  EXPECT_EQ(never_opened(), (Refusals{{"jq.dbf", 32}}));
  other_.close();
  use("jq", "jq", true);
  EXPECT_FALSE(NETERR().as_logical());
  EXPECT_EQ(never_opened(), Refusals{});
}

TEST_F(OpenRefusalsTest, ATableOpenedOnceIsNeverNoted) {
  use("jq", "jq", true);
  DBCLOSEAREA();
  hold_exclusively();
  use("jq", "jq", true);
  EXPECT_TRUE(NETERR().as_logical());
  EXPECT_EQ(never_opened(), Refusals{});
}

TEST_F(OpenRefusalsTest, OtherFailuresAreNoRefusal) {
  use("missing", "missing", true);
  ASSERT_EQ(errors_.errors().size(), 1u);
  EXPECT_EQ(errors_.last().oscode, 2);
  EXPECT_EQ(never_opened(), Refusals{});
}

}  // namespace
}  // namespace jq
