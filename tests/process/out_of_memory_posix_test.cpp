// Memory exhausted anywhere in start-up and shutdown: every failed
// allocation ends the run through unrecoverable error 9006 with exit code
// 1, and a terminal that was put in raw mode gets its modes back. Shown by
// failing one allocation after another in a real run on a pseudo-terminal
// (build/e2e/e2e_failing_allocator), and by the real jqjob under a sweep of
// address-space limits.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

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

// Whether a run under a limit reached the job at all: the job leaves a
// mark of its own in every run it gets to. Its first allocation comes
// before anything else it does, so a run that ends through 9006 has the
// report on its error stream; a run that gets past the start-up's switch
// step has emptied trace.log (the folder holds one with a line in it). A
// run with neither never got past the dynamic loader, whatever the loader
// said and with whatever code it ended.
constexpr const char* kTraceLine = "a line of an earlier run\n";

bool job_reached(const test::RunResult& run, const test::TempDir& folder) {
  return run.err.find(kReport) != std::string::npos || folder.read("trace.log").empty();
}

TEST(OutOfMemoryTest, TheJobUnderASweepOfAddressSpaceLimitsNeverDiesBySignal) {
  // From a limit too small for the loader to map the libraries up to one
  // under which the job gets to the end of its run (here the open error of
  // a missing table, with an error log). In between, every run that
  // reaches the job ends with exit code 1: through 9006 or at that end.
  constexpr int kStartKb = 2048;
  constexpr int kStepKb = 32;
  constexpr int kLastKb = 1 << 20;
  int out_of_memory_runs = 0;
  int runs_the_loader_refused = 0;
  for (int kb = kStartKb;; kb += kStepKb) {
    ASSERT_LT(kb, kLastKb) << "the job never got through";
    test::TempDir folder;
    folder.write("trace.log", kTraceLine);
    const test::RunResult run = test::run_program(
        {"/bin/sh", "-c", "ulimit -v " + std::to_string(kb) + " && exec " + test::build_dir() + "/jqjob"},
        folder.path().string());
    ASSERT_FALSE(run.timed_out) << kb << " KB\n" << run.err;
    ASSERT_EQ(run.signal, 0) << kb << " KB\n" << run.err;
    if (!job_reached(run, folder)) {
      ++runs_the_loader_refused;
      continue;
    }
    ASSERT_EQ(run.exit_code, 1) << kb << " KB\n" << run.err;
    if (folder.exists("error.log")) break;
    ASSERT_NE(run.err.find(kReport), std::string::npos) << kb << " KB\n" << run.err;
    ++out_of_memory_runs;
  }
  RecordProperty("runs_the_loader_refused", runs_the_loader_refused);
  EXPECT_GT(out_of_memory_runs, 0) << "no limit fell between the loader's needs and the job's";
}

TEST(OutOfMemoryTest, AJobRunLeavesItsMarkEvenWhenItsFirstAllocationFails) {
  // What the sweep takes for a run of the job, shown on runs that surely
  // are: the failing allocator fails the first allocation (before the
  // switch step, so only the report marks the run) and none (the whole
  // start-up runs, trace.log is emptied); the loader refusing to start a
  // program that does not exist marks nothing.
  struct Case {
    const char* what;
    std::vector<std::string> argv;
    std::map<std::string, std::string> environment;
    bool reached;
  };
  const Case cases[] = {
      {"first allocation fails", {failing_allocator()}, {{"JQ_FAIL_ALLOCATION", "1"}}, true},
      {"nothing fails", {failing_allocator()}, {}, true},
      {"not started", {"/bin/sh", "-c", "exec ./no-such-program"}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir folder;
    folder.write("trace.log", kTraceLine);
    const test::RunResult run =
        test::run_program(c.argv, test::RunOptions{.folder = folder.path().string(), .environment = c.environment});
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(job_reached(run, folder), c.reached) << run.err;
  }
}

}  // namespace
}  // namespace jq
