// A test-only program: the real process entry, start-up and shutdown, with
// an entry procedure that does what its arguments say, so the tests can
// watch each path from outside (output streams, exit code, files).
#include <string>
#include <vector>

#include "platform/process.hpp"
#include "process/entry.hpp"
#include "process/minimal_handler.hpp"
#include "runtime/call_stack.hpp"
#include "runtime/error_object.hpp"
#include "runtime/raise.hpp"
#include "runtime/run_state.hpp"

namespace {

void say(const std::string& text) { jq::platform::write_handle(1, text + "\n"); }

// Reads the arguments in order as commands; "errorlevel" and "say" also use the next argument, and
// other words are passed over. For example, {"say", "hi", "quit"} prints "MAIN got 3 arguments",
// then "hi", then quits.
void probe(const std::vector<std::string>& arguments) {
  jq::ProcFrame frame("MAIN", "probe");
  say("MAIN got " + std::to_string(arguments.size()) + " arguments");
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    frame.at(static_cast<int>(i) + 1);
    const std::string& command = arguments[i];
    if (command == "errorlevel") {
      jq::ERRORLEVEL(jq::args(std::stoi(arguments[++i])));
    } else if (command == "quit") {
      jq::__QUIT();
      // This shows on output only if the quit returns into the statement.
      say("still in the statement");
    } else if (command == "minimal") {
      jq::install_error_handler(jq::minimal_error_handler);
    } else if (command == "raise") {
      jq::ProcFrame inner("PROBE_RAISE", "probe");
      jq::ErrorObject error =
          jq::new_runtime_error({.gencode = 21, .subcode = 1001, .operation = "OPEN", .flags = jq::kCanDefault});
      jq::raise_error(error);
      // This shows only if raising the error returns control here.
      say("after the error");
    } else if (command == "cancel") {
      jq::ProcFrame inner("INNER", "probe");
      // Positions 42 and 43 bracket the cancel request, so where a stop is reported tells before
      // from after.
      inner.at(42);
      jq::request_cancel();
      inner.at(43);
      say("after the cancel");
    } else if (command == "nohandler") {
      jq::install_error_handler(nullptr);
      jq::ErrorObject error = jq::new_runtime_error({.flags = jq::kCanDefault});
      jq::raise_error(error);
    } else if (command == "say") {
      say(arguments[++i]);
    }
  }
  // Position 99 marks having passed every command.
  frame.at(99);
  say("MAIN returns");
}

}  // namespace

int main(int argc, char** argv) { jq::run_process(argc, argv, probe); }
