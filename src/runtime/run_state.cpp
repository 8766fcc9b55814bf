/*
 * Keeps the process-wide run state in a function-local static: the error level, the action to run
 * when an error handler asked for a quit, and the console line break. The quit flag itself sits in
 * the shared statement state. __QUIT and request_cancel only set that flag.
 * run_handler_quit_action either calls the installed action or throws QuitUnwind to the process
 * entry.
 */
#include "runtime/run_state.hpp"

#include <string>

#include "runtime/call_stack.hpp"
#include "runtime/error_stream.hpp"
#include "runtime/settings.hpp"

namespace jq {

namespace {

// The quit request is read at every statement, so it lives with the rest
// of what a statement boundary touches (statement_state.hpp).
void set_quit_request(bool requested) { statement_detail::g_statement.quit_requested = requested; }

struct RunState {
  int error_level = 0;
  std::function<void()> handler_quit_action;
  const char* line_break = "\n";
};

RunState& state() {
  static RunState instance;
  return instance;
}
}  // namespace

int error_level() { return state().error_level; }
void set_error_level(int level) { state().error_level = level; }
void clear_quit_request() { set_quit_request(false); }

Item ERRORLEVEL(std::span<const Item> arguments) {
  int previous = state().error_level;
  // Without an argument the level is only read. A non-integer argument is cut to an integer.
  if (!arguments.empty()) state().error_level = static_cast<int>(arguments[0].as_int64());
  return Item(previous);
}

void __QUIT() { set_quit_request(true); }

void request_cancel() {
  // With the cancel setting off there is neither a report nor a quit request.
  if (!setting_flag(Set::cancel)) return;
  const std::string br = console_line_break();
  std::string report = br;
  auto frames = active_frames();
  // Walks active_frames from the last entry back to the first. The test i-- > 0 stops after index
  // 0 without wrapping around. Only the last entry gets the "Cancelled at:" prefix, and each frame
  // ends with the console line break.
  for (std::size_t i = frames.size(); i-- > 0;) {
    const FrameInfo& frame = frames[i];
    if (i + 1 == frames.size()) {
      report += "Cancelled at: " + std::string(frame.name) + " (" + std::to_string(frame.line) + ")";
    } else {
      report += std::string(frame.name) + " (" + std::to_string(frame.line) + ")";
    }
    report += br;
  }
  write_error_stream(report);
  set_quit_request(true);
}

void install_handler_quit_action(std::function<void()> action) { state().handler_quit_action = std::move(action); }

void run_handler_quit_action() {
  if (state().handler_quit_action) {
    state().handler_quit_action();
    return;
  }
  // With no action installed, the handler's quit leaves the same way as a statement-boundary quit.
  throw QuitUnwind{};
}

const char* console_line_break() { return state().line_break; }
void set_console_line_break(const char* line_break) { state().line_break = line_break; }

}  // namespace jq
