// The process itself: entry, the fixed start-up order, the entry procedure
// MAIN, and the shutdown that closes everything and hands the exit code to
// the operating system.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace jq {

// The procedure start-up calls last, with the ordinary arguments.
using EntryProcedure = std::function<void(const std::vector<std::string>&)>;

// Stores the argument vector, runs start_up (which ends by calling the
// entry procedure), then shut_down, and ends the process with the code it
// returned. Never returns.
[[noreturn]] void run_process(int argc, char** argv, const EntryProcedure& entry);

void start_up(const EntryProcedure& entry);

// Runs once; a second call returns the error level at once.
int shut_down();

}  // namespace jq
