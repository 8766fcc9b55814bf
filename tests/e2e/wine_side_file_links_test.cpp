// jqjob.exe under wine with a trace.log that is a second name of a file: a
// hard link made in the table's folder to jq.dbf itself, or to a file of
// another folder. The Windows build counts the names through
// GetFileInformationByHandle and leaves such a file as it is; emptying it
// at start-up would empty the table or that other file. Run without a
// terminal, as a scheduler starts it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/job_screens.hpp"
#include "support/job_tables.hpp"
#include "support/temp_dir.hpp"
#include "support/wine_runner.hpp"

namespace jq {
namespace {

using test::DbfBuilder;
using test::job_record;

constexpr const char* kKept = "a file of another folder\n";

struct WineLinkCase {
  const char* name;
  bool to_table;  // else to a file of another folder
};

class WineSideFileLinkTest : public ::testing::TestWithParam<WineLinkCase> {};

TEST_P(WineSideFileLinkTest, TraceLogWithASecondNameIsNotEmptied) {
  test::WineRunner wine;
  JQ_REQUIRE_WINE_PROGRAM(wine, "jqjob.exe");
  test::TempDir folder;
  test::TempDir elsewhere;
  DbfBuilder table = test::job_table();
  table.record(job_record(' ', "a", "  0")).record(job_record(' ', "b", "  7"));
  folder.write("jq.dbf", table.bytes());
  elsewhere.write("kept.txt", kKept);
  const std::filesystem::path target = GetParam().to_table ? folder.path() / "jq.dbf" : elsewhere.path() / "kept.txt";
  std::filesystem::create_hard_link(target, folder.path() / "trace.log");

  const test::RunResult run = wine.run({"jqjob.exe"}, folder.path());

  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(folder.read("jq.dbf"), test::with_kopie(table.bytes(), table, 1, "  2"));
  EXPECT_EQ(elsewhere.read("kept.txt"), kKept);
  EXPECT_EQ(std::filesystem::hard_link_count(folder.path() / "trace.log"), 2u);
}

INSTANTIATE_TEST_SUITE_P(Links, WineSideFileLinkTest,
                         ::testing::Values(WineLinkCase{"ToTheTable", true}, WineLinkCase{"ToAFileElsewhere", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jq
