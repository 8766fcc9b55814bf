// Another program, ignoring the share byte, rewrites jq.dbf in place in
// another layout between two of the job's writes. The job goes on writing
// records at the old offsets (nothing per record looks at the layout), but
// its close reads the header's lengths again: the run ends with a write
// error, Quit its only choice, exit code 1 and error.log, and never with
// the count.
//
// The moments are made certain by the width error: KOPIE N(3,2) cannot
// hold 2, so the job stops in the "Data width error" dialog with each
// record's lock held. The test rewrites the layout while the dialog of
// record 2 shows (record 1 was written after the first), then answers
// Default, so the job writes record 2 in the old layout, goes on over what
// it takes for records in the new file, and closes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/job_screens.hpp"
#include "support/job_tables.hpp"
#include "support/job_terminal.hpp"
#include "support/temp_dir.hpp"

namespace jq {
namespace {

using test::DbfBuilder;
using test::JobInTerminal;

void rewrite_in_place(const std::filesystem::path& file, const std::string& bytes) {
  {
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::filesystem::resize_file(file, bytes.size());
}

TEST(JobRelayoutTest, ATableReLaidOutUnderTheJobEndsTheRunWithAWriteError) {
  DbfBuilder table({{"NAZWA", 'C', 10, 0}, {"KOPIE", 'N', 3, 2}});
  table.record(" pierwszy   -1").record(" drugi     0.5");
  // KOPIE moved to the front, a new field: header 97 -> 129, record 14 -> 19.
  DbfBuilder relaid({{"KOPIE", 'N', 3, 0}, {"NAZWA", 'C', 10, 0}, {"UWAGI", 'C', 5, 0}});
  relaid.record("   1pierwszy  uwagi").record("   0drugi     uwagi");
  ASSERT_NE(relaid.header_length(), table.header_length());
  ASSERT_NE(relaid.record_length(), table.record_length());

  test::TempDir folder;
  folder.write("jq.dbf", table.bytes());
  const std::filesystem::path file = folder.path() / "jq.dbf";
  JobInTerminal job(folder.path());
  // Default writes asterisks into the record: the file changes, which is
  // the job's answer seen from outside.
  std::string seen = table.bytes();
  auto answer_default = [&] {
    job.terminal().send_keys({"d"});
    ASSERT_TRUE(test::eventually([&] { return test::file_text(file) != seen; }, test::kPatienceMs))
        << "no record written after Default\n"
        << job.terminal().plain();
    seen = test::file_text(file);
  };

  // Record 1, in the layout the job knows.
  ASSERT_TRUE(job.wait_for_text("Data width error")) << job.terminal().plain();
  answer_default();
  ASSERT_EQ(seen, test::with_kopie(table.bytes(), table, 1, "***"));

  // Record 2's dialog, its lock held: the other program strikes now.
  ASSERT_TRUE(job.wait_for_text("Data width error")) << job.terminal().plain();
  rewrite_in_place(file, relaid.bytes());
  seen = relaid.bytes();
  answer_default();

  // The new file's size holds more records of the old length; what the job
  // reads there may show the width error again, answered the same way,
  // until the close. A dialog still on the screen after its answer gets a
  // second Default, which the next dialog takes or the last one ignores.
  auto shows = [&](const char* text) { return job.terminal().plain().find(text) != std::string::npos; };
  for (int answered = 0;; ++answered) {
    ASSERT_LT(answered, 20) << job.terminal().plain();
    ASSERT_TRUE(
        test::eventually([&] { return shows("Table layout changed") || shows("Data width error"); }, test::kPatienceMs))
        << job.terminal().plain();
    if (shows("Table layout changed")) break;
    job.terminal().send_keys({"d"});
    ASSERT_TRUE(test::eventually([&] { return test::file_text(file) != seen || shows("Table layout changed"); },
                                 test::kPatienceMs))
        << job.terminal().plain();
    seen = test::file_text(file);
  }

  const std::string message = "Error DBFNTX/1011  Table layout changed: jq.dbf";
  EXPECT_TRUE(test::shows_dialog(job.screen(), {message}, {"Quit"}));
  job.terminal().send_keys({"q"});
  const auto end = job.wait_for_end();
  ASSERT_TRUE(end.has_value()) << job.terminal().plain();
  EXPECT_EQ(end->exit_code, 1);
  EXPECT_TRUE(job.terminal_given_back());
  EXPECT_EQ(job.terminal().plain().find("pozycji"), std::string::npos) << "the count was shown";

  const std::string log = folder.read("error.log");
  EXPECT_NE(log.find("Description .....: Table layout changed"), std::string::npos) << log;
  EXPECT_NE(log.find("System Code .....: 1011"), std::string::npos) << log;
  // The job wrote no header of its own over the new layout.
  EXPECT_EQ(folder.read("jq.dbf").substr(0, 12), relaid.bytes().substr(0, 12));
}

}  // namespace
}  // namespace jq
