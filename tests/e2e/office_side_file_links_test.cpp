// trace.log and error.log may be another name of a file: a hard link that
// a neighbour on the share made to the table itself or to a file of some
// other folder, or the one real name of the table when jq.dbf is a
// symbolic link to it. Emptying such a side file at start-up, or replacing
// it with a report, would empty the table or that other file. The job
// leaves such a name as it is and goes on without it. Run as a scheduler
// runs it, without a terminal, for both builds: the Linux jqjob, and
// jqjob.exe under wine (which counts a file's names through
// GetFileInformationByHandle). The Windows job skips where there is no
// Windows build or no wine.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>

#include "support/job_launcher.hpp"
#include "support/job_screens.hpp"
#include "support/job_tables.hpp"
#include "support/subprocess.hpp"
#include "support/temp_dir.hpp"

namespace jq {
namespace {

using test::DbfBuilder;
using test::job_record;
using test::JobKind;

enum class Planted {
  hard_link_to_table,      // ln jq.dbf <side file>
  hard_link_elsewhere,     // ln <another folder>/kept.txt <side file>
  table_name_links_to_it,  // the table's bytes under the side file's name; jq.dbf -> it
};

struct LinkCase {
  const char* name;
  const char* side_file;  // trace.log or error.log
  Planted planted;
  // A KOPIE too narrow for 2 makes the run end on the quit path, where
  // error.log is written; otherwise the run does its work and ends with 0.
  bool narrow_kopie;
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

constexpr const char* kKept = "a file of another folder\n";

DbfBuilder table_for(const LinkCase& c) {
  if (c.narrow_kopie) {
    DbfBuilder narrow({{"NAZWA", 'C', 10, 0}, {"KOPIE", 'N', 3, 2}});
    narrow.record(" pierwszy   -1").record(" drugi     2.5");
    return narrow;
  }
  DbfBuilder table = test::job_table();
  table.record(job_record(' ', "a", "  0")).record(job_record(' ', "b", "  7")).record(job_record(' ', "c", "  1"));
  return table;
}

class SideFileLinkTest : public ::testing::TestWithParam<std::tuple<LinkCase, JobKind>> {};

TEST_P(SideFileLinkTest, LeavesTheOtherFileIntact) {
  const auto& [c, kind] = GetParam();
  JQ_REQUIRE_JOB(kind);
  test::TempDir folder;
  test::TempDir elsewhere;
  const DbfBuilder table = table_for(c);
  const std::filesystem::path side = folder.path() / c.side_file;
  switch (c.planted) {
    case Planted::hard_link_to_table:
      folder.write("jq.dbf", table.bytes());
      std::filesystem::create_hard_link(folder.path() / "jq.dbf", side);
      break;
    case Planted::hard_link_elsewhere:
      folder.write("jq.dbf", table.bytes());
      elsewhere.write("kept.txt", kKept);
      std::filesystem::create_hard_link(elsewhere.path() / "kept.txt", side);
      break;
    case Planted::table_name_links_to_it:
      folder.write(c.side_file, table.bytes());
      std::filesystem::create_symlink(c.side_file, folder.path() / "jq.dbf");
      break;
  }

  const test::RunResult run = test::run_without_terminal(kind, folder.path());

  EXPECT_FALSE(run.timed_out) << "the job hung and was killed at the deadline";
  EXPECT_EQ(run.signal, 0);
  std::string expected = table.bytes();
  if (c.narrow_kopie) {
    EXPECT_EQ(run.exit_code, 1) << run.err;
  } else {
    EXPECT_EQ(run.exit_code, 0) << run.err;
    for (std::uint32_t n : {1u, 3u}) expected = test::with_kopie(expected, table, n, "  2");
  }
  EXPECT_EQ(folder.read("jq.dbf"), expected) << "the table was emptied or written over";
  switch (c.planted) {
    case Planted::hard_link_to_table:
      EXPECT_EQ(std::filesystem::hard_link_count(side), 2u);
      EXPECT_TRUE(std::filesystem::equivalent(side, folder.path() / "jq.dbf"));
      break;
    case Planted::hard_link_elsewhere:
      EXPECT_EQ(elsewhere.read("kept.txt"), kKept);
      EXPECT_EQ(std::filesystem::hard_link_count(side), 2u);
      break;
    case Planted::table_name_links_to_it: EXPECT_TRUE(std::filesystem::is_symlink(folder.path() / "jq.dbf")); break;
  }
}

const LinkCase kLinkCases[] = {
    {"TraceLogHardLinkToTable", "trace.log", Planted::hard_link_to_table, false},
    {"TraceLogHardLinkElsewhere", "trace.log", Planted::hard_link_elsewhere, false},
    {"TraceLogBehindTableName", "trace.log", Planted::table_name_links_to_it, false},
    {"ErrorLogHardLinkToTable", "error.log", Planted::hard_link_to_table, true},
    {"ErrorLogHardLinkElsewhere", "error.log", Planted::hard_link_elsewhere, true},
    {"ErrorLogBehindTableName", "error.log", Planted::table_name_links_to_it, true},
};

INSTANTIATE_TEST_SUITE_P(Links, SideFileLinkTest,
                         ::testing::Combine(::testing::ValuesIn(kLinkCases),
                                            ::testing::ValuesIn(test::kJobsWithoutTerminal)),
                         test::CaseAndJobName());

}  // namespace
}  // namespace jq
