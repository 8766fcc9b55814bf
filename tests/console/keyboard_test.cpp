// INKEY's waiting rules, the type-ahead buffer, the cancel keys and the
// looks at the keyboard while the job works, on the memory console with a
// clock of its own: waits take no real time and their lengths are exact.
#include "console/keyboard.hpp"

#include <gtest/gtest.h>

#include "console/console_state.hpp"
#include "console/key_table.hpp"
#include "console/typeahead.hpp"
#include "console_fixture.hpp"
#include "runtime/call_stack.hpp"
#include "runtime/error_stream.hpp"

namespace jq {
namespace {

class KeyboardTest : public test::ConsoleFixture {
 protected:
  void SetUp() override {
    ConsoleFixture::SetUp();
    device_->run_own_clock();
    set_error_stream([this](std::string_view bytes) { error_stream_ += bytes; });
  }
  void TearDown() override {
    set_error_stream(nullptr);
    ConsoleFixture::TearDown();
  }
  static int code(const Item& item) { return static_cast<int>(item.as_int64()); }
  // Milliseconds an INKEY call took by the console's clock, and its code.
  std::pair<std::int64_t, int> timed(std::span<const Item> arguments) {
    std::int64_t start = device_->now_ms();
    int result = code(INKEY(arguments));
    return {device_->now_ms() - start, result};
  }
  std::string error_stream_;
};

TEST_F(KeyboardTest, KeysComeInTheOrderTyped) {
  for (int key : {84, 116, 78, 110, 13, 27}) device_->play(key);
  for (int key : {84, 116, 78, 110, 13, 27}) EXPECT_EQ(code(INKEY()), key);
  EXPECT_EQ(code(INKEY()), 0);
}

TEST_F(KeyboardTest, NoArgumentNeverWaits) {
  device_->play_when_waiting('x');
  EXPECT_EQ(code(INKEY()), 0);
  EXPECT_EQ(record_->waits, 0);
  EXPECT_EQ(code(INKEY(args(1))), 'x');  // typed into the first wait
}

TEST_F(KeyboardTest, ASecondsLimitWaitsAtMostThatLong) {
  auto [took, result] = timed(args(0.2));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(took, 200);
}

TEST_F(KeyboardTest, AKeyEndsALimitedWait) {
  device_->play_when_waiting('k');
  auto [took, result] = timed(args(60));
  EXPECT_EQ(result, 'k');
  EXPECT_EQ(record_->waits, 1) << "the key ended the first idle round";
  EXPECT_EQ(took, 0) << "the key ended the wait at once";
}

TEST_F(KeyboardTest, LessThanAMillisecondWaitsForAKey) {
  for (const Item& seconds : {Item(0), Item(0.0005), Item(-3), Item("text")}) {
    record_->waits = 0;
    device_->play_when_waiting('z');
    EXPECT_EQ(code(INKEY(std::span<const Item>(&seconds, 1))), 'z') << seconds.type_letter();
    EXPECT_EQ(record_->waits, 1) << seconds.type_letter();
  }
}

// Calls that must not wait: a key typed into a wait never reaches them.
TEST_F(KeyboardTest, TwoArgumentsWaitOnlyWithANumberFirstAndAMaskWithoutEventsNeverWaits) {
  device_->play_when_waiting('y');
  for (const auto& arguments : {args("text", 128), args(0, 512), args(5, 0)}) {
    EXPECT_EQ(code(INKEY(arguments)), 0) << arguments[0].type_letter() << " " << arguments[1].as_int64();
  }
  EXPECT_EQ(record_->waits, 0);
}

TEST_F(KeyboardTest, TheMaskComesFromTheSettingOrTheArgument) {
  INKEY();
  EXPECT_EQ(record_->masks.back(), 128);
  SET(args(Set::event_mask, 255));
  INKEY();
  EXPECT_EQ(record_->masks.back(), 255);
  INKEY(args(0.01, 2));
  EXPECT_EQ(record_->masks.back(), 2);
}

TEST_F(KeyboardTest, MouseCodesOnlyWhenTheMaskAsksForThem) {
  device_->play_mouse(test::MemoryConsole::Mouse::left_down, 3, 4);
  device_->play('a');
  EXPECT_EQ(code(INKEY()), 'a');  // keyboard only: the click is passed over
  device_->play_mouse(test::MemoryConsole::Mouse::left_down, 3, 4);
  device_->play_mouse(test::MemoryConsole::Mouse::left_up, 3, 4);
  device_->play_mouse(test::MemoryConsole::Mouse::right_down, 5, 6);
  device_->play_mouse(test::MemoryConsole::Mouse::right_up, 5, 6);
  device_->play_mouse(test::MemoryConsole::Mouse::move, 7, 8);
  for (int expected : {1002, 1003, 1004, 1005, 1001}) EXPECT_EQ(code(INKEY(args(Item(), 255))), expected);
  EXPECT_EQ(console_device().mouse_row(), 7);
  EXPECT_EQ(console_device().mouse_column(), 8);
}

TEST_F(KeyboardTest, TheBreakKeyCancelsTheRun) {
  ProcFrame outer("MAIN", "JQ");
  outer.at(12);
  device_->play_break();
  device_->play('a');
  EXPECT_EQ(code(INKEY(args(1))), 0);
  EXPECT_TRUE(quit_requested());
  EXPECT_EQ(error_stream_, "\r\nCancelled at: MAIN (12)\r\n");
  // While the quit is pending every wait ends at once.
  const int waits = record_->waits;
  EXPECT_EQ(code(INKEY(args(0))), 0);
  EXPECT_EQ(record_->waits, waits);
}

TEST_F(KeyboardTest, AltCCancelsOrIsAKeyByTheCancelSetting) {
  device_->play(key::kAltC);
  EXPECT_EQ(code(INKEY(args(1))), 0);
  EXPECT_TRUE(quit_requested());
  EXPECT_EQ(console_state().typeahead.take(), 3);  // stored in its place
  clear_quit_request();
  error_stream_.clear();
  SET(args(Set::cancel, false));
  device_->play(key::kAltC);
  EXPECT_EQ(code(INKEY(args(1))), key::kAltC);
  device_->play_break();
  device_->play('b');
  EXPECT_EQ(code(INKEY(args(1))), 'b');  // the break is dropped
  EXPECT_FALSE(quit_requested());
  EXPECT_EQ(error_stream_, "");
}

TEST_F(KeyboardTest, CtrlCIsAnOrdinaryKey) {
  device_->play(3);
  EXPECT_EQ(code(INKEY(args(1))), 3);
  EXPECT_FALSE(quit_requested());
}

TEST_F(KeyboardTest, WithoutAKeyboardAWaitWithoutLimitEndsAtOnce) {
  device_->set_keyboard_present(false);
  EXPECT_EQ(code(INKEY(args(0))), 0);
  EXPECT_EQ(record_->waits, 0);
  auto [limited, none] = timed(args(0.15));  // a limit is still waited out
  EXPECT_EQ(none, 0);
  EXPECT_EQ(limited, 150);
}

// While the job works the console is looked at between its statements,
// promptly but not at every one: a look costs a system call on a real
// console, a statement far less. Promptly means here: once the clock has
// moved on by kPromptMs, within kPromptStatements statements (a pass runs
// thousands of statements a second).
constexpr int kPromptMs = 50;
constexpr int kPromptStatements = 100;
// Statements a pass has run before a key comes: any number, not a round
// one, so that no rhythm of the looks happens to fall on the key.
constexpr int kLongPass = 1237;

class JobLooksTest : public KeyboardTest {
 protected:
  // The statements of a long pass: the hook at each boundary.
  static void work(int statements) {
    for (int i = 0; i < statements; ++i) poll_console();
  }
  // A pass that has run a while, the clock standing still since its last
  // look; then `code` is typed and the clock moves on by kPromptMs.
  void type_during_a_long_pass(int code) {
    device_->advance(kPromptMs);
    work(kLongPass);
    device_->play(code);
    device_->advance(kPromptMs);
  }
};

TEST_F(JobLooksTest, KeysTypedWhileTheJobWorksWaitForInkey) {
  device_->advance(kPromptMs);
  work(kLongPass);
  device_->play('1');
  device_->play('2');
  device_->advance(kPromptMs);
  work(kPromptStatements);
  EXPECT_EQ(console_state().typeahead.take(), '1');
  EXPECT_EQ(console_state().typeahead.take(), '2');
}

// The looks follow the clock, not the statements: with the clock standing
// still, a hundred thousand statements look at the console at most once.
TEST_F(JobLooksTest, ManyStatementsWithinAMomentLookAtTheConsoleAtMostOnce) {
  device_->advance(kPromptMs);
  work(kPromptStatements);
  const std::size_t looked = record_->masks.size();
  ASSERT_GT(looked, 0u) << "no look at all";
  device_->play('x');
  work(100000);
  EXPECT_EQ(record_->masks.size(), looked) << "looked again while the clock stood still";
  EXPECT_TRUE(console_state().typeahead.empty());
  device_->advance(kPromptMs);
  work(kPromptStatements);
  EXPECT_EQ(code(INKEY()), 'x');
}

// Alt+C and the break key stop a long pass promptly, at a statement
// boundary, and the cancel report names the statement it stopped at.
TEST_F(JobLooksTest, ACancelKeyStopsALongPassPromptly) {
  struct Case {
    const char* name;
    bool break_key;
  };
  for (const Case& c : {Case{"Alt+C", false}, Case{"break", true}}) {
    SCOPED_TRACE(c.name);
    clear_quit_request();
    error_stream_.clear();
    ProcFrame frame("INIT_DBF", "JQ");
    device_->advance(kPromptMs);
    for (int i = 0; i < kLongPass; ++i) frame.at(4);
    if (c.break_key) {
      device_->play_break();
    } else {
      device_->play(key::kAltC);
    }
    device_->advance(kPromptMs);
    int statements = 0;
    EXPECT_THROW(for (; statements < kPromptStatements; ++statements) frame.at(statements % 2 == 0 ? 5 : 6),
                 QuitUnwind);
    EXPECT_LT(statements, kPromptStatements);
    const std::string line = statements % 2 == 0 ? "5" : "6";
    EXPECT_EQ(error_stream_, "\r\nCancelled at: INIT_DBF (" + line + ")\r\n");
    EXPECT_TRUE(console_state().typeahead.empty());
  }
}

TEST_F(JobLooksTest, NoLooksWhileTheJobWorksWithTheCancelSettingOff) {
  SET(args(Set::cancel, false));
  type_during_a_long_pass(key::kAltC);
  work(kPromptStatements);
  EXPECT_FALSE(quit_requested());
  EXPECT_EQ(code(INKEY()), key::kAltC);
}

TEST(TypeaheadTest, HoldsOneKeyLessThanItsSlots) {
  TypeaheadBuffer buffer(4);
  for (int code : {1, 2, 3, 4, 5}) buffer.store(code);
  EXPECT_EQ(buffer.take(), 1);
  EXPECT_EQ(buffer.take(), 2);
  EXPECT_EQ(buffer.take(), 3);
  EXPECT_EQ(buffer.take(), 0);  // 4 and 5 were lost
  buffer.store(0);
  EXPECT_TRUE(buffer.empty());
  for (int round = 0; round < 10; ++round) {  // wraps around
    buffer.store(100 + round);
    EXPECT_EQ(buffer.take(), 100 + round);
  }
}

TEST(TypeaheadTest, TheDefaultHoldsFortyNineKeys) {
  TypeaheadBuffer buffer;
  for (int code = 1; code <= 60; ++code) buffer.store(code);
  int taken = 0;
  while (buffer.take() != 0) ++taken;
  EXPECT_EQ(taken, 49);
}

TEST(TypeaheadTest, ZeroOrOneSlotKeepsOnlyTheMostRecentKey) {
  for (int slots : {0, 1, -5}) {
    TypeaheadBuffer buffer(slots);
    buffer.store(7);
    buffer.store(8);
    EXPECT_EQ(buffer.take(), 8) << slots;
    EXPECT_EQ(buffer.take(), 0) << slots;
  }
}

TEST(TypeaheadTest, ResizingKeepsTheOldestKeysThatFit) {
  TypeaheadBuffer buffer(10);
  for (int code = 1; code <= 6; ++code) buffer.store(code);
  buffer.resize(4);
  EXPECT_EQ(buffer.take(), 1);
  EXPECT_EQ(buffer.take(), 2);
  EXPECT_EQ(buffer.take(), 3);
  EXPECT_EQ(buffer.take(), 0);
}

TEST_F(JobLooksTest, TheTypeaheadSettingResizesTheBuffer) {
  SET(args(Set::typeahead, 3));
  type_during_a_long_pass('a');
  device_->play('b');
  device_->play('c');
  work(kPromptStatements);
  EXPECT_EQ(code(INKEY()), 'a');
  EXPECT_EQ(code(INKEY()), 'b');
  EXPECT_EQ(code(INKEY()), 0);
}

}  // namespace
}  // namespace jq
