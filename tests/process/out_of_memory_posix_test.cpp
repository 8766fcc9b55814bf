// Memory exhausted anywhere in start-up and shutdown: every failed
// allocation ends the run through unrecoverable error 9006 with exit code
// 1, and a terminal that was put in raw mode gets its modes back. Shown by
// failing one allocation after another in a real run on a pseudo-terminal
// (build/e2e/e2e_failing_allocator), and by the real jqjob under a sweep of
// address-space limits.
#include <gtest/gtest.h>

#include <string>

#include "support/subprocess.hpp"
#include "support/temp_dir.hpp"

namespace jq {
namespace {

constexpr const char* kReport = "Unrecoverable error 9006: Memory allocation failed";

std::string failing_allocator() { return test::build_dir() + "/e2e/e2e_failing_allocator"; }

// Far more than a run makes: a sweep that gets this far never ended.
constexpr unsigned kMostAllocations = 20000;

TEST(OutOfMemoryTest, EveryFailedAllocationOfARunInATerminalEndsWith9006AndGivesTheTerminalBack) {
  test::TempDir folder;
  // One allocation failing, and every one from the Nth on: then the
  // console's release cannot allocate either.
  for (const std::string rule : {"JQ_FAIL_ALLOCATION=", "JQ_FAIL_FROM="}) {
    unsigned n = 1;
    for (;; ++n) {
      ASSERT_LT(n, kMostAllocations) << rule << ": the run never got through";
      // On a terminal of its own, with standard output and error together.
      const test::RunResult run = test::run_program(
          {failing_allocator()}, test::RunOptions{.folder = folder.path().string(),
                                                  .environment = {{rule.substr(0, rule.size() - 1), std::to_string(n)}},
                                                  .terminal = true});
      ASSERT_FALSE(run.timed_out) << rule << n << "\n" << run.out;
      ASSERT_TRUE(run.terminal_modes_kept) << rule << n << "\n" << run.out;
      ASSERT_EQ(run.signal, 0) << rule << n << "\n" << run.out;
      if (run.exit_code == 0 && run.out == "main\n") break;  // n is past the run's last allocation
      ASSERT_EQ(run.exit_code, 1) << rule << n << "\n" << run.out;
      ASSERT_NE(run.out.find(kReport), std::string::npos) << rule << n << "\n" << run.out;
    }
    RecordProperty(rule.substr(0, rule.find('=')), static_cast<int>(n - 1));
    // The terminal's start alone allocates more than this.
    EXPECT_GT(n, 50u) << rule;
  }
}

TEST(OutOfMemoryTest, TheJobUnderASweepOfAddressSpaceLimitsNeverDiesBySignal) {
  // From a limit too small for the loader to map the libraries up to one
  // under which the job gets to the end of its run (here the open error of
  // a missing table, with an error log). In between, every run that the
  // loader lets start ends with exit code 1: through 9006 or at that end.
  constexpr int kStartKb = 2048;
  constexpr int kStepKb = 32;
  constexpr int kLastKb = 1 << 20;
  int out_of_memory_runs = 0;
  for (int kb = kStartKb;; kb += kStepKb) {
    ASSERT_LT(kb, kLastKb) << "the job never got through";
    test::TempDir folder;
    const test::RunResult run = test::run_program(
        {"/bin/sh", "-c", "ulimit -v " + std::to_string(kb) + " && exec " + test::build_dir() + "/jqjob"},
        folder.path().string());
    ASSERT_EQ(run.signal, 0) << kb << " KB\n" << run.err;
    // The loader's own failures (shared libraries that cannot be mapped,
    // no room for thread-local data, with words that vary by version) end
    // with 127, which the job never uses: the program did not start.
    if (run.exit_code == 127) continue;
    ASSERT_EQ(run.exit_code, 1) << kb << " KB\n" << run.err;
    if (folder.exists("error.log")) break;
    ASSERT_NE(run.err.find(kReport), std::string::npos) << kb << " KB\n" << run.err;
    ++out_of_memory_runs;
  }
  EXPECT_GT(out_of_memory_runs, 0) << "no limit fell between the loader's needs and the job's";
}

}  // namespace
}  // namespace jq
