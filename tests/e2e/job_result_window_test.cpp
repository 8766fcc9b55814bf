// The Linux job in a real terminal: a key typed during the pass waits in
// the type-ahead and closes the result window at once. The result window
// itself, a key closing it and its five seconds, for the Linux job and the
// Windows one alike, are office_console_job_test.cpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/held_records.hpp"
#include "support/job_screens.hpp"
#include "support/job_terminal.hpp"

namespace jq {
namespace {

using test::JobInTerminal;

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
  test::HeldRecords held(kRecords, 2, kHeld + 1);
  ASSERT_TRUE(held.held());

  JobInTerminal job(held.folder().path());
  // The first record changes as soon as the pass begins.
  ASSERT_TRUE(test::eventually([&] { return held.kopie(1) == "  2"; }));
  // Without keys the held records keep the pass going for kHeld seconds;
  // with them it runs to its end at once.
  ASSERT_EQ(held.kopie(kRecords), "  0") << "the pass was over before the keys were typed";
  job.terminal().send_keys(std::vector<std::string>(2 * kHeld + 3, "x"));
  ASSERT_TRUE(test::eventually([&] { return held.kopie(kRecords) == "  2"; }));
  const std::int64_t pass_ended_ns = test::uptime_ns();
  auto end = job.wait_for_end();
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->exit_code, 0);
  EXPECT_EQ(job.error_output(), "");
  // A key waited in the type-ahead while the pass went on to its end,
  // and the window took it at once instead of waiting its five seconds.
  EXPECT_LT((end->end_ns - pass_ended_ns) / 1000000, 4000) << "the window did not take the key typed during the pass";
  EXPECT_TRUE(test::is_blank(job.screen()));
  // The held records were left alone, the free ones changed.
  EXPECT_EQ(held.folder().read("jq.dbf"), held.with_two_in({1, kRecords}));
}

}  // namespace
}  // namespace jq
