#include "console/console.hpp"

#include "console/binding.hpp"
#include "console/colour_table.hpp"
#include "console/console_state.hpp"
#include "console/keyboard.hpp"
#include "console/screen.hpp"
#include "platform/process.hpp"
#include "runtime/call_stack.hpp"
#include "runtime/error_stream.hpp"
#include "runtime/internal_error.hpp"
#include "runtime/run_state.hpp"
#include "runtime/settings.hpp"
#include "runtime/switches.hpp"

namespace jq {

namespace {

// STDERR absent: standard error; with no value or 0: standard output; a
// number n above 0: the handle n.
int error_handle_from_switch() {
  if (!switch_present("STDERR")) return 2;
  std::int64_t handle = switch_number("STDERR");
  return handle > 0 ? static_cast<int>(handle) : 1;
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

}  // namespace

void start_console() { start_console(make_platform_device()); }

void start_console(std::unique_ptr<ConsoleDevice> device) {
  if (console_state().started) stop_console();
  set_console_line_break("\r\n");
  const int error_handle = error_handle_from_switch();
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

void stop_console() {
  ConsoleState& s = console_state();
  if (!s.started) return;
  s.started = false;
  install_statement_hook(nullptr);
  set_console_line_break("\n");
  s.files.close_all();
  // The screen size is fixed for the run, so nothing is resized back here.
  console_device().stop();
  const int error_handle = error_handle_from_switch();
  set_error_stream([error_handle](std::string_view bytes) { platform::write_handle(error_handle, bytes); });
  install_console_device(nullptr);
}

}  // namespace jq
