// Process-wide run state: the error level, the quit request and the break
// key's cancellation.
#pragma once

#include <functional>
#include <span>

#include "runtime/item.hpp"
#include "runtime/statement_state.hpp"

namespace jq {

// Thrown at a statement boundary once a quit was requested, so that every
// running procedure returns without running another statement. Caught only
// by the process entry, which then shuts down.
struct QuitUnwind {};

int error_level();
void set_error_level(int level);
void clear_quit_request();

// ERRORLEVEL([n]): the level before the call; with an argument the level
// becomes that argument as an integer.
Item ERRORLEVEL(std::span<const Item> arguments);

// __QUIT(): only sets the request; see QuitUnwind and raise_error.
void __QUIT();

// Break key or Alt+C with the cancel setting on: the "Cancelled at" report
// on the error stream, then a quit request.
void request_cancel();

// What happens when an error handler asked for a quit: the process layer
// installs "shut down here and end the process". Until then the request
// unwinds like any other quit.
void install_handler_quit_action(std::function<void()> action);
void run_handler_quit_action();

// The console line break: CR LF while the console runs, LF after.
const char* console_line_break();
void set_console_line_break(const char* line_break);

}  // namespace jq
