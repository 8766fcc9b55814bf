#include "process/entry.hpp"

#include "console/console.hpp"
#include "platform/file_size_signal.hpp"
#include "platform/fs.hpp"
#include "platform/process.hpp"
#include "process/default_error.hpp"
#include "process/diagnostics.hpp"
#include "process/minimal_handler.hpp"
#include "process/unattended_notice.hpp"
#include "runtime/internal_error.hpp"
#include "runtime/raise.hpp"
#include "runtime/run_state.hpp"
#include "runtime/settings.hpp"
#include "runtime/switches.hpp"
#include "table/dbcmd.hpp"

namespace jq {

namespace {

bool g_shutdown_started = false;

void process_switches() {
  if (switch_present("INFO")) write_info_lines();
  if (switch_present("BUILD")) write_build_report();
  (void)switch_number("F");  // read, and otherwise without effect
  platform::truncate_if_exists("trace.log");
}

// The one way out of a run. A quit asked for while the shutdown itself
// runs (an error of its own close, answered with Quit) finds the shutdown
// started, and shut_down returns at once from there: the console is given
// back here all the same, so no way out leaves the terminal raw.
[[noreturn]] void end_process() {
  // Before the shutdown gives the console back: whether there is a screen
  // decides whether the lines are written.
  write_refusal_notices();
  const int code = shut_down();
  stop_console();
  platform::exit_process(code);
}

}  // namespace

void start_up(const EntryProcedure& entry) {
  create_settings();
  start_console();
  process_switches();
  install_error_handler(minimal_error_handler);
  ERRORSYS();
  start_table_drivers();
  entry(ordinary_arguments());
}

int shut_down() {
  if (g_shutdown_started) return error_level();
  g_shutdown_started = true;
  clear_quit_request();
  // The system has no exit procedures to run here.
  close_all_areas();
  stop_table_drivers();
  install_error_handler(nullptr);
  stop_console();
  release_settings();
  return error_level();
}

void run_process(int argc, char** argv, const EntryProcedure& entry) {
  // Before anything is opened or allocated: the standard handles the
  // process was started without are held, so nothing opened later takes
  // their numbers; a broken error stream and a write beyond the file-size
  // limit are only failed writes; and an exhausted allocation, from the
  // first one on, ends through 9006.
  platform::hold_standard_handles();
  platform::ignore_broken_pipes();
  platform::make_file_size_limit_an_error();
  install_out_of_memory_stop();
  set_argument_vector(std::vector<std::string>(argv, argv + argc));
  // A quit asked for inside the error handler shuts down right where the
  // handler returns, without unwinding the procedures.
  install_handler_quit_action([] { end_process(); });
  try {
    start_up(entry);
  } catch (const QuitUnwind&) {
    // Every procedure has returned; shut down below.
  }
  end_process();
}

}  // namespace jq
