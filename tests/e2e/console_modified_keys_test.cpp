// Modified keys in a terminal that reports them only to a program that
// asks (tmux with extended-keys on, as xterm's modifyOtherKeys): the
// console asks at start, every modified key of the keyboard table that
// tmux can send gives the console's code, and after the run the terminal
// sends the plain keys again, as it did before.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/job_terminal.hpp"
#include "support/temp_dir.hpp"
#include "support/tmux_session.hpp"

namespace jq {
namespace {

using test::TmuxSession;

struct KeyCase {
  const char* key;  // as tmux names it
  int code;
};

// The keys tmux sends differently once a program asks for modified keys,
// and the other modified keys of the table beside them. Left out: the
// keypad keys (tmux sends them as the plain characters unless the keypad
// is in application mode), Alt with "[" or "O" (a terminal cannot tell
// them from the start of a sequence) and Alt+C (the cancel key, which
// ends the program; the console terminal tests show it).
const KeyCase kKeys[] = {
    // Enter, Tab, Escape, Backspace with modifiers.
    {"C-Enter", 10},
    {"S-Enter", 434},
    {"M-Enter", 284},
    {"C-S-Enter", 10},
    {"C-Tab", 404},
    {"C-S-Tab", 423},
    {"M-Tab", 421},
    {"BTab", 271},
    {"M-Escape", 257},
    {"C-BSpace", 127},
    {"M-BSpace", 270},
    // Ctrl with digits and signs.
    {"C-2", 259},
    {"C-3", 27},
    {"C-4", 28},
    {"C-5", 29},
    {"C-6", 30},
    {"C-7", 31},
    {"C-8", 127},
    {"C--", 398},
    {"C-'", 7},
    // Letters with Ctrl, Shift+Ctrl, Shift, Alt.
    {"C-a", 1},
    {"C-S-a", 1},
    {"C-S-t", 20},
    {"S-a", 'A'},
    {"M-a", 286},
    {"M-A", 286},
    {"C-M-a", 286},
    // Alt with digits and signs.
    {"M-1", 376},
    {"M-0", 385},
    {"M--", 386},
    {"M-=", 387},
    {"M-,", 307},
    {"M-.", 308},
    {"M-/", 309},
    {"M-\\;", 295},  // tmux reads a bare ";" as the end of its command
    {"M-'", 296},
    {"M-`", 297},
    {"M-\\", 299},
    {"M-]", 283},
    // The special keys with Shift, Ctrl and Alt.
    {"S-F1", -10},
    {"C-F2", -21},
    {"M-F3", -32},
    {"S-F11", -42},
    {"C-F12", -45},
    {"C-Up", 397},
    {"M-Down", 416},
    {"S-Left", 424},
    {"C-Right", 2},
    {"S-Home", 430},
    {"C-End", 23},
    {"M-PPage", 409},
    {"C-NPage", 30},
    {"S-IC", 428},
    {"C-DC", 403},
    // A letter above 127 with a modifier: the code page's byte (a ogonek
    // is 0xA5 in code page 852).
    {"C-ą", 0xA5},
    {"M-ą", 0xA5},
};

std::string program() { return std::string(JQ_BUILD_DIR) + "/e2e/e2e_console_screen"; }

class ModifiedKeysTest : public ::testing::Test {
 protected:
  // The program starts when the test has set the terminal up (a line
  // typed into `read`). After it the shell compares the line settings
  // with those from before, then reads the next key raw and shows its
  // first byte in hexadecimal: the plain key's byte if the request for
  // modified keys was taken back, the Escape of a sequence if not.
  void start(const std::string& arguments = "") {
    const std::string run =
        "JQ_KEY_LOG=" + test::shell_quote(log_.file("keys")) + " " + test::shell_quote(program()) + " " + arguments;
    session_ = std::make_unique<TmuxSession>(
        "sh -c " + test::shell_quote("before=$(stty -g); printf 'READY? '; read go; " + run +
                                     "; if [ \"$(stty -g)\" = \"$before\" ]; then echo MODES=SAME; "
                                     "else echo MODES=CHANGED; fi; stty raw -echo; printf 'KEYREAD:'; "
                                     "dd bs=1 count=1 2>/dev/null | od -An -tx1; exec sleep 3600"));
    session_->tmux("set-option -g extended-keys on");
    ASSERT_TRUE(session_->wait_for_text("READY?")) << session_->plain();
    session_->send_keys({"Enter"});
    ASSERT_TRUE(session_->wait_for_text("Zmienielem")) << session_->plain();
  }

  // After the run: the line settings as before, and Ctrl+2 as a terminal
  // sends it to a program that did not ask: NUL (an Escape, 1b, would
  // start the sequence of a modified key).
  void expect_given_back(const std::string& way) {
    ASSERT_TRUE(session_->wait_for_text("KEYREAD:")) << way << "\n" << session_->plain();
    EXPECT_NE(session_->plain().find("MODES=SAME"), std::string::npos) << way << "\n" << session_->plain();
    session_->send_keys({"C-2"});
    EXPECT_TRUE(session_->wait_for_text("KEYREAD: 00")) << way << "\n" << session_->plain();
  }

  std::vector<int> logged() {
    std::vector<int> codes;
    std::istringstream in(log_.read("keys"));
    for (int code; in >> code;) codes.push_back(code);
    return codes;
  }

  // The code the key gave: the next line of the log.
  std::string code_of(const std::string& key) {
    const std::size_t before = logged().size();
    session_->send_keys({key});
    test::eventually([&] { return logged().size() > before; }, test::kPatienceMs);
    const std::vector<int> codes = logged();
    if (codes.size() != before + 1) return "(" + std::to_string(codes.size() - before) + " codes)";
    return std::to_string(codes.back());
  }

  test::TempDir log_;
  std::unique_ptr<TmuxSession> session_;
};

TEST_F(ModifiedKeysTest, EveryModifiedKeyGivesItsCode) {
  start();
  for (const KeyCase& c : kKeys) EXPECT_EQ(code_of(c.key), std::to_string(c.code)) << c.key;
  ASSERT_EQ(code_of("q"), "113");
  expect_given_back("q");
}

// The request is taken back however the run ends: the cancel key, the
// close signal, a crash.
TEST_F(ModifiedKeysTest, EveryWayOutTakesTheRequestBack) {
  struct Way {
    const char* what;
    const char* arguments;
    std::function<void()> end;
  };
  const Way ways[] = {
      {"Alt+C", "", [this] { session_->send_keys({"M-c"}); }},
      {"SIGTERM", "",
       [this] {
         const std::string row = session_->capture().text(1, 0, 20);
         ASSERT_NE(row.find("pid="), std::string::npos) << row;
         kill(std::stoi(row.substr(row.find('=') + 1)), SIGTERM);
       }},
      {"abort", "abort", [this] { session_->send_keys({"x"}); }},
  };
  for (const Way& way : ways) {
    start(way.arguments);
    if (std::string(way.arguments).empty()) {
      // The request is in force while the program runs.
      EXPECT_EQ(code_of("C-2"), "259") << way.what;
    }
    way.end();
    expect_given_back(way.what);
  }
}

}  // namespace
}  // namespace jq
