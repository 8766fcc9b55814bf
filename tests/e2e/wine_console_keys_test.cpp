// The Windows console binding under wine, in a real terminal: keys typed
// with tmux reach INKEY of a Windows program with the codes a Windows
// console gives, the console's size and colours show, and the cancel key
// ends the program. Wine turns the terminal's key sequences into console
// input records (Escape with character 0, arrows without the enhanced-key
// flag), so this is the binding's own translation at work, end to end.
//
// What wine's console in a terminal cannot show, and where it is covered
// instead (a Windows console is needed to see it for real):
// - Buffer and window are both the terminal's size, so the window moved
//   inside a taller buffer, and given back at stop, is seen only through
//   the console API (Win32ConsoleDeviceTest, run by wine_console_device_test
//   in wine's console without a terminal).
// - The terminal shows the cursor as visible or hidden; its sizes (13, 50,
//   99, 66) are seen only through GetConsoleCursorInfo (same tests).
// - No key makes Ctrl+Break or the close event: wine keeps the terminal's
//   signal keys, Ctrl+C is SIGINT and reaches the program as the Ctrl+C
//   event (passed on: the program ends, where a Windows console with mouse
//   input gives the key 3), SIGHUP and SIGTERM end it without a close event,
//   and GenerateConsoleCtrlEvent fails. The handler's choice is tested by
//   calling it.
// - Mouse: wine neither asks the terminal for mouse reports nor reads them;
//   mouse records are tested by writing them into the console's queue.
// - Alt+keypad: a terminal sends no keypad scan codes and wine never marks
//   an Alt release as ending a keypad entry. Wine's unmarked arrows read as
//   keypad digits while Alt is held, so Alt+arrow gives no key under wine.
// - Home and End as tmux sends them (ESC [1~, ESC [4~) reach the program as
//   records with no virtual key: no key.
// - Attribute 0x07 is drawn in the terminal's default colours, and a
//   foreground turning white resets the background (W/R after W+/R shows
//   without its red); the job's screens use neither case.
// - Exit codes reach the shell as their low 8 bits.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/job_terminal.hpp"
#include "support/temp_dir.hpp"
#include "support/wine_runner.hpp"

namespace jq {
namespace {

using test::JobInTerminal;

// Starting a program under wine takes a second or two, the first start in
// a fresh prefix far longer; a key's way through tmux, wine's console and
// the program is slowed most by a loaded machine. Both are only guards.
constexpr int kStartMs = 2 * test::kPatienceMs;
constexpr int kKeyMs = test::kPatienceMs;

constexpr const char* kKeyEcho = "e2e/e2e_key_echo.exe";

class WineConsoleKeysTest : public ::testing::Test {
 protected:
  void start(const std::string& variant = "") {
    job_ = std::make_unique<JobInTerminal>(
        folder_.path(), wine_.shell_command(variant.empty() ? std::vector<std::string>{kKeyEcho}
                                                            : std::vector<std::string>{kKeyEcho, variant}));
    // The size line is the last text drawn before the keys are read.
    ASSERT_TRUE(job_->wait_for_text("maxrow=", kStartMs)) << job_->terminal().plain();
  }

  // The codes the program has taken so far.
  std::vector<int> taken() {
    std::istringstream in(test::read_file(folder_.path() / "keys.txt"));
    std::vector<int> codes;
    for (int code; in >> code;) codes.push_back(code);
    return codes;
  }

  // Types one key (tmux's name) and returns the code the program took for
  // it, or "nothing" when it took none in time.
  std::string code_of(const std::string& key) {
    const std::size_t before = taken().size();
    job_->terminal().send_keys({key});
    if (!test::eventually([&] { return taken().size() > before; }, kKeyMs)) return "nothing";
    const std::vector<int> now = taken();
    std::string codes;
    for (std::size_t i = before; i < now.size(); ++i) codes += (codes.empty() ? "" : " ") + std::to_string(now[i]);
    return codes;
  }

