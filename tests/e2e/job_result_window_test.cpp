// The Linux job in a real terminal: a key typed during the pass waits in
// the type-ahead and closes the result window at once. The result window
// itself, a key closing it and its five seconds, for the Linux job and the
// Windows one alike, are office_console_job_test.cpp.
#include <gtest/gtest.h>

#include <string>

#include "support/job_screens.hpp"
#include "support/job_tables.hpp"
#include "support/job_terminal.hpp"
#include "support/temp_dir.hpp"

namespace jq {
namespace {

using test::DbfBuilder;
using test::job_record;
using test::JobInTerminal;

TEST(JobResultWindowTest, AKeyTypedDuringThePassClosesTheWindowAtOnce) {
  // Enough records that the pass is still running when the key arrives.
  constexpr int kRecords = 200000;
  test::TempDir folder;
  DbfBuilder table = test::job_table();
  DbfBuilder changed = test::job_table();
  for (int i = 0; i < kRecords; ++i) {
    table.record(job_record(' ', "r" + std::to_string(i), "  0"));
    changed.record(job_record(' ', "r" + std::to_string(i), "  2"));
  }
  folder.write("jq.dbf", table.bytes());

  JobInTerminal job(folder.path());
  const auto kopie = [&](std::uint32_t n) {
    return test::file_bytes(folder.path() / "jq.dbf", table.record_offset(n) + table.field_offset("KOPIE"), 3);
  };
  // The first record changes as soon as the pass begins.
  ASSERT_TRUE(test::eventually([&] { return kopie(1) == "  2"; }, test::kPatienceMs));
  job.terminal().send_keys({"x"});
  ASSERT_EQ(kopie(kRecords), "  0")
      << "the pass ended before the key was typed; the table is too small for this machine";
  ASSERT_TRUE(test::eventually([&] { return kopie(kRecords) == "  2"; }, test::kPatienceMs));
  const std::int64_t pass_ended_ns = test::wall_clock_ns();
  auto end = job.wait_for_end();
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->exit_code, 0);
  EXPECT_EQ(job.error_output(), "");
  // The key waited in the type-ahead while the pass went on to its end,
  // and the window took it at once instead of waiting its five seconds.
  EXPECT_LT((end->end_ns - pass_ended_ns) / 1000000, 4000) << "the window did not take the key typed during the pass";
  EXPECT_TRUE(test::is_blank(job.screen()));
  EXPECT_EQ(folder.read("jq.dbf"), changed.bytes());
}

}  // namespace
}  // namespace jq
