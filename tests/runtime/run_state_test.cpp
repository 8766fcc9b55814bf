// Error level, quit requests at statement boundaries, the cancel report,
// and the internal-error report.
#include "runtime/run_state.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/call_stack.hpp"
#include "runtime/error_stream.hpp"
#include "runtime/internal_error.hpp"
#include "runtime/settings.hpp"
#include "support/env.hpp"
#include "support/temp_dir.hpp"

namespace jq {
namespace {

class RunStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    create_settings();
    clear_quit_request();
    set_error_level(0);
    set_console_line_break("\r\n");
    set_error_stream([this](std::string_view bytes) { stream_ += bytes; });
  }
  void TearDown() override {
    set_error_stream(nullptr);
    clear_quit_request();
    set_error_level(0);
  }
  std::string stream_;
};

TEST_F(RunStateTest, ErrorLevelReturnsThePreviousValue) {
  EXPECT_EQ(ERRORLEVEL({}).as_int64(), 0);
  EXPECT_EQ(ERRORLEVEL(args(300)).as_int64(), 0);
  EXPECT_EQ(ERRORLEVEL({}).as_int64(), 300);
  EXPECT_EQ(error_level(), 300);
  EXPECT_EQ(ERRORLEVEL(args(2.9)).as_int64(), 300);
  EXPECT_EQ(error_level(), 2);
}

TEST_F(RunStateTest, QuitStopsAProcedureAtItsNextStatement) {
  std::vector<int> ran;
  auto procedure = [&] {
    ProcFrame frame("P", "M");
    frame.at(1);
    ran.push_back(1);
    __QUIT();
    ran.push_back(2);  // the statement that was running finishes
    frame.at(3);
    ran.push_back(3);
  };
  EXPECT_THROW(procedure(), QuitUnwind);
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_TRUE(active_frames().empty());
}

// Nested procedures, each at a line of its own depth, until `depth`; the
// innermost hands the chain it sees to `seen`.
void nest(int depth, int levels, std::vector<FrameInfo>& seen) {
  ProcFrame frame("LEVEL", "M");
  frame.at(depth);
  if (depth < levels) {
    nest(depth + 1, levels, seen);
  } else {
    const auto frames = active_frames();
    seen.assign(frames.begin(), frames.end());
  }
  frame.at(-depth);  // the line moves on after the call returned
}

TEST_F(RunStateTest, ChainsLongerThanTheStaticRoomKeepEveryFrame) {
  constexpr int kRoom = static_cast<int>(statement_detail::kFirstFrames);
  for (const int levels : {1, kRoom, kRoom + 1, 300}) {
    std::vector<FrameInfo> seen;
    nest(1, levels, seen);
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(levels));
    for (int i = 0; i < levels; ++i) {
      EXPECT_STREQ(seen[static_cast<std::size_t>(i)].name, "LEVEL");
      EXPECT_EQ(seen[static_cast<std::size_t>(i)].line, i + 1) << "frame " << i << " of " << levels;
    }
    EXPECT_TRUE(active_frames().empty());
  }
  // After the chain grew, a cancel still reports the routines in place.
  ProcFrame main_frame("MAIN", "JQ");
  main_frame.at(8);
  request_cancel();
  EXPECT_EQ(stream_, "\r\nCancelled at: MAIN (8)\r\n");
}

TEST_F(RunStateTest, CancelReportListsTheActiveRoutines) {
  ProcFrame main_frame("MAIN", "JQ");
  main_frame.at(8);
  ProcFrame okno("_OKNO_", "_fun1");
  okno.at(41);
  request_cancel();
  EXPECT_EQ(stream_, "\r\nCancelled at: _OKNO_ (41)\r\nMAIN (8)\r\n");
  EXPECT_TRUE(quit_requested());
}

TEST_F(RunStateTest, CancelSettingOffDoesNothing) {
  SET(args(12, false));
  ProcFrame main_frame("MAIN", "JQ");
  request_cancel();
  EXPECT_EQ(stream_, "");
  EXPECT_FALSE(quit_requested());
}

TEST(InternalErrorText, PlaceholdersAreFilledInOrder) {
  EXPECT_EQ(fill_placeholders("a %s b %lu c %i d", "X", "Y"), "a X b Y c  d");
  EXPECT_EQ(fill_placeholders("100%", "X", "Y"), "100%");
  EXPECT_EQ(internal_error_text(9003), "Too many recursive error handler calls");
}

using InternalErrorDeathTest = RunStateTest;

TEST_F(InternalErrorDeathTest, ReportsCodeDetailAndCallStackThenExitsWithOne) {
  set_error_stream(nullptr);  // the real standard error, where the test reads it
  ProcFrame main_frame("MAIN", "JQ");
  main_frame.at(12);
  ProcFrame inner("INIT_DBF", "JQ");
  inner.at(30);
  // On Windows the death test reads the child's standard error back in text
  // mode, which drops the carriage returns: "\r?" lets both targets match.
  EXPECT_EXIT(internal_error(9001), ::testing::ExitedWithCode(1),
              "\r?\nUnrecoverable error 9001: Error recovery failure\r?\n"
              "Called from INIT_DBF\\(30\\)\r?\nCalled from MAIN\\(12\\)\r?\n");
}

TEST_F(InternalErrorDeathTest, ADetailIsAlsoWrittenToErrorLog) {
  set_error_stream(nullptr);
  test::TempDir dir;
  std::string folder = dir.path().string();
  // Where the death test's child is a new run of the test (Windows), it has
  // made a folder of its own; it is told the parent's through the
  // environment, which it inherits.
  if (const char* parent = std::getenv("JQ_ERROR_LOG_TEST_DIR")) {
    folder = parent;
  } else {
    test::set_env("JQ_ERROR_LOG_TEST_DIR", folder);
  }
  EXPECT_EXIT(
      {
        std::filesystem::current_path(folder);
        internal_error(9006, "out of memory in %s at %s", "pass", "record 7");
      },
      ::testing::ExitedWithCode(1), "Unrecoverable error 9006: out of memory in pass at record 7");
  test::unset_env("JQ_ERROR_LOG_TEST_DIR");
  EXPECT_EQ(dir.read("error.log"), "out of memory in pass at record 7");
}

}  // namespace
}  // namespace jq

namespace jq {
namespace {

int g_hook_calls = 0;

TEST(StatementHook, RunsAtEveryStatementBeforeTheQuitTest) {
  clear_quit_request();
  g_hook_calls = 0;
  // The hook is where the keyboard is looked at: a cancel found there stops
  // the procedure at that very statement.
  install_statement_hook([] {
    if (++g_hook_calls == 2) __QUIT();
  });
  int ran = 0;
  auto procedure = [&] {
    ProcFrame frame("P", "M");
    frame.at(1);
    ++ran;
    frame.at(2);
    ++ran;
  };
  EXPECT_THROW(procedure(), QuitUnwind);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(g_hook_calls, 2);
  install_statement_hook(nullptr);
  clear_quit_request();
}

}  // namespace
}  // namespace jq
