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

// Makes an exhausted allocation end through internal error 9006, with the
// call stack still intact for the report.
void install_out_of_memory_stop();

}  // namespace jq
