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
// standard error, any other number that handle as the OS numbers it;
// kNoHandle (or any number below 0) is none, and takes nothing. Short
// writes are retried; failures are ignored (nobody is left to tell).
inline constexpr int kNoHandle = -1;
void write_handle(int handle, std::string_view bytes);

// The line end of text meant for other programs and logs (cron's mail,
// the journal, a redirected stream): LF on POSIX, CR LF on Windows.
const char* text_line_end();

// Ends the process at once with the exit code. On Windows the whole 32 bits
// reach the parent; POSIX shells see only the low 8.
[[noreturn]] void exit_process(int code);

// The operating-system line of the diagnostics and of the error log.
std::string os_description();

// Free physical memory in kilobytes as the OS reports it.
std::uint64_t available_memory_kb();

// Standard handles 0, 1 and 2 that the process was started without are
// opened on the null device before anything else is opened. Otherwise the
// first files the program opens (the terminal, the table) would take their
// numbers, and what is written to a standard stream would land in them.
void hold_standard_handles();

// Whether the handle, numbered as write_handle numbers it, is open.
bool handle_open(int handle);

// Opens the null device under a handle number that is not open, so that
// nothing the program opens later takes that number. Where the OS chooses
// handle values itself (Windows) there is nothing to hold.
void hold_handle(int handle);

// A write to a pipe whose reader is gone fails like any other write instead
// of ending the process (SIGPIPE on POSIX; Windows has no such signal).
void ignore_broken_pipes();

// A notice that waits until it is dismissed (a message box on Windows).
// Where there is nobody to dismiss it, it returns at once.
void show_fatal_notice(std::string_view title, std::string_view text);

}  // namespace jq::platform
