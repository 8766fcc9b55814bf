// The whole job in a real terminal on tables built from bytes: the result
// window as the user sees it (place, frame, colours, the count), a key
// closing it, the blank screen it leaves, and the table's bytes afterwards:
// KOPIE 2 where it held 1 or less, every other byte as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/job_screens.hpp"
#include "support/job_tables.hpp"
#include "support/job_terminal.hpp"
#include "support/table_lock_holder.hpp"
#include "support/temp_dir.hpp"

namespace jq {
namespace {

using test::DbfBuilder;
using test::FieldSpec;
using test::job_record;
using test::JobInTerminal;

// A table before and after the job: whole records (deletion flag and
// fields), and how many records the job must count.
struct TableCase {
  std::string name;
  std::vector<FieldSpec> fields;
  std::vector<std::string> before;
  std::vector<std::string> after;
  long count;

  std::string bytes(const std::vector<std::string>& records) const {
    DbfBuilder table(fields);
    for (const auto& r : records) table.record(r);
    return table.bytes();
  }
};

void PrintTo(const TableCase& c, std::ostream* out) { *out << c.name; }

const std::vector<FieldSpec> kJobFields = {{"NAZWA", 'C', 10, 0}, {"KOPIE", 'N', 3, 0}, {"DATA", 'D', 8, 0}};

std::vector<TableCase> table_cases() {
  return {
      {"JobTable",
       kJobFields,
       {job_record(' ', "Faktura 1", "  0"), job_record(' ', "Faktura 2", "  1"), job_record(' ', "Zamowienie", "  2"),
        job_record(' ', "Oferta", "  5"), job_record(' ', "Pusta", "   "), job_record('*', "Usuniety", "  1"),
        job_record(' ', "Korekta", " -3"), job_record(' ', "Duzo", "999")},
       {job_record(' ', "Faktura 1", "  2"), job_record(' ', "Faktura 2", "  2"), job_record(' ', "Zamowienie", "  2"),
        job_record(' ', "Oferta", "  5"), job_record(' ', "Pusta", "  2"), job_record('*', "Usuniety", "  2"),
        job_record(' ', "Korekta", "  2"), job_record(' ', "Duzo", "999")},
       5},
      // N(5,2): 1.50 and 1.01 are greater than 1; 1.00 is not.
      {"KopieWithDecimals",
       {{"NAZWA", 'C', 4, 0}, {"KOPIE", 'N', 5, 2}},
       {" A    1.50", " B    1.00", " C    0.99", " D    1.01", " E   -0.50", " F        ", " G   10.00"},
       {" A    1.50", " B    2.00", " C    2.00", " D    1.01", " E    2.00", " F    2.00", " G   10.00"},
       4},
      // Blank reads as 0, a negative value is 1 or less: both set and
      // counted, in deleted records as in others; the flag stays.
      {"BlankNegativeAndDeleted",
       kJobFields,
       {job_record('*', "a", "   "), job_record('*', "b", "-12"), job_record('*', "c", "  3"),
        job_record(' ', "d", " -1"), job_record(' ', "e", "   ")},
       {job_record('*', "a", "  2"), job_record('*', "b", "  2"), job_record('*', "c", "  3"),
        job_record(' ', "d", "  2"), job_record(' ', "e", "  2")},
       4},
      // KOPIE last and one digit wide.
      {"OneDigitKopieLast",
       {{"NAZWA", 'C', 3, 0}, {"DATA", 'D', 8, 0}, {"KOPIE", 'N', 1, 0}},
       {" abc202601011", " def202601020", " ghi202601033", " jkl20260104 "},
       {" abc202601012", " def202601022", " ghi202601033", " jkl202601042"},
       3},
      {"NoKopieField",
       {{"NAZWA", 'C', 10, 0}, {"ILOSC", 'N', 3, 0}},
       {" bez kopii   0", " bez kopii   1"},
       {" bez kopii   0", " bez kopii   1"},
       0},
      {"EmptyTable", kJobFields, {}, {}, 0},
  };
}

class JobTableTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(JobTableTest, TheResultWindowShowsTheCountAndTheTableHoldsKopie2) {
  const TableCase& c = GetParam();
  test::TempDir folder;
  const std::string before = c.bytes(c.before);
  folder.write("jq.dbf", before);

  JobInTerminal job(folder.path());
  ASSERT_TRUE(job.wait_for_text("pozycji")) << job.terminal().plain();
  const std::int64_t seen_ns = test::wall_clock_ns();
  EXPECT_TRUE(test::shows_result_window(job.screen(), c.count));
  EXPECT_TRUE(job.running()) << "the window must wait for a key";

  // A key closes the window at once: well before its five seconds, which
  // had begun when the window was seen. The margin is the key's way on a
  // busy machine.
  job.terminal().send_keys({"x"});
  auto end = job.wait_for_end();
  ASSERT_TRUE(end.has_value()) << "the run did not end";
  EXPECT_LT((end->end_ns - seen_ns) / 1000000, 4500) << "a key did not close the window";
  EXPECT_EQ(end->exit_code, 0);
  EXPECT_EQ(job.error_output(), "");

