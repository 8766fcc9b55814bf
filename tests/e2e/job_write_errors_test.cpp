// The job when a record cannot be written: a file-size limit stops the
// write part of the way through the record, or before its first byte, as
// a full disk or a failing share would. The record is left as it was (the
// limit must not tear it, nor kill the process), the "Write error" dialog
// is shown once with Quit its only choice, and Quit ends the run with exit
// code 1 and the terminal given back: the shutdown's close, which tries the
// record once more, does not ask again. And when 2 does not fit KOPIE:
// only Default leaves asterisks in the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/file_size_limit.hpp"
#include "support/job_screens.hpp"
#include "support/job_terminal.hpp"
#include "support/temp_dir.hpp"

namespace jq {
namespace {

using test::JobInTerminal;

struct LimitCase {
  const char* name;
  std::size_t extra_header_bytes;  // where the records lie against the limit
  std::uint64_t bytes_before_limit;
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

// Inside KOPIE: flag, NAZWA and two of KOPIE's three bytes before it.
const LimitCase kCases[] = {{"InsideKopie", 18, 13}, {"AtTheRecordsStart", 9, 0}};

class JobWriteErrorTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(JobWriteErrorTest, OneDialogQuitEndsTheRunAndTheRecordStaysWhole) {
  const test::LimitedTable table(GetParam().extra_header_bytes);
  ASSERT_EQ(table.bytes_before_limit(), GetParam().bytes_before_limit);
  test::TempDir folder;
  folder.write("jq.dbf", table.bytes());

  JobInTerminal job(folder.path(), test::under_file_size_limit(test::shell_quote(test::job_program())));
  ASSERT_TRUE(job.wait_for_text("Write error")) << job.terminal().plain();
  const std::string message = "Error DBFNTX/1011  Write error: jq.dbf";
  EXPECT_TRUE(test::shows_dialog(job.screen(), {message, "(DOS Error 112)"}, {"Quit"}));
  job.terminal().send_keys({"q"});
  const auto end = job.wait_for_end();
  ASSERT_TRUE(end.has_value()) << "still waiting after the one answer:\n" << job.terminal().plain();
  EXPECT_EQ(end->exit_code, 1);
  EXPECT_TRUE(job.terminal_given_back());
  EXPECT_EQ(job.error_output(), "");
  EXPECT_EQ(job.screen().text(1).substr(0, message.size() + 16), message + " (DOS Error 112)");
  EXPECT_EQ(folder.read("jq.dbf"), table.after_the_run());
  // The report does not fit under the same limit either, and no part of it
  // is left behind: its first 512 bytes would hold none of the error.
  EXPECT_FALSE(folder.exists("error.log"));
}

INSTANTIATE_TEST_SUITE_P(Limits, JobWriteErrorTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JobWidthErrorTest, QuitLeavesKopieAsItWasAndOnlyDefaultWritesAsterisks) {
  // KOPIE N(3,2): 2 would be "2.00", four places in three.
  test::DbfBuilder table({{"NAZWA", 'C', 10, 0}, {"KOPIE", 'N', 3, 2}});
  table.record(" pierwszy   -1").record(" drugi     2.5");
  struct Case {
    const char* key;
    int exit_code;
    const char* kopie;
  };
  for (const Case& c : {Case{"q", 1, " -1"}, Case{"d", 0, "***"}}) {
    SCOPED_TRACE(c.key);
    test::TempDir folder;
    folder.write("jq.dbf", table.bytes());
    JobInTerminal job(folder.path());
    ASSERT_TRUE(job.wait_for_text("Data width error")) << job.terminal().plain();
    EXPECT_TRUE(test::shows_dialog(job.screen(), {"Error DBFNTX/1021  Data width error: KOPIE"}, {"Quit", "Default"}));
    job.terminal().send_keys({c.key});
    if (c.exit_code == 0) {
      ASSERT_TRUE(job.wait_for_text("pozycji")) << job.terminal().plain();
      EXPECT_TRUE(test::shows_result_window(job.screen(), 1));
      job.terminal().send_keys({"x"});
    }
    const auto end = job.wait_for_end();
    ASSERT_TRUE(end.has_value()) << job.terminal().plain();
    EXPECT_EQ(end->exit_code, c.exit_code);
    EXPECT_TRUE(job.terminal_given_back());
    EXPECT_EQ(folder.read("jq.dbf"), test::with_kopie(table.bytes(), table, 1, c.kopie));
  }
}

}  // namespace
}  // namespace jq
