// The one line a run without a screen leaves on the error stream when an
// error ends it. Nobody saw the dialog and nobody may look in the folder
// for error.log, but cron mails what a job writes and the journal keeps it:
// so the line names the error as the dialog showed it and where its report
// went (or that it went nowhere).
#pragma once

#include <optional>
#include <string>

#include "process/error_log.hpp"

namespace jq {

// `error_text` is the dialog's text, its two lines joined by a blank;
// `absolute_report_name` the report file's absolute name, when it has one.
// No line end.
std::string unattended_notice(const std::string& error_text, const ErrorLogOutcome& report,
                              const std::optional<std::string>& absolute_report_name);

// Writes the notice and the platform's line end to the error stream.
void write_unattended_notice(const std::string& error_text, const ErrorLogOutcome& report);

}  // namespace jq
