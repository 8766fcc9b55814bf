/*
 * Sends every raised error to one process-wide handler, kept in a function-local static together
 * with the number of handler calls now running. call_handler is shared by both raising forms: it
 * checks that a handler exists and that the nesting limit is not reached, runs a copy of the
 * handler while DepthGuard holds the count up, and then runs the quit action if a quit was asked
 * for. raise_error maps a logical answer to retry or default according to the error's flags.
 * raise_error_substitute hands the value back.
 */
#include "runtime/raise.hpp"

#include "runtime/internal_error.hpp"
#include "runtime/run_state.hpp"
#include "runtime/settings.hpp"

namespace jq {

namespace {

struct HandlerState {
  ErrorHandler handler;
  int depth = 0;
};

HandlerState& state() {
  static HandlerState instance;
  return instance;
}

// A setting of zero or below means the built-in limit of 8. With the setting at 3, three nested
// handler calls may run, and a fourth raise ends in internal error 9003.
int nesting_limit() {
  std::int64_t limit = setting_number(Set::error_handler_depth);
  return limit <= 0 ? 8 : static_cast<int>(limit);
}

// The depth goes back down however the handler leaves (a test handler may
// throw to get out).
class DepthGuard {
 public:
  DepthGuard() { ++state().depth; }
  ~DepthGuard() { --state().depth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
};

// Steps 1 to 4 shared by both raising forms.
Item call_handler(ErrorObject& error) {
  if (!state().handler) internal_error(9002);
  if (state().depth >= nesting_limit()) internal_error(9003);
  Item answer;
  {
    DepthGuard guard;
    ErrorHandler handler = state().handler;  // a handler may replace itself
    answer = handler(error);
  }
  // The quit check comes after the guard's scope, so the depth is already back down when the quit
  // action runs.
  if (quit_requested()) run_handler_quit_action();
  return answer;
}

}  // namespace

ErrorAnswer raise_error(ErrorObject& error) {
  Item answer = call_handler(error);
  // Only errors that cannot substitute accept a logical answer: true needs can_retry and false
  // needs can_default. Any other answer, including one that is not logical, ends in 9001.
  if (answer.is_logical() && !error.can_substitute) {
    if (answer.as_logical() && error.can_retry) {
      ++error.tries;
      return ErrorAnswer::retry;
    }
    if (!answer.as_logical() && error.can_default) return ErrorAnswer::default_answer;
  }
  internal_error(9001);
}

Item raise_error_substitute(ErrorObject& error) {
  Item answer = call_handler(error);
  if (!error.can_substitute) internal_error(9001);
  return answer;
}

ErrorHandler ERRORBLOCK(ErrorHandler handler) {
  ErrorHandler previous = state().handler;
  // An empty handler leaves the current one in place, so ERRORBLOCK() only reads it.
  if (handler) state().handler = std::move(handler);
  return previous;
}

void install_error_handler(ErrorHandler handler) { state().handler = std::move(handler); }

int error_handler_depth() { return state().depth; }

}  // namespace jq
