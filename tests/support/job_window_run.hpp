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

namespace jq::test {

struct WindowRun {
  std::int64_t window_after_ms = 0;  // from the start of the job
  // When records 1 and 3 were seen written, from the start of the job.
  std::optional<std::int64_t> first_written_ms;
  std::optional<std::int64_t> third_written_ms;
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
  JobInTerminal job(folder.path());
  const bool shown = test::eventually(
      [&] {
        // The screen first: once it shows the window, the table read after
        // it holds every write of the pass.
        const std::string text = job.terminal().plain();
        const std::string bytes = folder.read("jq.dbf");
        if (!run.first_written_ms && test::kopie_of(bytes, table, 1) == "  2") run.first_written_ms = job.elapsed_ms();
        if (!run.third_written_ms && test::kopie_of(bytes, table, 3) == "  2") run.third_written_ms = job.elapsed_ms();
        if (text.find("Error") != std::string::npos) run.screen_problems = text;
        return text.find("pozycji") != std::string::npos;
      },
      15000);
  run.window_after_ms = job.elapsed_ms();
  if (!shown) {
    run.screen_problems += "\nno result window:\n" + job.terminal().plain();
    return run;
  }
  if (!test::shows_result_window(job.screen(), count)) run.screen_problems += job.terminal().plain();
  job.terminal().send_keys({"x"});
  if (auto end = job.wait_for_end(5000)) run.exit_code = end->exit_code;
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
