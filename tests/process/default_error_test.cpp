// DEFERROR's rules in order, ERRORMESSAGE and ARGUMENTS, on the memory
// console with the dialog answered by keys.
#include "process/default_error.hpp"

#include <gtest/gtest.h>

#include "../job/job_fixture.hpp"
#include "console/alert.hpp"
#include "console/screen.hpp"
#include "job/jq.hpp"
#include "job/locks.hpp"
#include "runtime/arithmetic.hpp"
#include "runtime/call_stack.hpp"
#include "runtime/switches.hpp"
#include "runtime/text.hpp"
#include "support/env.hpp"
#include "support/number_texts.hpp"

namespace jq {
namespace {

// Drives DEFERROR, ERRORMESSAGE and ARGUMENTS with errors built by new_runtime_error, on the
// JobTest fixture's memory console and key device. Keys queued through answer_dialog are played
// only once the dialog's " Quit " text is on screen, and record_->shown_at_key holds the screen as
// it stood at each key read, so one test can answer the dialog and then check what it showed. The
// outcome is read back through the value DEFERROR returns and through NETERR, quit_requested and
// error_level.
class DefaultErrorTest : public test::JobTest {
 protected:
  // The texts of every row of the screen, joined by new lines.
  static std::string screen_text(const ScreenBuffer& screen) {
    // The loop is fixed at 25 rows, and every text search in these tests runs over the string it
    // builds.
    std::string out;
    for (int row = 0; row < 25; ++row) out += test::row_text(screen, row) + "\n";
    return out;
  }
  // at() throws std::out_of_range when fewer than n + 1 screens were recorded, so a dialog that
  // never appeared fails the test instead of reading past the end.
  std::string shown_when_key_read(std::size_t n) const { return screen_text(record_->shown_at_key.at(n)); }
  // Keys typed into the error dialog, each once the dialog is on the
  // console again.
  void answer_dialog(std::initializer_list<int> keys) {
    // Each key waits for " Quit " to be shown, so in {27, 'r'} the 'r' is read only after Escape
    // has brought the dialog back.
    for (int key : keys) device_->play_when_shown(" Quit ", key);
  }
  int presents_before_ = 0;
};

TEST_F(DefaultErrorTest, ZeroDivisorYieldsZeroQuietly) {
  // Dividing by zero yields 0 with no error, and no key read is recorded because no dialog opened.
  const Item result = item_divide(Item(7), Item(0));
  EXPECT_TRUE(result.is_number());
  EXPECT_EQ(result.as_double(), 0.0);
  EXPECT_EQ(item_modulus(Item(7), Item(0)).as_double(), 0.0);
  EXPECT_TRUE(record_->shown_at_key.empty());
}

TEST_F(DefaultErrorTest, TheTwoQuietFailuresOfSharedUseSetNeterr) {
  struct Case {
    ErrorSpec fields;
    bool quiet;
  };
  // Each non-quiet case differs from the first quiet one in a single field, either kCanDefault
  // dropped or oscode 32 changed to 2, to show that both are needed for the quiet path.
  const Case cases[] = {
      {{.gencode = 21, .subcode = 1001, .subsystem = "DBFNTX", .oscode = 32, .flags = kCanRetry | kCanDefault}, true},
      {{.gencode = 40, .subcode = 1024, .subsystem = "DBFNTX", .flags = kCanDefault}, true},
      // Without can-default neither is quiet: the dialog offers Quit only.
      {{.gencode = 21, .subcode = 1001, .subsystem = "DBFNTX", .oscode = 32, .flags = kCanRetry}, false},
      {{.gencode = 21, .subcode = 1001, .subsystem = "DBFNTX", .oscode = 2, .flags = kCanDefault}, false},
  };
  for (const Case& c : cases) {
    // NETERR is cleared before each case, so the check after DEFERROR sees only what this case
    // set.
    NETERR(Item(false));
    ErrorObject error = new_runtime_error(c.fields);
    if (c.quiet) {
      // A quiet failure returns .F., takes the default, and sets NETERR without showing the
      // dialog.
      EXPECT_FALSE(DEFERROR(error).as_logical());
      EXPECT_TRUE(NETERR().as_logical());
      EXPECT_TRUE(record_->shown_at_key.empty());
    } else {
      // Escape shows the same dialog again; then the choice the error
      // allows besides Quit.
      const bool can_retry = (c.fields.flags & kCanRetry) != 0;
      // With kCanRetry the second key is 'r' and DEFERROR returns .T.; without it 'd' chooses
      // Default and the result is .F.
      answer_dialog({27, can_retry ? 'r' : 'd'});
      const Item answer = DEFERROR(error);
      EXPECT_FALSE(NETERR().as_logical());
      // One screen for Escape and one for the choice; clearing them keeps the next case's count
      // from starting at 2.
      EXPECT_EQ(record_->shown_at_key.size(), 2u);
      // Zero unread keys means every queued key was used, and none is left over for the next case.
      EXPECT_EQ(device_->unread(), 0u);
      record_->shown_at_key.clear();
      EXPECT_EQ(answer.as_logical(), can_retry);
      EXPECT_FALSE(quit_requested());
    }
  }
}

TEST_F(DefaultErrorTest, TheDialogOffersWhatTheErrorAllowsAndEscapeShowsItAgain) {
  ErrorObject error = new_runtime_error({.gencode = 21,
                                         .subcode = 1001,
                                         .subsystem = "DBFNTX",
                                         .filename = "jq.dbf",
                                         .oscode = 2,
                                         .flags = kCanRetry | kCanDefault});
  // Escape comes first, so both recorded screens can be compared.
  answer_dialog({27, 'r'});
  EXPECT_TRUE(DEFERROR(error).as_logical());
  ASSERT_EQ(record_->shown_at_key.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const std::string shown = shown_when_key_read(i);
    // Both screens carry the same text, which shows that Escape redraws the dialog and does not
    // change it.
    EXPECT_NE(shown.find("Error DBFNTX/1001  Open error: jq.dbf"), std::string::npos) << shown;
    EXPECT_NE(shown.find("(DOS Error 2)"), std::string::npos);
    EXPECT_NE(shown.find(" Quit    Retry    Default "), std::string::npos) << shown;
  }
  // 'd' chooses Default, which DEFERROR reports as .F.
  answer_dialog({'d'});
  EXPECT_FALSE(DEFERROR(error).as_logical());

  // No flags are set, so neither Retry nor Default is offered.
  ErrorObject lock_required = new_runtime_error({.gencode = 38, .subcode = 1022, .subsystem = "DBFNTX"});
  answer_dialog({13});  // Enter takes the only choice, Quit
  EXPECT_FALSE(DEFERROR(lock_required).as_logical());
  EXPECT_TRUE(quit_requested());  // raise_error ends the process on this
  // Index 3 because screens 0 and 1 come from the first call and 2 from the 'd' answer, which
  // leaves 3 for this dialog.
  const std::string shown = shown_when_key_read(3);
  EXPECT_NE(shown.find("Error DBFNTX/1022  Lock required"), std::string::npos) << shown;
  EXPECT_NE(shown.find(" Quit "), std::string::npos);
  EXPECT_EQ(shown.find("Retry"), std::string::npos);
  EXPECT_EQ(shown.find("Default"), std::string::npos);
}

TEST_F(DefaultErrorTest, QuitWritesTheConsoleLinesTheLogAndLevelOne) {
  // The job's open of a missing table, answered with Quit.
  answer_dialog({'q'});
  // MAIN opens the missing table, and Quit makes the fixture throw HandlerQuit in place of ending
  // the process.
  EXPECT_THROW(MAIN(), test::HandlerQuit);
  EXPECT_EQ(error_level(), 1);
  EXPECT_TRUE(quit_requested());
  auto line = [this](int row) { return std::string(trim_right_blanks(test::row_text(screen(), row))); };
  // QOUT wrote from the top left of the cleared screen: a line break first.
  EXPECT_EQ(line(0), "");
  EXPECT_EQ(line(1), "Error DBFNTX/1001  Open error: jq.dbf (DOS Error 2)");
  EXPECT_EQ(line(2), "");
  // The call lines run from the raising routine out to MAIN, each with its line number in brackets
  // and its module.
  EXPECT_EQ(line(3), "Error at ...: DBUSEAREA(0) in Module: dbcmd");
  EXPECT_EQ(line(4), "Called from : NET_USE(6) in Module: locks");
  EXPECT_EQ(line(5), "Called from : INIT_DBF(2) in Module: JQ");
  EXPECT_EQ(line(6), "Called from : MAIN(8) in Module: JQ");
  EXPECT_EQ(line(7), "");
  // Quit also leaves error.log in the job's folder.
  EXPECT_TRUE(dir_.exists("error.log"));
}

TEST_F(DefaultErrorTest, NoAlertSwitchTakesTheQuitPathAtOnce) {
  // The switch is put into CORVANE, and then the argument vector and the alert switch are reset so
  // DEFERROR reads it in this run.
  test::set_env("CORVANE", "//NOALERT");
  set_argument_vector({"jqjob"});
  reset_alert_switch();
  ErrorObject error = new_runtime_error({.gencode = 21, .subcode = 1001, .flags = kCanRetry | kCanDefault});
  // The quit path is taken at once even though the error allows Retry and Default.
  EXPECT_FALSE(DEFERROR(error).as_logical());
  EXPECT_TRUE(quit_requested());
  EXPECT_TRUE(record_->shown_at_key.empty());
  EXPECT_EQ(error_level(), 1);
  // Undoes the environment and the arguments for the tests that follow.
  test::unset_env("CORVANE");
  set_argument_vector({"jqjob"});
}

TEST(ErrorMessage, Lines) {
  struct Case {
    ErrorSpec fields;
    const char* expected;
  };
  // The subsystem shows BASE when it is empty, a filename wins over an operation, gencode 9 leaves
  // the text after the two blanks empty, and severity 1 gives Warning in place of Error.
  const Case cases[] = {
      {{.gencode = 21, .subcode = 1001, .subsystem = "DBFNTX", .filename = "jq.dbf"},
       "Error DBFNTX/1001  Open error: jq.dbf"},
      {{.gencode = 1, .subcode = 1075, .operation = ">"}, "Error BASE/1075  Argument error: >"},
      {{.gencode = 1, .subcode = 1075, .operation = ">", .filename = "x.dbf"},
       "Error BASE/1075  Argument error: x.dbf"},
      {{.gencode = 35, .subcode = 2001, .subsystem = "DBCMD"}, "Error DBCMD/2001  Workarea not in use"},
      {{.gencode = 9, .subcode = 7}, "Error BASE/7  "},
      {{.gencode = 1, .subcode = 3, .severity = 1}, "Warning BASE/3  Argument error"},
  };
  for (const Case& c : cases) EXPECT_EQ(ERRORMESSAGE(new_runtime_error(c.fields)).as_string(), c.expected);
}

TEST(ErrorMessage, Arguments) {
  // This plain TEST has no fixture, so settings are made before ARGUMENTS is called.
  create_settings();
  // An error with no arguments gives the empty string.
  EXPECT_EQ(ARGUMENTS(new_runtime_error({})).as_string(), "");
  ErrorObject error = new_runtime_error({.args = std::vector<Item>{Item(5), Item("AB"), Item(), Item(true),
                                                                   Item::date(2451545), Item::floating(2.5, 10, 2)}});
  EXPECT_EQ(ARGUMENTS(error).as_string(),
            " [ 1] = Type: N Val:          5"
            " [ 2] = Type: C Val: AB"
            " [ 3] = Type: U"
            " [ 4] = Type: L Val: .T."
            " [ 5] = Type: D Val: 20000101"
            " [ 6] = Type: N Val:          2.50");  // 13 wide: width 10 counts the part before the point
  // number_texts pairs each value with its padded text, and ARGUMENTS keeps that padding after
  // "Val: ".
  for (const test::NumberText& n : test::number_texts()) {
    EXPECT_EQ(ARGUMENTS(new_runtime_error({.args = std::vector<Item>{n.value}})).as_string(),
              " [ 1] = Type: N Val: " + n.text)
        << n.what;
  }
}

}  // namespace
}  // namespace jq
