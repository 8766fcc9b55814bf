// Other programs as real processes: appends from several processes at once
// through the append byte, an append by another process seen from the
// last record, share modes and locks held by another process, and a
// record beyond 4 GB in a sparse file.
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>

#include "runtime/raise.hpp"
#include "support/lock_probe.hpp"
#include "support/subprocess.hpp"
#include "table/work_area.hpp"
#include "table_fixture.hpp"

namespace jq {
namespace {

using test::DbfBuilder;
using test::jq_record;
using test::jq_table;

// A forked child with a table layer of its own and a handler that answers
// default where allowed and otherwise ends the child with code 90; it runs
// `body` and ends with its result.
std::function<int()> with_own_tables(const std::function<int()>& body) {
  return [body] {
    reset_table_state();
    start_table_drivers();
    install_error_handler([](ErrorObject& e) -> Item {
      if (e.can_default) return Item(false);
      ::_exit(90);
    });
    return body();
  };
}

test::ChildProcess spawn(const std::function<int()>& body) { return test::fork_child(with_own_tables(body)); }

// The child's exit code (ChildProcess::outcome); -1 when it hung past the
// patience and was killed.
int wait_for(test::ChildProcess& child) {
  if (!child.wait()) {
    child.kill();
    return -1;
  }
  return child.outcome();
}

class ProcessesTest : public test::TableTest {
 protected:
  // PROCESS C(2), SEQ N(4), CHECK C(8): a record carries its maker, its
  // number in the maker's sequence, and a text derived from both, so a
  // torn record shows.
  static DbfBuilder table() { return DbfBuilder({{"PROCESS", 'C', 2, 0}, {"SEQ", 'N', 4, 0}, {"CHECK", 'C', 8, 0}}); }
  static std::string check_text(int process, int seq) {
    std::string s = "P" + std::to_string(process) + "S" + std::to_string(seq);
    s.resize(8, '.');
    return s;
  }
};

TEST_F(ProcessesTest, FourProcessesAppendingAtOnce) {
  constexpr int kProcesses = 4;
  constexpr int kAppends = 500;
  write("shared.dbf", table().record(" 00   0" + check_text(0, 0)));
  std::vector<test::ChildProcess> children;
  for (int p = 1; p <= kProcesses; ++p) {
    children.push_back(spawn([p] {
      DBUSEAREA(Item(false), Item(), Item("shared"), Item("shared"), Item(true), Item(false));
      if (NETERR().as_logical()) return 2;
      for (int i = 1; i <= kAppends; ++i) {
        do {
          DBAPPEND();
        } while (NETERR().as_logical());
        field_put("PROCESS", Item("0" + std::to_string(p)));
        field_put("SEQ", Item(i));
        field_put("CHECK", Item(check_text(p, i)));
        DBUNLOCK();
      }
      DBCLOSEAREA();
      return 0;
    }));
  }
  for (test::ChildProcess& child : children) EXPECT_EQ(wait_for(child), 0);

  const std::string bytes = read("shared.dbf");
  const std::size_t h = table().header_length();
  const std::size_t l = table().record_length();
  ASSERT_EQ((bytes.size() - h) % l, 0u) << "a partial record at the end";
  const std::size_t records = (bytes.size() - h) / l;
  EXPECT_EQ(records, 1u + kProcesses * kAppends);
  const std::uint32_t header_count = static_cast<std::uint8_t>(bytes[4]) | (static_cast<std::uint8_t>(bytes[5]) << 8);
  EXPECT_EQ(header_count, records);
  std::set<std::pair<int, int>> seen;
  for (std::size_t r = 1; r < records; ++r) {
    const std::string rec = bytes.substr(h + r * l, l);
    ASSERT_EQ(rec[0], ' ') << r;
    const int p = std::stoi(rec.substr(1, 2));
    const int seq = std::stoi(rec.substr(3, 4));
    EXPECT_EQ(rec.substr(7, 8), check_text(p, seq)) << "torn record " << r;
    EXPECT_TRUE(seen.emplace(p, seq).second) << "record made twice: " << p << "/" << seq;
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kProcesses * kAppends));
  // Each process's records appear in its own order.
  std::map<int, int> last;
  for (std::size_t r = 1; r < records; ++r) {
    const std::string rec = bytes.substr(h + r * l, l);
    const int p = std::stoi(rec.substr(1, 2));
    const int seq = std::stoi(rec.substr(3, 4));
    EXPECT_GT(seq, last[p]);
    last[p] = seq;
  }
}

TEST_F(ProcessesTest, AppendByAnotherProcessIsReachedFromTheLastRecord) {
  write("jq.dbf", jq_table().record(jq_record("A", "1")).record(jq_record("B", "1")));
  use("jq", "jq", true);
  DBSKIP(Item(1));
  ASSERT_EQ(field_get("NAZWA").as_string(), "B         ");
  test::ChildProcess child = spawn([] {
    DBUSEAREA(Item(false), Item(), Item("jq"), Item("jq"), Item(true), Item(false));
    DBAPPEND();
    if (NETERR().as_logical()) return 2;
    field_put("NAZWA", Item("od innego"));
    DBUNLOCK();
    DBCLOSEAREA();
    return 0;
  });
  ASSERT_EQ(wait_for(child), 0);
  DBSKIP(Item(1));
  EXPECT_FALSE(EOF().as_logical());
  EXPECT_EQ(RECNO().as_int64(), 3);
  EXPECT_EQ(field_get("NAZWA").as_string(), "od innego ");
}

// A child that opens the table (and maybe locks a record) and holds it
// until told to finish.
class Holder {
 public:
  Holder(bool shared, bool lock_record)
      : child_([=] {
          return with_own_tables([=] {
                   DBUSEAREA(Item(false), Item(), Item("jq"), Item("jq"), Item(shared), Item(false));
                   if (NETERR().as_logical()) return 0;
                   return !lock_record || RLOCK().as_logical() ? 1 : 0;
                 })() == 1;
        }) {}
  bool ok() const { return child_.worked(); }
  int finish() { return child_.release(); }

