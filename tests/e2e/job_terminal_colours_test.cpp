// The terminal's colours around a run of the job, as tmux shows the cells:
// while the job runs every cell carries the colours the job drew (the
// cleared screen white on black, never the terminal's own defaults); at a
// normal end the blank screen is given back in the terminal's own colours,
// so a light theme is a light theme again; after Quit the error lines and
// the screen around them stay exactly as drawn.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "support/job_screens.hpp"
#include "support/job_tables.hpp"
#include "support/job_terminal.hpp"
#include "support/temp_dir.hpp"

namespace jq {
namespace {

using test::JobInTerminal;
using test::TerminalScreen;

// The cells of the screen whose colours differ from fg/bg, as text (empty
// when none does).
std::string cells_not_in(const TerminalScreen& s, int fg, int bg) {
  std::string wrong;
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      const test::TerminalCell& cell = s.at(r, c);
      if ((cell.foreground != fg || cell.background != bg) && wrong.size() < 400) {
        wrong += " " + std::to_string(r) + "," + std::to_string(c) + "=" + std::to_string(cell.foreground) + "/" +
                 std::to_string(cell.background);
      }
    }
  }
  return wrong;
}

// The last bytes the job sends on its way out: the cursor's shape given
// back, then the cursor shown. Once tmux has passed them on, everything
// the job sent is on the screen.
constexpr const char* kLastBytes = "\x1b[0 q\x1b[?25h";

bool all_sent(JobInTerminal& job) {
  return test::eventually(
      [&] {
        const std::string out = job.recorded_output();
        return out.size() >= std::string(kLastBytes).size() &&
               out.compare(out.size() - std::string(kLastBytes).size(), std::string::npos, kLastBytes) == 0;
      },
      test::kPatienceMs);
}

TEST(JobTerminalColoursTest, ANormalEndGivesTheBlankScreenBackInTheTerminalsOwnColours) {
  test::TempDir folder;
  folder.write("jq.dbf", test::three_record_table().bytes());
  JobInTerminal job(folder.path());
  job.record_output();
  ASSERT_TRUE(job.wait_for_text("pozycji")) << job.terminal().plain();
  const TerminalScreen running = job.screen();
  EXPECT_TRUE(test::shows_result_window(running, 3));
  // Outside the window the cleared screen is white on black, sent as such.
  for (auto [row, column] : {std::pair{0, 0}, std::pair{24, 79}, std::pair{17, 10}}) {
    EXPECT_EQ(running.at(row, column).foreground, test::kWhite) << row << "," << column;
    EXPECT_EQ(running.at(row, column).background, test::kBlack) << row << "," << column;
  }

  job.terminal().send_keys({"x"});
  auto end = job.wait_for_end();
  ASSERT_TRUE(end.has_value()) << job.terminal().plain();
  EXPECT_EQ(end->exit_code, 0);
  ASSERT_TRUE(all_sent(job));
  // Cleared in the terminal's colours: SGR 0, then the erase.
  EXPECT_NE(job.recorded_output().find("\x1b[0m\x1b[2J"), std::string::npos);
  const TerminalScreen after = job.screen();
  EXPECT_TRUE(test::is_blank(after));
  EXPECT_EQ(cells_not_in(after, -1, -1), "") << "cells not in the terminal's default colours";
  EXPECT_EQ(after.cursor_row, 0);
  EXPECT_EQ(after.cursor_column, 0);
  EXPECT_TRUE(job.terminal_given_back());
}

TEST(JobTerminalColoursTest, AfterQuitTheErrorLinesStayAsDrawn) {
  test::TempDir folder;  // no jq.dbf: the open error
  JobInTerminal job(folder.path());
  ASSERT_TRUE(job.wait_for_text("(DOS Error 2)")) << job.terminal().plain();
  job.record_output();
  job.terminal().send_keys({"q"});
  auto end = job.wait_for_end();
  ASSERT_TRUE(end.has_value()) << job.terminal().plain();
  EXPECT_EQ(end->exit_code, 1);
  ASSERT_TRUE(all_sent(job));
  EXPECT_EQ(job.recorded_output().find("\x1b[2J"), std::string::npos) << "the screen was cleared";
  const TerminalScreen after = job.screen();
  ASSERT_EQ(after.text(1, 0, 16), "Error DBFNTX/1001") << test::detail::screen_text(after);
  // Text and blanks alike keep the white on black they were drawn in.
  EXPECT_EQ(cells_not_in(after, test::kWhite, test::kBlack), "");
  EXPECT_TRUE(job.terminal_given_back());
}

}  // namespace
}  // namespace jq
