// The Linux job while another Linux program uses the same table: a record
// it appends during the pass is taken on; a table it renames a new one
// over, or removes, during the pass ends the run with a write error
// instead of the count (only POSIX lets a program do either to an open
// file). The other program is this test process with its own open of
// jq.dbf and the locks of the sharing protocol
// (support/table_lock_holder.hpp). What the job does beside every kind of
// other program, locked records and exclusive opens among them, is
// office_job_test.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/file_access_watch.hpp"
#include "support/held_records.hpp"
#include "support/job_launcher.hpp"
#include "support/job_screens.hpp"
#include "support/job_tables.hpp"
#include "support/job_terminal.hpp"

namespace jq {
namespace {

using test::DbfBuilder;
using test::HeldRecords;
using test::job_record;
using test::JobInTerminal;
using test::JobKind;

TEST(JobSharingTest, ARecordAppendedByAnotherProgramDuringThePassIsTakenOn) {
  // The other program holds the records after the second, so the job
  // spends about a second on each; meanwhile it appends one more. The held
  // records give the test time to append however slowly a busy machine
  // lets it see the second record written.
  constexpr std::uint32_t kHeld = 5;
  HeldRecords held(2 + kHeld, 3, 2 + kHeld);
  ASSERT_TRUE(held.held());
  const DbfBuilder& table = held.table();
  const std::string& before = held.before();
  const test::TempDir& folder = held.folder();

  JobInTerminal job(folder.path());
  ASSERT_TRUE(test::eventually([&] { return held.kopie(2) == "  2"; }, test::kPatienceMs));
  const std::string appended = job_record(' ', "dopisany", "  1");
  ASSERT_TRUE(held.other().append_record(appended, table.header_length()));
  const std::string with_appended = folder.read("jq.dbf");
  ASSERT_TRUE(job.running()) << "the job ended before the record was appended";

  constexpr std::uint32_t kAppended = 3 + kHeld;
  EXPECT_TRUE(test::a_key_closes_the_window(JobKind::linux_in_terminal, job, kAppended));
  // Records 1, 2 and the appended one changed; the held ones untouched;
  // the header as the other program left it (the job appended nothing,
  // so it writes none).
  std::string expected = with_appended;
  for (std::uint32_t n : {1u, 2u, kAppended}) expected = test::with_kopie(expected, table, n, "  2");
  EXPECT_EQ(folder.read("jq.dbf"), expected);
  EXPECT_EQ(expected.substr(0, 4), before.substr(0, 4));
  EXPECT_EQ(static_cast<unsigned char>(expected[4]), kAppended);
}

struct Replacing {
  const char* name;
  bool remove;  // else a new table is renamed over the name
};

void PrintTo(const Replacing& c, std::ostream* out) { *out << c.name; }

class JobTableReplacedTest : public ::testing::TestWithParam<Replacing> {};

TEST_P(JobTableReplacedTest, TheRunEndsWithAWriteErrorInsteadOfTheCount) {
  // The other program holds records 2 and 3, so the job spends two seconds
  // on them after writing record 1; as soon as that write is seen, the name
  // jq.dbf is made to lead elsewhere. The job's changes went into a file
  // nobody will open again: the close says so, with Quit the only choice,
  // and the run ends with exit code 1.
  HeldRecords held(3, 2, 3);
  ASSERT_TRUE(held.held());
  const test::TempDir& folder = held.folder();
  test::FileAccessWatch watch(folder.file("jq.dbf"));
  ASSERT_TRUE(watch.is_open());
  JobInTerminal job(folder.path());
  ASSERT_TRUE(watch.next(test::FileAccessWatch::kWrite, test::kPatienceMs)) << job.terminal().plain();
  DbfBuilder replacement = test::job_table();
  replacement.record(test::job_record(' ', "nowy", "  0"));
  if (GetParam().remove) {
    std::filesystem::remove(folder.path() / "jq.dbf");
  } else {
    folder.write("new.dbf", replacement.bytes());
    std::filesystem::rename(folder.path() / "new.dbf", folder.path() / "jq.dbf");
  }

  const std::string message = "Error DBFNTX/1011  Table replaced or removed: jq.dbf";
  ASSERT_TRUE(job.wait_for_text("Table replaced or removed")) << job.terminal().plain();
  EXPECT_TRUE(test::shows_dialog_soon(JobKind::linux_in_terminal, job, {message}, {"Quit"}));
  EXPECT_TRUE(test::quit_ends_the_run(job, message));
  if (GetParam().remove) {
    EXPECT_EQ(test::folder_names(folder.path()), std::set<std::string>{"error.log"});
  } else {
    EXPECT_EQ(test::folder_names(folder.path()), (std::set<std::string>{"error.log", "jq.dbf"}));
    EXPECT_EQ(folder.read("jq.dbf"), replacement.bytes());
  }
}

INSTANTIATE_TEST_SUITE_P(Replacings, JobTableReplacedTest,
                         ::testing::Values(Replacing{"RenamedOver", false}, Replacing{"Removed", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jq
