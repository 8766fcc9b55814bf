// The lines a run without a screen leaves on the error stream. Nobody saw
// the dialog and nobody may look in the folder for error.log, but cron
// mails what a job writes and the journal keeps it. When an error ends the
// run, one line names the error as the dialog showed it and where its
// report went (or that it went nowhere). When the run ends having done
// without a table that the system refused (in use elsewhere, access
// denied), which is no error and stays quiet on a screen, one line per
// such table says so: otherwise such a run looks like one with nothing to
// do.
#pragma once

#include <optional>
#include <string>

#include "process/error_log.hpp"
#include "table/open_refusals.hpp"

namespace jq {

// `error_text` is the dialog's text, its two lines joined by a blank;
// `absolute_report_name` the report file's absolute name, when it has one.
// No line end.
std::string unattended_notice(const std::string& error_text, const ErrorLogOutcome& report,
                              const std::optional<std::string>& absolute_report_name);

// Writes the notice and the platform's line end to the error stream.
void write_unattended_notice(const std::string& error_text, const ErrorLogOutcome& report);

// The line for a refused table: its absolute name when it has one, why it
// was refused, and that it was not opened. No line end.
std::string refusal_notice(const RefusedTable& table, const std::optional<std::string>& absolute_table_name);

// At the end of a run: without a screen, a line and the platform's line
// end for each table the run never opened (open_refusals.hpp); with one,
// nothing. Either way the record is emptied, so a second end of the same
// run (a quit during the shutdown) writes nothing again.
void write_refusal_notices();

}  // namespace jq
