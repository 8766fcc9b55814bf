// The stop on an unrecoverable internal error: no handler, handler
// recursion, an answer the error did not allow, memory exhausted.
#pragma once

#include <functional>
#include <string_view>

namespace jq {

// Writes the report (error.log when a detail is given, the error stream,
// the call-stack listing), shows the fatal notice, releases the console and
// ends the process with exit code 1. Tables are not closed.
[[noreturn]] void internal_error(int code, const char* detail = nullptr, std::string_view fill_a = {},
                                 std::string_view fill_b = {});

// The standard text of an internal error code ("" when none).
std::string_view internal_error_text(int code);

// Fills printf-style placeholders (%s, %d, %i, %u, %lu) in order with the
// two fills.
std::string fill_placeholders(std::string_view text, std::string_view fill_a, std::string_view fill_b);

// Registered by the console start-up; released on the way out.
void install_console_release_hook(std::function<void()> hook);

// Registered by the terminal binding in the same step that takes the
// terminal's modes, and removed when it gives them back: gives them back
// without allocating. So the terminal is restored on the way out even
// before the console's release is hooked, and when that release itself
// runs out of memory. Called after the console's release.
void install_terminal_release(void (*release)());

// Makes an exhausted allocation end through internal error 9006, with the
// call stack still intact for the report. Installed first thing at
// start-up, before anything allocates; it allocates what the stop needs
// (the call stack's room, a reserve of memory for the console's release)
// only after the handler is in place. The report itself needs no memory.
void install_out_of_memory_stop();

}  // namespace jq
