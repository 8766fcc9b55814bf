#include "console/console.hpp"

#include <limits>

#include "console/binding.hpp"
#include "console/colour_table.hpp"
#include "console/console_state.hpp"
#include "console/keyboard.hpp"
#include "console/screen.hpp"
#include "platform/fs.hpp"
#include "platform/process.hpp"
#include "runtime/call_stack.hpp"
#include "runtime/error_stream.hpp"
#include "runtime/internal_error.hpp"
#include "runtime/run_state.hpp"
#include "runtime/settings.hpp"
#include "runtime/switches.hpp"

namespace jq {

namespace {

// The error stream's handle, settled once at start: stop_console keeps the
// stream on it after the device is gone.
int g_error_handle = 2;

// STDERR absent: standard error; with no value or 0: standard output; a
// number n above 0: the handle n, if the process has it open. A number the
// process does not have would be given to the next file it opens (the
// terminal, the table, the error log), and the error stream would write
// into that file: so the number is held on the null device, where nothing
// else can take it, and the stream stays on standard error.
int named_error_handle() {
  if (!switch_present("STDERR")) return 2;
  const std::int64_t handle = switch_number("STDERR");
  if (handle <= 0) return 1;
  if (handle > std::numeric_limits<int>::max()) return 2;
  const int number = static_cast<int>(handle);
  if (!platform::handle_open(number)) {
    platform::hold_handle(number);
    return 2;
  }
  // A handle open on the table itself (`3<>jq.dbf`) would have the stream
  // written over the table's header, and the open that follows find it
  // damaged: it counts as a handle that is not open.
  return platform::handle_is_the_table(number) ? 2 : number;
}

// The stream's handle. Standard output or error that is the table is, as
// a standard stream that is not open would be, a stream that takes
// nothing.
int error_handle_from_switch() {
  const int handle = named_error_handle();
  return platform::handle_is_the_table(handle) ? platform::kNoHandle : handle;
}

void install_setting_hooks() {
  install_setting_hook(Set::color, {[] { return Item(colour_spec_text(console_state().colours)); },
                                    [] { apply_colour_spec(console_state().colours, setting_text(Set::color)); }});
  install_setting_hook(
      Set::cursor, {[] { return Item(console_state().shape); }, [] { SETCURSOR(Item(setting_number(Set::cursor))); }});
  install_setting_hook(
      Set::typeahead,
      {nullptr, [] { console_state().typeahead.resize(static_cast<int>(setting_number(Set::typeahead))); }});
  for (int name_setting : {Set::alternate_file, Set::extra_file, Set::printer_file}) {
    install_setting_hook(name_setting, {nullptr, [name_setting] { console_state().files.name_changed(name_setting); }});
  }
  install_setting_hook(Set::printer, {nullptr, [] { console_state().files.printer_switched(); }});
}

void start_on(std::unique_ptr<ConsoleDevice> device, int error_handle) {
  if (console_state().started) stop_console();
  g_error_handle = error_handle;
  set_console_line_break("\r\n");
  device->start(DeviceOptions{.mouse = !switch_present("NOMOUSE"), .error_handle = error_handle});
  install_console_device(std::move(device));
  ConsoleState& s = console_state();
  s.started = true;
  set_error_stream([](std::string_view bytes) { console_device().write_standard_error(bytes); });
  if (switch_present("INFO")) {
    write_error_stream(std::string(console_device().driver_name()) + console_line_break());
  }
  apply_colour_spec(s.colours, setting_text(Set::color));
  s.typeahead.resize(static_cast<int>(setting_number(Set::typeahead)));
  install_setting_hooks();
  SETCURSOR(Item(1));
  install_console_release_hook(stop_console);
  install_statement_hook(poll_console);
}

}  // namespace

// The error stream's handle is settled before the device opens the
// terminal, so that a number the switch names is held before anything can
// take it.
void start_console() {
  const int error_handle = error_handle_from_switch();
  start_on(make_platform_device(), error_handle);
}

void start_console(std::unique_ptr<ConsoleDevice> device) { start_on(std::move(device), error_handle_from_switch()); }

void stop_console() {
  ConsoleState& s = console_state();
  if (!s.started) return;
  s.started = false;
  install_statement_hook(nullptr);
  set_console_line_break("\n");
  s.files.close_all();
  // The screen size is fixed for the run, so nothing is resized back here.
  console_device().stop();
  const int error_handle = g_error_handle;
  set_error_stream([error_handle](std::string_view bytes) { platform::write_handle(error_handle, bytes); });
  install_console_device(nullptr);
}

}  // namespace jq
