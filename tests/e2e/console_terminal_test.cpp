// The console in a real terminal: frames, colours and the cursor as tmux
// shows them, keys typed into it, the cancel keys and signals, and the
// terminal's modes given back on every way out.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <string>

#include "support/tmux_session.hpp"

namespace jq {
namespace {

using test::TerminalScreen;
using test::TmuxSession;

std::string program() { return std::string(JQ_BUILD_DIR) + "/e2e/e2e_console_screen"; }

// The program, then its exit status and the terminal's modes after it; the
// shell stays, so the terminal can still be looked at.
std::string wrapped(const std::string& arguments = "") {
  return "sh -c " + test::shell_quote(program() + " " + arguments +
                                      "; echo EXIT=$?; echo MODES=$(stty -a | grep -o -- '-*icanon\\|-*isig\\|-*echo ' "
                                      "| tr -d ' ' | tr '\\n' ' '); exec sleep 60");
}

constexpr const char* kRestored = "MODES=isig icanon echo";
// The last text the program draws before it reads keys (or shows its
// dialog); the pieces before it are on the terminal by then.
constexpr const char* kDrawn = "Zmienielem      3 pozycji";

class ConsoleTerminalTest : public ::testing::Test {
 protected:
  void start(const std::string& arguments = "") {
    session_ = std::make_unique<TmuxSession>(wrapped(arguments));
    ASSERT_TRUE(session_->wait_for_text(kDrawn)) << session_->plain();
  }
  std::string key_line() { return session_->capture().text(10, 0, 9); }
  // The key line once the keys changed it.
  std::string after(const std::vector<std::string>& keys) {
    std::string before = key_line();
    session_->send_keys(keys);
    std::string now = before;
    session_->wait_for_screen([&](const TerminalScreen& s) {
      now = s.text(10, 0, 9);
      return now != before;
    });
    return now == before ? "(no change)" : now.substr(0, now.find(' '));
  }
  std::unique_ptr<TmuxSession> session_;
};

TEST_F(ConsoleTerminalTest, FramesAndTextInTheirColours) {
  start();
  // The cursor is put back last, before the program waits for a key.
  session_->wait_for_screen([](const TerminalScreen& s) { return s.cursor_row == 8 && s.cursor_column == 5; });
  TerminalScreen s = session_->capture();
  EXPECT_EQ(s.text(15, 30, 32), "╔══");
  EXPECT_EQ(s.text(15, 71, 72), "═╗");
  EXPECT_EQ(s.text(16, 30, 30), "║");
  EXPECT_EQ(s.text(16, 72, 72), "║");
  EXPECT_EQ(s.text(19, 30, 31), "╚═");
  EXPECT_EQ(s.text(19, 72, 72), "╝");
  EXPECT_EQ(s.text(17, 40, 64), "Zmienielem      3 pozycji");
  EXPECT_EQ(s.text(2, 2, 4), "┌──");
  EXPECT_EQ(s.text(2, 20, 20), "┐");
  EXPECT_EQ(s.text(3, 2, 9), "│ single");
  EXPECT_EQ(s.text(5, 2, 3), "└─");
  EXPECT_EQ(s.text(5, 20, 20), "┘");
  // W+/R: bright white on red; the inside of the window too.
  EXPECT_EQ(s.at(15, 30).foreground, 15);
  EXPECT_EQ(s.at(15, 30).background, 1);
  EXPECT_EQ(s.at(17, 35).background, 1);
  // GR+/B: bright yellow on blue.
  EXPECT_EQ(s.at(0, 0).foreground, 11);
  EXPECT_EQ(s.at(0, 0).background, 4);
  // Cleared cells carry white on black explicitly, never the defaults.
  for (auto [row, column] : {std::pair{24, 79}, std::pair{12, 0}, std::pair{0, 40}}) {
    EXPECT_EQ(s.at(row, column).foreground, 7) << row << "," << column;
    EXPECT_EQ(s.at(row, column).background, 0) << row << "," << column;
  }
  EXPECT_EQ(s.cursor_row, 8);
  EXPECT_EQ(s.cursor_column, 5);
  EXPECT_TRUE(s.cursor_visible);
}

TEST_F(ConsoleTerminalTest, KeysArriveAsConsoleKeyCodes) {
  start();
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"T"}, "key=84"},      {{"t"}, "key=116"},    {{"N"}, "key=78"},       {{"Enter"}, "key=13"},
      {{"Escape"}, "key=27"}, {{"F1"}, "key=28"},    {{"F12"}, "key=-41"},    {{"Up"}, "key=5"},
      {{"Left"}, "key=19"},   {{"C-Up"}, "key=397"}, {{"S-Left"}, "key=424"}, {{"M-x"}, "key=301"},
      {{"C-c"}, "key=3"},     {{"BSpace"}, "key=8"}, {{"BTab"}, "key=271"},   {{"NPage"}, "key=3"},
  };
  for (const auto& [keys, expected] : cases) {
    // A blank between keys, so that each key changes the line.
    ASSERT_EQ(after({"Space"}), "key=32");
    EXPECT_EQ(after(keys), expected) << keys.front();
  }
  session_->send_keys({"q"});
  EXPECT_TRUE(session_->wait_for_text("ended quit=0 maxrow=24"));
  EXPECT_TRUE(session_->wait_for_text(kRestored)) << session_->plain();
}

