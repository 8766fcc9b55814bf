// The job's frames on terminals whose locale has no box-drawing
// characters (the C locale, ISO-8859-2): the result window and the error
// dialog show their frames as lines of the terminal's line-drawing set,
// double lines as single ones, the text and colours as everywhere else,
// and the terminal leaves that set when the job ends. The Latin-2 locale
// is compiled for the test into a folder of its own (localedef, LOCPATH),
// so the system's locales are neither needed nor changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/job_screens.hpp"
#include "support/job_tables.hpp"
#include "support/job_terminal.hpp"
#include "support/temp_dir.hpp"

namespace jq {
namespace {

using test::JobInTerminal;
using test::TerminalScreen;

// The compiled pl_PL.ISO-8859-2 locale, made once for the whole binary;
// the reason when it cannot be made.
struct Latin2Locale {
  std::unique_ptr<test::TempDir> folder;
  std::string failure;
};

const Latin2Locale& latin2_locale() {
  static const Latin2Locale locale = [] {
    Latin2Locale made;
    made.folder = std::make_unique<test::TempDir>();
    const std::string target = made.folder->file("pl_PL.ISO-8859-2");
    const std::string output =
        test::shell_output("localedef -i pl_PL -f ISO-8859-2 " + test::shell_quote(target) + " 2>&1; echo \"rc=$?\"");
    const std::string charmap = test::shell_output("LOCPATH=" + test::shell_quote(made.folder->path().string()) +
                                                   " LC_ALL=pl_PL.ISO-8859-2 locale charmap 2>&1");
    if (charmap != "ISO-8859-2\n") made.failure = "localedef: " + output + "locale charmap: " + charmap;
    return made;
  }();
  return locale;
}

struct LocaleCase {
  const char* name;
  bool latin2;
};

void PrintTo(const LocaleCase& c, std::ostream* out) { *out << c.name; }

// The job under the locale, as a command line for the terminal. After the
// job the shell writes the letters "lqk": in the terminal's own set again
// they are letters, not lines.
std::string job_command(const LocaleCase& c) {
  std::string environment = "LC_ALL=C";
  if (c.latin2) {
    environment = "LOCPATH=" + test::shell_quote(latin2_locale().folder->path().string()) + " LC_ALL=pl_PL.ISO-8859-2";
  }
  return "sh -c " + test::shell_quote("env " + environment + " " + test::shell_quote(test::job_program()) +
                                      "; rc=$?; printf 'after lqk'; exit $rc");
}

// A single-line frame drawn in the line-drawing set, every piece in
// bright white on red.
::testing::AssertionResult shows_line_frame(const TerminalScreen& s, int top, int left, int bottom, int right) {
  std::vector<std::pair<int, int>> cells;
  for (int c = left; c <= right; ++c) cells.insert(cells.end(), {{top, c}, {bottom, c}});
  for (int r = top + 1; r < bottom; ++r) cells.insert(cells.end(), {{r, left}, {r, right}});
  std::string wrong;
  for (auto [r, c] : cells) {
    const test::TerminalCell& cell = s.at(r, c);
    if (!cell.line_drawing || cell.foreground != test::kBrightWhite || cell.background != test::kRed) {
      wrong += " " + std::to_string(r) + "," + std::to_string(c) + "'" + cell.text + "'";
    }
  }
  const std::string expected_top = "┌" + [&] {
    std::string line;
    for (int c = left + 1; c < right; ++c) line += "─";
    return line;
  }() + "┐";
  const std::string expected_bottom = "└" + expected_top.substr(3, expected_top.size() - 6) + "┘";
  if (s.text(top, left, right) != expected_top) wrong += " top: " + s.text(top, left, right);
  if (s.text(bottom, left, right) != expected_bottom) wrong += " bottom: " + s.text(bottom, left, right);
  for (int r = top + 1; r < bottom; ++r) {
    if (s.at(r, left).text != "│" || s.at(r, right).text != "│") wrong += " side of row " + std::to_string(r);
  }
  if (wrong.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "not a frame of lines:" << wrong << "\n" << test::detail::screen_text(s);
}

// Nothing outside the frames comes out of the line-drawing set.
::testing::AssertionResult only_frames_drawn_as_lines(const TerminalScreen& s, int top, int left, int bottom,
                                                      int right) {
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      const bool on_frame = (r == top || r == bottom) ? c >= left && c <= right : (c == left || c == right);
      if (s.at(r, c).line_drawing && !(r >= top && r <= bottom && on_frame)) {
        return ::testing::AssertionFailure() << "cell " << r << "," << c << " in the line-drawing set";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

class ConsoleLocaleTest : public ::testing::TestWithParam<LocaleCase> {
 protected:
  void SetUp() override {
    if (GetParam().latin2 && !latin2_locale().failure.empty()) {
      GTEST_SKIP() << "no Latin-2 locale could be made: " << latin2_locale().failure;
    }
  }
};

TEST_P(ConsoleLocaleTest, TheResultWindowsFrameShowsAsLines) {
  test::TempDir folder;
  folder.write("jq.dbf", test::three_record_table().bytes());
  JobInTerminal job(folder.path(), job_command(GetParam()));
  ASSERT_TRUE(job.wait_for_screen([](const TerminalScreen& s) {
    return s.text(17, 39, 62) == test::result_text(3) && s.at(19, 72).line_drawing;
  })) << job.terminal().plain();
  const TerminalScreen s = job.screen();
  EXPECT_TRUE(shows_line_frame(s, 15, 30, 19, 72));
  EXPECT_TRUE(only_frames_drawn_as_lines(s, 15, 30, 19, 72));
  EXPECT_EQ(s.at(17, 39).foreground, test::kBrightRed);
  EXPECT_EQ(s.at(17, 39).background, test::kBlack);
  EXPECT_EQ(s.at(16, 31).background, test::kBlack);

  job.terminal().send_keys({"x"});
  auto end = job.wait_for_end();
  ASSERT_TRUE(end.has_value()) << job.terminal().plain();
  EXPECT_EQ(end->exit_code, 0);
  EXPECT_TRUE(job.terminal_given_back());
  ASSERT_TRUE(job.wait_for_text("after lqk")) << job.terminal().plain();
  const TerminalScreen after = job.screen();
  EXPECT_EQ(after.text(0, 0, 8), "after lqk");
  for (int c = 0; c <= 8; ++c) EXPECT_FALSE(after.at(0, c).line_drawing) << "column " << c;
}

TEST_P(ConsoleLocaleTest, TheErrorDialogsFrameShowsAsLines) {
  test::TempDir folder;  // no jq.dbf: the open error's dialog
  JobInTerminal job(folder.path(), job_command(GetParam()));
  // Two lines and three choices: the box covers rows 9 to 14, columns 19
  // to 59, the choices drawn last. Place, lines, choices and colours as on
  // any terminal.
  ASSERT_TRUE(job.wait_for_screen([&](const TerminalScreen& s) {
    return test::shows_dialog(s, test::kMissingTableLines, test::kAllChoices);
  })) << job.terminal().plain();
  const TerminalScreen s = job.screen();
  EXPECT_TRUE(shows_line_frame(s, 9, 19, 14, 59));
  EXPECT_TRUE(only_frames_drawn_as_lines(s, 9, 19, 14, 59));
  job.terminal().send_keys({"d"});
  ASSERT_TRUE(job.wait_for_text("pozycji")) << job.terminal().plain();
  job.terminal().send_keys({"x"});
  auto end = job.wait_for_end();
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->exit_code, 0);
  EXPECT_TRUE(job.terminal_given_back());
}

INSTANTIATE_TEST_SUITE_P(Locales, ConsoleLocaleTest,
                         ::testing::Values(LocaleCase{"C", false}, LocaleCase{"Latin2", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jq