 private:
  test::HoldingChild child_;
};

TEST_F(ProcessesTest, ShareModesAndLocksOfAnotherProcess) {
  write("jq.dbf", jq_table().record(jq_record("A", "1")).record(jq_record("B", "1")));
  {
    Holder exclusive(false, false);
    ASSERT_TRUE(exclusive.ok());
    use("jq", "jq", true);
    EXPECT_TRUE(NETERR().as_logical());
    ASSERT_FALSE(errors_.empty());
    EXPECT_EQ(errors_.last().oscode, 32);
    EXPECT_EQ(exclusive.finish(), 0);
  }
  {
    Holder shared(true, true);
    ASSERT_TRUE(shared.ok());
    errors_.clear();
    use("jq", "jq", false);
    EXPECT_TRUE(NETERR().as_logical());
    EXPECT_EQ(errors_.last().oscode, 32);
    use("jq", "jq", true);
    ASSERT_FALSE(NETERR().as_logical());
    EXPECT_FALSE(RLOCK().as_logical());  // record 1 is the other's
    EXPECT_FALSE(FLOCK().as_logical());
    DBSKIP(Item(1));
    EXPECT_TRUE(RLOCK().as_logical());
    EXPECT_EQ(shared.finish(), 0);
    DBSKIP(Item(-1));
    EXPECT_TRUE(FLOCK().as_logical());  // the other process is gone, its locks with it
  }
}

TEST_F(ProcessesTest, RecordBeyondFourGigabytesInASparseFile) {
  // Record length 1001, five million records: the file is about 5 GB,
  // almost all of it a hole.
  DbfBuilder t({{"TEXT", 'C', 232, 3}});  // 232 + 3 * 256 = 1000
  ASSERT_EQ(t.record_length(), 1001u);
  dir_.write("big.dbf", t.eof_byte(false).bytes());
  constexpr std::uint64_t kRecords = 5000000;
  const std::uint64_t size = t.header_length() + kRecords * 1001;
  std::filesystem::resize_file(dir_.path() / "big.dbf", size);
  use("big", "big", true);
  ASSERT_TRUE(errors_.empty());
  EXPECT_EQ(RECCOUNT().as_int64(), static_cast<std::int64_t>(kRecords));
  const std::uint32_t target = 4700000;  // starts past 4,704,700,000 bytes
  const std::uint64_t offset = t.header_length() + (target - 1ull) * 1001;
  ASSERT_GT(offset, 0x100000000ull);
  DBSKIP(Item(static_cast<std::int64_t>(target - 1)));
  EXPECT_EQ(RECNO().as_int64(), target);
  ASSERT_TRUE(RLOCK().as_logical());
  field_put("TEXT", Item("daleko"));
  DBUNLOCK();
  platform::File f;
  ASSERT_TRUE(f.open(dir_.file("big.dbf"), platform::Access::read_only, platform::Share::shared).ok());
  char bytes[8] = {};
  std::size_t done = 0;
  ASSERT_TRUE(f.read_at(offset, bytes, 8, done).ok());
  EXPECT_EQ(std::string(bytes, 8), " daleko ");
  DBSKIP(Item(1));
  EXPECT_EQ(field_get("TEXT").as_string().substr(0, 1), std::string(1, '\0'));  // the hole
  DBCLOSEAREA();
}

}  // namespace
}  // namespace jq
