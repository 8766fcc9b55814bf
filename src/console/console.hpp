// The console's start and stop, run by the process start-up and shutdown.
#pragma once

#include <memory>

#include "console/device.hpp"

namespace jq {

// Start-up: CR LF as the console line break, the error stream chosen by
// the STDERR switch, the platform's device started (NOMOUSE honoured), the
// INFO line, the colour setting applied, cursor shape 1, the setting hooks,
// the release hook for an internal error and the keyboard look at every
// statement.
void start_console();
// The same around a device the caller supplies (tests).
void start_console(std::unique_ptr<ConsoleDevice> device);

// Shutdown: LF as the line break, the device stopped and the console given
// back as it was found. A second call does nothing.
void stop_console();

}  // namespace jq
