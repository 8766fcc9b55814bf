#include "runtime/run_state.hpp"

#include <string>

#include "platform/hot_path.hpp"
#include "runtime/call_stack.hpp"
#include "runtime/error_stream.hpp"
#include "runtime/settings.hpp"

namespace jq {

namespace {
// Read at every statement, so kept apart from the state built on first use.
constinit bool g_quit_requested = false;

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
JQ_HOT_PATH bool quit_requested() { return g_quit_requested; }
void clear_quit_request() { g_quit_requested = false; }

Item ERRORLEVEL(std::span<const Item> arguments) {
  int previous = state().error_level;
  if (!arguments.empty()) state().error_level = static_cast<int>(arguments[0].as_int64());
  return Item(previous);
}

void __QUIT() { g_quit_requested = true; }

void request_cancel() {
  if (!setting_flag(Set::cancel)) return;
  const std::string br = console_line_break();
  std::string report = br;
  auto frames = active_frames();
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
  g_quit_requested = true;
}

void install_handler_quit_action(std::function<void()> action) { state().handler_quit_action = std::move(action); }

void run_handler_quit_action() {
  if (state().handler_quit_action) {
    state().handler_quit_action();
    return;
  }
  throw QuitUnwind{};
}

const char* console_line_break() { return state().line_break; }
void set_console_line_break(const char* line_break) { state().line_break = line_break; }

}  // namespace jq
