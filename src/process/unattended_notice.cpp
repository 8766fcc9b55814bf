/*
 * Builds one-line notices for the error stream and writes each with the platform's line end.
 * unattended_notice words the error's outcome by where the report went, using the relative name in
 * the current folder when no absolute name exists. write_refusal_notices takes and clears the
 * record of refused tables, then writes one line per table only when MAXCOL is not above zero.
 */
#include "process/unattended_notice.hpp"

#include "console/colour.hpp"
#include "platform/fs.hpp"
#include "platform/os_code.hpp"
#include "platform/process.hpp"
#include "runtime/error_stream.hpp"
#include "table/open_refusals.hpp"

namespace jq {

namespace {

// Zero adds nothing; 32 adds " (DOS Error 32)".
std::string os_part(int os_code) { return os_code != 0 ? " (DOS Error " + std::to_string(os_code) + ")" : ""; }

// Any code other than the sharing violation, zero included, is worded as access denied.
const char* refusal_reason(int os_code) {
  return os_code == platform::kOsSharingViolation ? "in use elsewhere" : "access denied";
}

}  // namespace

std::string unattended_notice(const std::string& error_text, const ErrorLogOutcome& report,
                              const std::optional<std::string>& absolute_report_name) {
  std::string line = error_text + "; ";
  switch (report.where) {
    case ErrorLogOutcome::Where::file:
      // Without an absolute name, the relative name followed by "in the current folder" is used.
      return line + "report written to " + absolute_report_name.value_or(report.name + " in the current folder");
    case ErrorLogOutcome::Where::error_stream:
      return line + "report written to the error stream above, no handle being left for " + report.name;
    case ErrorLogOutcome::Where::nowhere: break;
  }
  // A folder removed under the process has no path left to name.
  const char* failed =
      report.failed == ErrorLogOutcome::Failed::create ? " could not be created" : " could not be written";
  line += "no report written: ";
  line += absolute_report_name ? *absolute_report_name + failed
                               : report.name + failed + " in the current folder, whose path is gone";
  return line + os_part(report.os_code);
}

void write_unattended_notice(const std::string& error_text, const ErrorLogOutcome& report) {
  write_error_stream(unattended_notice(error_text, report, platform::absolute_name(report.name)) +
                     platform::text_line_end());
}

std::string refusal_notice(const RefusedTable& table, const std::optional<std::string>& absolute_table_name) {
  return absolute_table_name.value_or(table.file) + ": " + refusal_reason(table.os_code) + os_part(table.os_code) +
         "; not opened, nothing was changed";
}

void write_refusal_notices() {
  const std::vector<RefusedTable> refused = tables_never_opened();
  // The record is cleared before the screen test, so it is emptied even when nothing is written.
  forget_open_refusals();
  if (MAXCOL().as_int64() > 0) return;
  for (const RefusedTable& table : refused) {
    write_error_stream(refusal_notice(table, platform::absolute_name(table.file)) + platform::text_line_end());
  }
}

}  // namespace jq
