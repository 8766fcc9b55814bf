#include "process/entry.hpp"

#include "platform/fs.hpp"
#include "platform/process.hpp"
#include "process/diagnostics.hpp"
#include "process/minimal_handler.hpp"
#include "runtime/error_stream.hpp"
#include "runtime/internal_error.hpp"
#include "runtime/raise.hpp"
#include "runtime/run_state.hpp"
#include "runtime/settings.hpp"
#include "runtime/switches.hpp"

namespace jq {

namespace {

bool g_shutdown_started = false;

// STDERR switch: absent, standard error; no value or 0, standard output;
// n > 0, the OS handle n.
void choose_error_stream() {
  std::int64_t handle = switch_number("STDERR");
  if (handle < 0 && !switch_present("STDERR")) return;
  int target = handle > 0 ? static_cast<int>(handle) : 1;
  set_error_stream([target](std::string_view bytes) { platform::write_handle(target, bytes); });
}

void process_switches() {
  if (switch_present("INFO")) write_info_lines();
  if (switch_present("BUILD")) write_build_report();
  (void)switch_number("F");  // read, and otherwise without effect
  platform::truncate_if_exists("trace.log");
}

}  // namespace

void start_up(const EntryProcedure& entry) {
  create_settings();
  set_console_line_break("\r\n");
  choose_error_stream();
  process_switches();
  install_error_handler(minimal_error_handler);
  entry(ordinary_arguments());
}

int shut_down() {
  if (g_shutdown_started) return error_level();
  g_shutdown_started = true;
  clear_quit_request();
  set_console_line_break("\n");
  release_settings();
  return error_level();
}

void run_process(int argc, char** argv, const EntryProcedure& entry) {
  set_argument_vector(std::vector<std::string>(argv, argv + argc));
  install_out_of_memory_stop();
  // A quit asked for inside the error handler shuts down right where the
  // handler returns, without unwinding the procedures.
  install_handler_quit_action([] { platform::exit_process(shut_down()); });
  try {
    start_up(entry);
  } catch (const QuitUnwind&) {
    // Every procedure has returned; shut down below.
  }
  platform::exit_process(shut_down());
}

}  // namespace jq
