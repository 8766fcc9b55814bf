// The common end of a job run in a terminal: the result window shows the
// count, a key closes it, and the run ends cleanly.
#pragma once

#include <gtest/gtest.h>

#include "support/job_screens.hpp"
#include "support/job_terminal.hpp"

namespace jq::test {

// Waits for the result window showing `count`, closes it with a key and
// waits for the end: exit code 0, nothing on the error stream, the screen
// blank again.
inline ::testing::AssertionResult a_key_closes_the_window(JobInTerminal& job, long count) {
  if (!job.wait_for_text("pozycji"))
    return ::testing::AssertionFailure() << "no result window:\n" << job.terminal().plain();
  if (auto shown = shows_result_window(job.screen(), count); !shown) return shown;
  job.terminal().send_keys({"x"});
  const auto end = job.wait_for_end();
  if (!end) return ::testing::AssertionFailure() << "the run did not end after the key";
  if (end->exit_code != 0) return ::testing::AssertionFailure() << "exit code " << end->exit_code;
  if (const std::string err = job.error_output(); !err.empty()) {
    return ::testing::AssertionFailure() << "error output: " << err;
  }
  return is_blank(job.screen());
}

}  // namespace jq::test
