// Process services: environment, standard handles, exit, memory figures and
// the notice shown for an unrecoverable error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace jq::platform {

// The variable's value, or nothing when it is not set.
std::optional<std::string> environment(const char* name);

// Writes bytes to an operating-system handle: 1 is standard output, 2
// standard error, any other number that handle as the OS numbers it.
// Short writes are retried; failures are ignored (nobody is left to tell).
void write_handle(int handle, std::string_view bytes);

// Ends the process at once with the exit code. On Windows the whole 32 bits
// reach the parent; POSIX shells see only the low 8.
[[noreturn]] void exit_process(int code);

// The operating-system line of the diagnostics and of the error log.
std::string os_description();

// Free physical memory in kilobytes as the OS reports it.
std::uint64_t available_memory_kb();

// A notice that waits until it is dismissed (a message box on Windows).
// Where there is nobody to dismiss it, it returns at once.
void show_fatal_notice(std::string_view title, std::string_view text);

}  // namespace jq::platform
