// jqjob.exe under wine without a terminal, as a scheduler starts it: a
// table held for itself by another program is done without, with exit
// code 0 and one line that says so; a report the disk has no room for is
// not left behind as an empty error.log, and the line says it was not
// written. The full tmpfs is mounted where the wine server sees it too
// (in the test's own mount namespace it would not), so that case needs
// root and skips without it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/job_tables.hpp"
#include "support/subprocess.hpp"
#include "support/table_lock_holder.hpp"
#include "support/temp_dir.hpp"
#include "support/wine_runner.hpp"

namespace jq {
namespace {

using test::DbfBuilder;
using test::job_record;

constexpr const char* kJob = "jqjob.exe";

// The folder as the Windows program names it: wine's drive Z: is /.
std::string windows_name(const std::filesystem::path& folder) {
  std::string name = "Z:" + std::filesystem::canonical(folder).string();
  for (char& c : name) {
    if (c == '/') c = '\\';
  }
  return name;
}

std::string two_records() {
  DbfBuilder table = test::job_table();
  table.record(job_record(' ', "a", "  0")).record(job_record(' ', "b", "  1"));
  return table.bytes();
}

TEST(WineJobWithoutTerminalTest, ATableHeldElsewhereIsDoneWithoutAndSaysSo) {
  test::WineRunner wine;
  JQ_REQUIRE_WINE_PROGRAM(wine, kJob);
  test::TempDir folder;
  folder.write("jq.dbf", two_records());
  test::TableLockHolder other(folder.file("jq.dbf"));
  ASSERT_TRUE(other.open_exclusive());

  const test::RunResult run = wine.run({kJob}, folder.path());
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, windows_name(folder.path()) +
                         "\\jq.dbf: in use elsewhere (DOS Error 32); not opened, nothing was changed\r\n");
  EXPECT_EQ(folder.read("jq.dbf"), two_records());
  EXPECT_EQ(test::folder_names(folder.path()), std::set<std::string>{"jq.dbf"});
}

// No room at all: a file-size limit of 0, which the shell makes wine
// ignore the signal of (so the write fails instead). Which system code
// wine gives the failed writes is wine's business.
TEST(WineJobWithoutTerminalTest, AFileSizeLimitOfZeroLeavesNoEmptyReport) {
  test::WineRunner wine;
  JQ_REQUIRE_WINE_PROGRAM(wine, kJob);
  test::TempDir folder;
  folder.write("jq.dbf", two_records());
  // The limit binds the job alone; its standard error reaches the test's
  // capture file through cat, which writes without it.
  std::vector<std::string> argv = {
      "/bin/bash", "-c", "trap '' XFSZ; (ulimit -f 0 && exec \"$@\") 2>&1 | cat >&2; exit ${PIPESTATUS[0]}", "sh"};
  for (const std::string& word : wine.command({kJob})) argv.push_back(word);
  const test::RunResult job =
      test::run_program(argv, test::RunOptions{.folder = folder.path().string(), .deadline_ms = 120000});
  EXPECT_FALSE(job.timed_out);
  EXPECT_EQ(job.exit_code, 1);
  const std::string start = "Error DBFNTX/1011  Write error: jq.dbf (DOS Error ";
  const std::string report =
      "; no report written: " + windows_name(folder.path()) + "\\error.log could not be written (DOS Error ";
  EXPECT_EQ(job.err.rfind(start, 0), 0u) << job.err;
  EXPECT_NE(job.err.find(report), std::string::npos) << job.err;
  EXPECT_TRUE(job.err.ends_with(")\r\n")) << job.err;
  EXPECT_EQ(folder.read("jq.dbf"), two_records());
  EXPECT_EQ(test::folder_names(folder.path()), std::set<std::string>{"jq.dbf"});
}

// A 64 KB tmpfs on a folder of the test's, for the object's life.
class FullTmpfs {
 public:
  explicit FullTmpfs(const std::filesystem::path& point) : point_(point) {
    if (::geteuid() != 0) {
      why_not_ = "a tmpfs the wine server sees needs root (mount in the test's own namespace)";
      return;
    }
    const test::RunResult run =
        test::run_program({"/usr/bin/mount", "-t", "tmpfs", "-o", "size=64k", "none", point.string()});
    if (run.exit_code != 0) {
      why_not_ = "this machine refuses the tmpfs: " + run.err;
      return;
    }
    mounted_ = true;
    // Filled up to its last block.
    test::run_program({"/bin/sh", "-c", "head -c 100000 /dev/zero > fill", "sh"},
                      test::RunOptions{.folder = point.string()});
  }
  ~FullTmpfs() {
    if (mounted_ && test::run_program({"/usr/bin/umount", point_.string()}).exit_code != 0) {
      test::run_program({"/usr/bin/umount", "-l", point_.string()});
    }
  }
  FullTmpfs(const FullTmpfs&) = delete;
  FullTmpfs& operator=(const FullTmpfs&) = delete;

  const std::string& unavailable() const { return why_not_; }

 private:
  std::filesystem::path point_;
  bool mounted_ = false;
  std::string why_not_;
};

// The table is missing, so the run ends on the open error; the report
// finds no room on the full disk.
TEST(WineJobWithoutTerminalTest, AFullTmpfsLeavesNoEmptyReport) {
  test::WineRunner wine;
  JQ_REQUIRE_WINE_PROGRAM(wine, kJob);
  test::TempDir folder;
  const FullTmpfs disk(folder.path());
  if (!disk.unavailable().empty()) GTEST_SKIP() << disk.unavailable();

  const test::RunResult run = wine.run({kJob}, folder.path());
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 1);
  // Whether wine refuses the making of the file or its first bytes is
  // wine's business; the disk full is the disk's.
  const std::string start =
      "Error DBFNTX/1001  Open error: jq.dbf (DOS Error 2); no report written: " + windows_name(folder.path()) +
      "\\error.log could not be ";
  EXPECT_EQ(run.err.rfind(start, 0), 0u) << run.err;
  EXPECT_TRUE(run.err.ends_with(" (DOS Error 112)\r\n")) << run.err;
  EXPECT_EQ(test::folder_names(folder.path()), std::set<std::string>{"fill"});
}

}  // namespace
}  // namespace jq
