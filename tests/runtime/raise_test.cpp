// The raising protocol: error object start values, answers, TRIES, the
// nesting limit, quits inside the handler and the internal errors.
#include "runtime/raise.hpp"

#include <gtest/gtest.h>

#include "runtime/call_stack.hpp"
#include "runtime/error_object.hpp"
#include "runtime/run_state.hpp"
#include "runtime/settings.hpp"
#include "support/error_recorder.hpp"

namespace jq {
namespace {

// Each test starts from fresh settings, no pending quit and error level 0, so a SET or a quit left
// by one test (the nesting test changes setting 108, the quit test leaves a quit request) does not
// reach the next.
class RaiseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    create_settings();
    clear_quit_request();
    set_error_level(0);
  }
  // The quit action must be removed after each test because the quit test installs one that
  // throws, and it would fire again in any later handler that quits.
  void TearDown() override {
    clear_quit_request();
    install_handler_quit_action(nullptr);
  }
};

// With no ProcFrame alive, the error has no procname or procline; the second half checks that the
// innermost frame is the one recorded.
TEST_F(RaiseTest, NewErrorHasStartValuesAndTheRunningRoutine) {
  ErrorObject bare = new_runtime_error({});
  EXPECT_FALSE(bare.args.has_value());
  EXPECT_FALSE(bare.can_default || bare.can_retry || bare.can_substitute);
  EXPECT_TRUE(bare.cargo.is_nil());
  EXPECT_EQ(bare.description, "Unknown error");  // text of generic code 0
  EXPECT_EQ(bare.filename, "");
  EXPECT_EQ(bare.gencode, 0);
  EXPECT_EQ(bare.operation, "");
  EXPECT_EQ(bare.oscode, 0);
  EXPECT_EQ(bare.severity, 2);
  EXPECT_EQ(bare.subcode, 0);
  EXPECT_EQ(bare.subsystem, "BASE");
  EXPECT_EQ(bare.tries, 0);
  EXPECT_FALSE(bare.procname.has_value());  // nothing is running
  EXPECT_FALSE(bare.procline.has_value());

  ProcFrame outer("NET_USE", "locks");
  outer.at(17);
  ProcFrame inner("DBUSEAREA", "dbcmd");
  ErrorObject e = new_runtime_error({.gencode = 21,
                                     .subcode = 1001,
                                     .subsystem = "DBFNTX",
                                     .filename = "jq.dbf",
                                     .oscode = 2,
                                     .flags = kCanRetry | kCanDefault});
  // No description was given, so it comes from the generic text of gencode 21.
  EXPECT_EQ(e.description, "Open error");
  EXPECT_EQ(e.subsystem, "DBFNTX");
  EXPECT_EQ(e.flags(), kCanRetry | kCanDefault);
  EXPECT_EQ(*e.procname, "DBUSEAREA");
  EXPECT_EQ(*e.procline, 0);
  EXPECT_EQ(e.modulename, "dbcmd");
  EXPECT_EQ(e.stack_depth, 2u);
}

