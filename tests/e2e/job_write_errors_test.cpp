// The Linux job when 2 does not fit KOPIE: the "Data width error" dialog
// offers Quit and Default, and only Default leaves asterisks in the file.
// A write cut short, for the Linux job and the Windows one alike, is
// office_console_errors_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/job_screens.hpp"
#include "support/job_tables.hpp"
#include "support/job_terminal.hpp"
#include "support/temp_dir.hpp"

namespace jq {
namespace {

using test::JobInTerminal;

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