  // The window is gone and the screen is as MAIN cleared it, cursor home.
  test::TerminalScreen s = job.screen();
  EXPECT_TRUE(test::is_blank(s));
  EXPECT_EQ(s.cursor_row, 0);
  EXPECT_EQ(s.cursor_column, 0);
  EXPECT_TRUE(s.cursor_visible);
  EXPECT_TRUE(job.terminal_given_back());

  // Changed records hold KOPIE 2; every other byte, the header included,
  // is as it was. Nothing else is left in the folder.
  EXPECT_EQ(folder.read("jq.dbf"), c.bytes(c.after));
  EXPECT_EQ(test::folder_names(folder.path()), std::set<std::string>{"jq.dbf"});
}

INSTANTIATE_TEST_SUITE_P(Tables, JobTableTest, ::testing::ValuesIn(table_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(JobResultWindowTest, WithoutAKeyTheWindowClosesByItselfAfterFiveSeconds) {
  test::TempDir folder;
  DbfBuilder table = test::job_table();
  table.record(job_record(' ', "jeden", "  1"));
  folder.write("jq.dbf", table.bytes());

  JobInTerminal job(folder.path());
  ASSERT_TRUE(job.wait_for_text("pozycji"));
  const std::int64_t seen_ns = test::wall_clock_ns();
  EXPECT_TRUE(test::shows_result_window(job.screen(), 1));
  auto end = job.wait_for_end();
  ASSERT_TRUE(end.has_value()) << "the window never closed";
  EXPECT_EQ(end->exit_code, 0);
  // It waits about five seconds, and ends. The whole run holds the five
  // seconds; from the moment the window was seen (after it appeared) the
  // end comes within them, with room for a busy machine.
  EXPECT_GE(end->duration_ms, 4500);
  EXPECT_LE((end->end_ns - seen_ns) / 1000000, 10000);
  EXPECT_TRUE(test::is_blank(job.screen()));
  EXPECT_EQ(test::kopie_of(folder.read("jq.dbf"), table, 1), "  2");
}

TEST(JobResultWindowTest, AKeyTypedDuringThePassClosesTheWindowAtOnce) {
  // Records 2 to kHeld + 1 are held by another program for the whole run,
  // so the pass stays on them (about a second each) until keys come: each
  // held record's retries take two keys (a key ends a retry pause and is
  // used up). Typed all at once, two keys per held record and three more:
  // the pass goes through the held records at once and the keys left wait
  // in the type-ahead for the window. The last record, free, changes when
  // the pass is over. kHeld is small enough that every key fits into the
  // type-ahead (49 keys).
  constexpr std::uint32_t kHeld = 20;
  constexpr std::uint32_t kRecords = kHeld + 2;
  test::TempDir folder;
  DbfBuilder table = test::job_table();
  for (std::uint32_t n = 1; n <= kRecords; ++n) table.record(job_record(' ', "r" + std::to_string(n), "  0"));
  const std::string before = table.bytes();
  folder.write("jq.dbf", before);
  test::TableLockHolder other(folder.file("jq.dbf"));
  ASSERT_TRUE(other.open_shared());
  for (std::uint32_t n = 2; n <= kHeld + 1; ++n) ASSERT_TRUE(other.lock_record(n));

  JobInTerminal job(folder.path());
  const auto kopie = [&](std::uint32_t n) {
    return test::file_bytes(folder.path() / "jq.dbf", table.record_offset(n) + table.field_offset("KOPIE"), 3);
  };
  // The first record changes as soon as the pass begins.
  ASSERT_TRUE(test::eventually([&] { return kopie(1) == "  2"; }));
  // Without keys the held records keep the pass going for kHeld seconds;
  // with them it runs to its end at once.
  ASSERT_EQ(kopie(kRecords), "  0") << "the pass was over before the keys were typed";
  job.terminal().send_keys(std::vector<std::string>(2 * kHeld + 3, "x"));
  ASSERT_TRUE(test::eventually([&] { return kopie(kRecords) == "  2"; }));
  const std::int64_t pass_ended_ns = test::wall_clock_ns();
  auto end = job.wait_for_end();
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->exit_code, 0);
  EXPECT_EQ(job.error_output(), "");
  // A key waited in the type-ahead while the pass went on to its end,
  // and the window took it at once instead of waiting its five seconds.
  EXPECT_LT((end->end_ns - pass_ended_ns) / 1000000, 4000) << "the window did not take the key typed during the pass";
  EXPECT_TRUE(test::is_blank(job.screen()));
  // The held records were left alone, the free ones changed.
  EXPECT_EQ(folder.read("jq.dbf"), test::with_kopie(test::with_kopie(before, table, 1, "  2"), table, kRecords, "  2"));
}

}  // namespace
}  // namespace jq
