// The console control handler: Ctrl+Break and the closing of the console
// window become break_requested, which the key reader reports as the break
// code on the main thread. Every other event (Ctrl+C among them) goes on to
// the next handler.
#pragma once

namespace jq::win32 {

// What the handler does with one event: true when it took it.
bool on_control_event(unsigned long event);

// Registers the handler; remove_control_handler takes it away again.
void install_control_handler();
void remove_control_handler();

// Reads and clears the flag: true once for each break seen since the last
// call (several breaks between two calls count once).
bool take_break_request();
void clear_break_request();

}  // namespace jq::win32
