// The job in a terminal on a table that another program shares: run to
// its result window while the table is watched from outside, then closed
// with a key. POSIX only, header-only.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "support/job_screens.hpp"
#include "support/job_terminal.hpp"
#include "support/temp_dir.hpp"
#include "support/write_watch.hpp"

namespace jq::test {

struct WindowRun {
  std::int64_t window_after_ms = 0;  // from the start of the job
  // From the write of record 1 to the write of record 3, as the file
  // system dated them.
  std::optional<std::int64_t> first_to_third_ms;
  int exit_code = -1;
  std::string error_output;
  std::string screen_problems;  // anything other than the job's screens
};

// Runs the job in `folder` to its result window, checking that nothing
// else (no error dialog) is ever shown on the way and watching the table
// for the writes of records 1 and 3; closes the window with a key and
// waits for the end.
inline WindowRun run_to_window(const TempDir& folder, const DbfBuilder& table, long count) {
  WindowRun run;
  const auto written = [&](const std::string& bytes, std::uint32_t n) {
    return test::kopie_of(bytes, table, n) == "  2";
  };
  WriteWatch writes(folder.file("jq.dbf"), {[&](const std::string& b) { return written(b, 1) && !written(b, 3); },
                                            [&](const std::string& b) { return written(b, 3); }});
  JobInTerminal job(folder.path());
  const bool shown = test::eventually(
      [&] {
        const std::string text = job.terminal().plain();
        if (text.find("Error") != std::string::npos) run.screen_problems = text;
        return text.find("pozycji") != std::string::npos;
      },
      kPatienceMs);
  run.window_after_ms = job.elapsed_ms();
  writes.stop();
  run.first_to_third_ms = writes.ms_between(0, 1);
  if (!shown) {
    run.screen_problems += "\nno result window:\n" + job.terminal().plain();
    return run;
  }
  if (!test::shows_result_window(job.screen(), count)) run.screen_problems += job.terminal().plain();
  job.terminal().send_keys({"x"});
  if (auto end = job.wait_for_end()) run.exit_code = end->exit_code;
  run.error_output = job.error_output();
  if (!test::is_blank(job.screen())) run.screen_problems += "\nnot blank after the run:\n" + job.terminal().plain();
  return run;
}

// Only the job's own screens were shown, and it ended with exit code 0 and
// nothing on the error stream.
inline ::testing::AssertionResult ended_cleanly(const WindowRun& run) {
  if (!run.screen_problems.empty()) return ::testing::AssertionFailure() << run.screen_problems;
  if (run.exit_code != 0) return ::testing::AssertionFailure() << "exit code " << run.exit_code;
  if (!run.error_output.empty()) return ::testing::AssertionFailure() << "error output: " << run.error_output;
  return ::testing::AssertionSuccess();
}

}  // namespace jq::test