TEST_F(RaiseTest, GenericTexts) {
  const std::pair<int, const char*> cases[] = {
      {0, "Unknown error"},
      {1, "Argument error"},
      {5, "Zero divisor"},
      {9, ""},
      {10, ""},
      {14, "Variable does not exist"},
      {19, ""},
      {21, "Open error"},
      {26, ""},
      {29, ""},
      {32, "Corruption detected"},
      {38, "Lock required"},
      {40, "Append lock failed"},
      {41, "Lock Failure"},
      {42, ""},
      {45, ""},
      {46, "array access"},
      {50, "conditional"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(generic_error_text(code), text) << code;
  // An explicit description wins over the generic text for the same code.
  EXPECT_EQ(new_runtime_error({.gencode = 21, .description = "own"}).description, "own");
}

TEST_F(RaiseTest, RetryAndDefaultAnswers) {
  test::ErrorRecorder recorder;
  ErrorObject e = new_runtime_error({.gencode = 21, .flags = kCanRetry | kCanDefault});
  // Trace: raise 1 is seen with tries 0, the answer is retry and tries becomes 1; raise 2 is seen
  // with 1, the answer is retry and tries becomes 2; raise 3 gets the default answer and tries
  // stays 2.
  recorder.answer_retry(2);
  EXPECT_EQ(raise_error(e), ErrorAnswer::retry);
  EXPECT_EQ(raise_error(e), ErrorAnswer::retry);
  EXPECT_EQ(e.tries, 2);
  EXPECT_EQ(raise_error(e), ErrorAnswer::default_answer);
  EXPECT_EQ(e.tries, 2);
  EXPECT_EQ(recorder.errors().size(), 3u);
  EXPECT_EQ(recorder.errors()[1].tries, 1);  // the handler sees the count so far
  // The depth is back to 0 once each raise has returned, so nested raises count from zero again.
  EXPECT_EQ(error_handler_depth(), 0);
}

TEST_F(RaiseTest, ErrorBlockReturnsThePreviousHandler) {
  install_error_handler(nullptr);
  int calls = 0;
  ErrorHandler first = [&](ErrorObject&) {
    ++calls;
    return Item(false);
  };
  // With no handler installed, installing one returns an empty handler.
  EXPECT_FALSE(static_cast<bool>(ERRORBLOCK(first)));
  ErrorHandler current = ERRORBLOCK();
  ASSERT_TRUE(static_cast<bool>(current));
  ErrorObject e = new_runtime_error({.flags = kCanDefault});
  current(e);
  EXPECT_EQ(calls, 1);
  // Installing a new handler returns the one before it, here first, so calling it bumps calls to
  // 2.
  ErrorHandler previous = ERRORBLOCK([](ErrorObject&) { return Item(true); });
  previous(e);
  EXPECT_EQ(calls, 2);
  install_error_handler(nullptr);
}

TEST_F(RaiseTest, SubstituteReturnsTheHandlersValue) {
  install_error_handler([](ErrorObject&) { return Item(0); });
  ErrorObject e = new_runtime_error({.gencode = 5, .subcode = 1340, .operation = "/", .flags = kCanSubstitute});
  // The handler's value comes back unchanged as the substitute result, in the way a zero divisor
  // could yield 0.
  Item value = raise_error_substitute(e);
  EXPECT_TRUE(value.is_number());
  EXPECT_EQ(value.as_int64(), 0);
  install_error_handler(nullptr);
}

TEST_F(RaiseTest, AQuitInsideTheHandlerRunsTheQuitActionBeforeReturning) {
  bool shut_down = false;
  install_handler_quit_action([&] {
    shut_down = true;
    throw QuitUnwind{};  // stands in for ending the process
  });
  install_error_handler([](ErrorObject&) {
    __QUIT();
    return Item(false);
  });
  ErrorObject e = new_runtime_error({.flags = kCanDefault});
  // The quit action throws out of the handler, so raise_error leaves by exception; the depth check
  // below shows the nesting count is undone on that path too.
  EXPECT_THROW(raise_error(e), QuitUnwind);
  EXPECT_TRUE(shut_down);
  EXPECT_EQ(error_handler_depth(), 0);
  install_error_handler(nullptr);
}

// The unrecoverable cases end the process with exit code 1 and the
// "Unrecoverable error" report on the error stream.
using RaiseDeathTest = RaiseTest;

TEST_F(RaiseDeathTest, NoHandlerIs9002) {
  install_error_handler(nullptr);
  ErrorObject e = new_runtime_error({.flags = kCanDefault});
  // With no handler installed, raising is fatal with 9002 in the death test's child.
  EXPECT_EXIT(raise_error(e), ::testing::ExitedWithCode(1), "Unrecoverable error 9002: No ERRORBLOCK\\(\\) for error");
}

TEST_F(RaiseDeathTest, AnswersTheErrorDoesNotAllowAre9001) {
  struct Case {
    unsigned flags;
    Item answer;
  };
  // Each pairs flags with an answer they do not permit: true without kCanRetry, false without
  // kCanDefault, a number or NIL from plain raise_error, and false with kCanSubstitute set.
  const Case cases[] = {{kCanDefault, Item(true)},
                        {kCanRetry, Item(false)},
                        {kCanRetry | kCanDefault, Item(1)},
                        {kCanRetry | kCanDefault, Item()},
                        {kCanSubstitute | kCanDefault | kCanRetry, Item(false)}};
  for (const Case& c : cases) {
    install_error_handler([answer = c.answer](ErrorObject&) { return answer; });
    ErrorObject e = new_runtime_error({.flags = c.flags});
    EXPECT_EXIT(raise_error(e), ::testing::ExitedWithCode(1), "Unrecoverable error 9001: Error recovery failure");
  }
  install_error_handler([](ErrorObject&) { return Item(1); });
  ErrorObject e = new_runtime_error({.flags = kCanDefault});
  // A substituted value from raise_error_substitute is refused when the error lacks
  // kCanSubstitute.
  EXPECT_EXIT(raise_error_substitute(e), ::testing::ExitedWithCode(1), "9001");
  install_error_handler(nullptr);
}

TEST_F(RaiseDeathTest, TheNinthNestedErrorIs9003) {
  // A handler that raises again from inside itself.
  install_error_handler([](ErrorObject&) -> Item {
    // Every handler call raises again, so the nesting never ends on its own and the limit ends the
    // process.
    ErrorObject inner = new_runtime_error({.flags = kCanDefault});
    raise_error(inner);
    return Item(false);
  });
  ErrorObject e = new_runtime_error({.flags = kCanDefault});
  EXPECT_EXIT(raise_error(e), ::testing::ExitedWithCode(1),
              "Unrecoverable error 9003: Too many recursive error handler calls");

  // Eight nested calls are allowed: the eighth handler answers.
  int depth_seen = 0;
  // Each handler raises again only while the depth is below 8, so the eighth call answers default
  // and the whole chain unwinds with that answer.
  std::function<Item(ErrorObject&)> nest = [&](ErrorObject&) -> Item {
    depth_seen = std::max(depth_seen, error_handler_depth());
    if (error_handler_depth() < 8) {
      ErrorObject inner = new_runtime_error({.flags = kCanDefault});
      raise_error(inner);
    }
    return Item(false);
  };
  install_error_handler(nest);
  ErrorObject ok = new_runtime_error({.flags = kCanDefault});
  EXPECT_EQ(raise_error(ok), ErrorAnswer::default_answer);
  EXPECT_EQ(depth_seen, 8);

  // The limit is setting 108; 0 means 8.
  SET(args(108, 2));
  // With the limit set to 2, the handler at depth 2 raises again and depth 3 is over the limit.
  // depth_seen is zeroed here, and the death test's child cannot change the parent's copy.
  depth_seen = 0;
  ErrorObject limited = new_runtime_error({.flags = kCanDefault});
  EXPECT_EXIT(raise_error(limited), ::testing::ExitedWithCode(1), "9003");
  // Setting 108 to 0 restores the limit of 8, so the 8 checked next comes from this raise alone.
  SET(args(108, 0));
  EXPECT_EQ(raise_error(ok), ErrorAnswer::default_answer);
  EXPECT_EQ(depth_seen, 8);
  install_error_handler(nullptr);
}

}  // namespace
}  // namespace jq