TEST_F(ConsoleTerminalTest, AltCCancelsAndTheTerminalIsGivenBack) {
  start();
  session_->send_keys({"M-c"});
  ASSERT_TRUE(session_->wait_for_text(kRestored)) << session_->plain();
  std::string text = session_->plain();
  EXPECT_NE(text.find("Cancelled at: KEYS (1)"), std::string::npos) << text;
  EXPECT_NE(text.find("ended quit=1"), std::string::npos);
  EXPECT_NE(text.find("EXIT=0"), std::string::npos);
  // The screen the program drew stays: no alternate screen.
  EXPECT_NE(text.find("Zmienielem      3 pozycji"), std::string::npos);
  TerminalScreen s = session_->capture();
  EXPECT_TRUE(s.cursor_visible);
}

TEST_F(ConsoleTerminalTest, SigtermIsTheCloseEvent) {
  start();
  std::string row = session_->capture().text(1, 0, 20);
  int pid = std::stoi(row.substr(row.find('=') + 1));
  ASSERT_GT(pid, 0);
  kill(pid, SIGTERM);
  ASSERT_TRUE(session_->wait_for_text(kRestored)) << session_->plain();
  EXPECT_NE(session_->plain().find("Cancelled at: KEYS (1)"), std::string::npos);
}

TEST_F(ConsoleTerminalTest, SighupAndSigintAlsoEndTheRunInOrder) {
  for (int signal : {SIGHUP, SIGINT}) {
    start();
    std::string row = session_->capture().text(1, 0, 20);
    kill(std::stoi(row.substr(row.find('=') + 1)), signal);
    ASSERT_TRUE(session_->wait_for_text(kRestored)) << signal << session_->plain();
    EXPECT_NE(session_->plain().find("ended quit=1"), std::string::npos) << signal;
  }
}

TEST_F(ConsoleTerminalTest, AFatalSignalStillGivesTheTerminalBack) {
  start("abort");
  session_->send_keys({"x"});
  ASSERT_TRUE(session_->wait_for_text(kRestored)) << session_->plain();
  EXPECT_NE(session_->plain().find("EXIT=134"), std::string::npos) << session_->plain();  // SIGABRT
  EXPECT_TRUE(session_->capture().cursor_visible);
}

TEST_F(ConsoleTerminalTest, TheAlertDialogAnsweredByKeyAndMouse) {
  start("alert");
  // The choices are drawn last, the current one highlighted.
  const auto dialog_shown = [](const TerminalScreen& s) {
    return s.text(13, 24, 55) == "│   Quit    Retry    Default   │" && s.at(13, 28).background == 4 &&
           !s.cursor_visible;
  };
  ASSERT_TRUE(session_->wait_for_screen(dialog_shown)) << session_->plain();
  TerminalScreen s = session_->capture();
  // Two lines: the box covers rows 9 to 14, the choices stand on row 13.
  EXPECT_EQ(s.text(9, 24, 26), "┌──");
  EXPECT_EQ(s.text(13, 24, 55), "│   Quit    Retry    Default   │");
  EXPECT_EQ(s.text(14, 55, 55), "┘");
  EXPECT_EQ(s.at(13, 28).background, 4);  // the current choice in W+/B
  EXPECT_EQ(s.at(13, 36).background, 1);  // the others in W+/R
  EXPECT_FALSE(s.cursor_visible);
  session_->send_keys({"Right"});
  session_->send_keys({"Enter"});
  ASSERT_TRUE(session_->wait_for_text("alert=2")) << session_->plain();
  // The window the dialog covered is back.
  EXPECT_NE(session_->plain().find("Zmienielem"), std::string::npos);

  start("alert");
  ASSERT_TRUE(session_->wait_for_screen(dialog_shown)) << session_->plain();
  session_->send_bytes("\x1b[<0;47;14M");  // a click on " Default " (row 13, column 46)
  ASSERT_TRUE(session_->wait_for_text("alert=3")) << session_->plain();
}

TEST(ConsoleWithoutTerminalTest, RunsWithNoScreenAndNoKeys) {
  // A new session has no controlling terminal: no /dev/tty, as under cron.
  std::string out = test::shell_output("setsid -w " + program() + " </dev/null 2>&1; echo EXIT=$?");
  EXPECT_EQ(out, "ended quit=0 maxrow=-1\nEXIT=0\n");
}

}  // namespace
}  // namespace jq