  const test::WineRunner wine_;
  test::TempDir folder_;
  std::unique_ptr<JobInTerminal> job_;
};

struct KeyCase {
  const char* key;  // as tmux names it
  int code;
};

// Letters, Enter, Escape, the arrows, the function keys and the editing
// keys, plain and with modifiers.
const KeyCase kKeys[] = {
    {"a", 97},        {"T", 84},      {"t", 116},        {"N", 78},         {"n", 110},    {"Space", 32},
    {"5", 53},        {"Enter", 13},  {"Escape", 27},    {"Up", 5},         {"Down", 24},  {"Left", 19},
    {"Right", 4},     {"F1", 28},     {"F2", -1},        {"F10", -9},       {"F12", -41},  {"Tab", 9},
    {"BTab", 271},    {"BSpace", 8},  {"Delete", 7},     {"IC", 22},        {"PPage", 18}, {"NPage", 3},
    {"C-t", 20},      {"C-a", 1},     {"C-Left", 26},    {"C-Right", 2},    {"S-Up", 425}, {"C-Up", 397},
    {"S-F1", -10},    {"C-F1", -20},  {"M-F1", -30},     {"M-x", 301},      {"M-d", 288},  {"M-1", 376},
    {"M-Enter", 284}, {"M-Tab", 421}, {"M-Escape", 257}, {"M-BSpace", 270},
};

TEST_F(WineConsoleKeysTest, KeysReachInkeyWithTheConsoleCodes) {
  JQ_REQUIRE_WINE_PROGRAM(wine_, kKeyEcho);
  start();
  for (const KeyCase& k : kKeys) {
    EXPECT_EQ(code_of(k.key), std::to_string(k.code)) << "key " << k.key;
  }
  // A key held down arrives as records with a repeat count or as single
  // records; either way every press is one code.
  const std::size_t before = taken().size();
  job_->terminal().send_keys({"x", "x", "x", "Enter"});
  ASSERT_TRUE(test::eventually([&] { return taken().size() >= before + 4; }, kKeyMs));
  const std::vector<int> burst = taken();
  EXPECT_EQ(std::vector<int>(burst.begin() + static_cast<std::ptrdiff_t>(before), burst.end()),
            (std::vector<int>{'x', 'x', 'x', 13}));

  EXPECT_EQ(code_of("q"), "113");
  auto end = job_->wait_for_end(kKeyMs);
  ASSERT_TRUE(end.has_value()) << job_->terminal().plain();
  EXPECT_EQ(end->exit_code, 0);
  EXPECT_EQ(job_->error_output(), "");
}

TEST_F(WineConsoleKeysTest, TheScreenIsTheConsoleBufferInItsColours) {
  JQ_REQUIRE_WINE_PROGRAM(wine_, kKeyEcho);
  start();
  // Wine's console draws the program's screen in pieces; the cursor is put
  // where the program wants it last of all.
  job_->wait_for_screen(
      [](const test::TerminalScreen& s) {
        return s.text(1, 0, 18) == "maxrow=24 maxcol=79" && s.cursor_row == 8 && s.cursor_column == 5;
      },
      kKeyMs);
  const test::TerminalScreen s = test::with_console_colours(job_->screen());
  // Wine's console in an 80 x 25 terminal: buffer and window alike.
  EXPECT_EQ(s.text(1, 0, 18), "maxrow=24 maxcol=79");
  // GR+/B: bright yellow on blue; the rest white on black.
  EXPECT_EQ(s.text(0, 0, 7), "key echo");
  EXPECT_EQ(s.at(0, 0).foreground, 11);
  EXPECT_EQ(s.at(0, 0).background, 4);
  EXPECT_EQ(s.at(1, 0).foreground, 7);
  EXPECT_EQ(s.at(1, 0).background, 0);
  EXPECT_EQ(s.at(24, 79).text, " ");
  // The cursor where the program put it, shown (shape 1).
  EXPECT_EQ(s.cursor_row, 8);
  EXPECT_EQ(s.cursor_column, 5);
  EXPECT_TRUE(s.cursor_visible);
  job_->terminal().send_keys({"q"});
  ASSERT_TRUE(job_->wait_for_end(kKeyMs).has_value());
  // After stop the console keeps what the program showed.
  EXPECT_EQ(job_->screen().text(10, 0, 6), "key=113");
}

TEST_F(WineConsoleKeysTest, AltCWithTheCancelSettingOnEndsTheProgram) {
  JQ_REQUIRE_WINE_PROGRAM(wine_, kKeyEcho);
  start();
  EXPECT_EQ(code_of("a"), "97");
  job_->terminal().send_keys({"M-c"});
  auto end = job_->wait_for_end(kKeyMs);
  ASSERT_TRUE(end.has_value()) << "Alt+C did not end the program";
  EXPECT_EQ(end->exit_code, 3) << "the program ends through its quit path";
  EXPECT_NE(job_->error_output().find("Cancelled at: KEYS (1)"), std::string::npos) << job_->error_output();
  EXPECT_EQ(taken(), std::vector<int>{97}) << "no key is taken for the cancel";
}

TEST_F(WineConsoleKeysTest, AltCWithTheCancelSettingOffIsAKey) {
  JQ_REQUIRE_WINE_PROGRAM(wine_, kKeyEcho);
  start("nocancel");
  EXPECT_EQ(code_of("M-c"), "302");
  EXPECT_EQ(code_of("M-C"), "302");
  EXPECT_EQ(code_of("q"), "113");
  auto end = job_->wait_for_end(kKeyMs);
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->exit_code, 0);
}

}  // namespace
}  // namespace jq
