#include "process/unattended_notice.hpp"

#include "platform/fs.hpp"
#include "platform/process.hpp"
#include "runtime/error_stream.hpp"

namespace jq {

namespace {

std::string os_part(int os_code) { return os_code != 0 ? " (DOS Error " + std::to_string(os_code) + ")" : ""; }

}  // namespace

std::string unattended_notice(const std::string& error_text, const ErrorLogOutcome& report,
                              const std::optional<std::string>& absolute_report_name) {
  std::string line = error_text + "; ";
  switch (report.where) {
    case ErrorLogOutcome::Where::file:
      return line + "report written to " + absolute_report_name.value_or(report.name + " in the current folder");
    case ErrorLogOutcome::Where::error_stream:
      return line + "report written to the error stream above, no handle being left for " + report.name;
    case ErrorLogOutcome::Where::nowhere: break;
  }
  // A folder removed under the process has no path left to name.
  line += "no report written: ";
  line += absolute_report_name ? *absolute_report_name + " could not be created"
                               : report.name + " could not be created in the current folder, whose path is gone";
  return line + os_part(report.os_code);
}

void write_unattended_notice(const std::string& error_text, const ErrorLogOutcome& report) {
  write_error_stream(unattended_notice(error_text, report, platform::absolute_name(report.name)) +
                     platform::text_line_end());
}

}  // namespace jq
