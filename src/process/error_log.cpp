// LOGERROR: which file the report goes to, and writing it.
#include "process/error_log.hpp"

#include "console/colour.hpp"
#include "console/screen.hpp"
#include "platform/os_code.hpp"
#include "runtime/error_stream.hpp"
#include "runtime/file_name.hpp"
#include "runtime/settings.hpp"
#include "runtime/text.hpp"

namespace jq {

namespace {

constexpr const char* kFallbackName = "error.log";

// The report is written for exclusive use, so two programs failing at the
// same moment in one folder cannot interleave their reports: the second
// create is refused and that report is lost instead.
platform::FileStatus open_log(LogFile& log, const std::string& name, bool append) {
  const std::string os_name = convert_file_name(name);
  const platform::FileStatus status = log.file.create(os_name, platform::Share::exclusive, !append);
  if (!status.ok()) return status;
  log.end = 0;
  if (append && !log.file.size(log.end).ok()) log.end = 0;
  return status;
}

void write_to_error_stream(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  write_error_stream(text);
}

}  // namespace

void FWRITELINE(LogFile& log, std::string_view text) {
  std::string line(text);
  line += "\r\n";
  std::size_t done = 0;
  log.file.write_at(log.end, line.data(), line.size(), done);
  log.end += done;
}

Item LOGERROR(const ErrorObject& error) {
  write_error_log(error);
  return Item(false);
}

ErrorLogOutcome write_error_log(const ErrorObject& error) {
  const ErrorLogTarget target = error_log_target();
  // The screen is copied first, so the dump shows it as the handler left it.
  std::optional<ScreenCopy> screen;
  if (MAXCOL().as_int64() > 0) {
    ScreenCopy copy;
    copy.width = static_cast<int>(MAXCOL().as_int64());
    copy.last_row = static_cast<int>(MAXROW().as_int64());
    copy.cells = SAVESCREEN(0, 0, copy.last_row, copy.width).as_string();
    screen = std::move(copy);
  }
  LogFile log;
  ErrorLogOutcome outcome;
  outcome.name = convert_file_name(target.name);
  platform::FileStatus opened = open_log(log, target.name, target.append);
  if (!opened.ok() && to_lower_ascii(target.name) != kFallbackName) {
    outcome.name = convert_file_name(kFallbackName);
    opened = open_log(log, kFallbackName, false);
  }
  if (!opened.ok()) {
    outcome.os_code = opened.os_code;
    // A process that has used up its handles cannot open any log; its
    // report goes to the error stream instead, or it would be lost without
    // a trace (a run without a terminal shows nothing else). Any other
    // refusal leaves the report unwritten.
    if (opened.os_code == platform::kOsTooManyOpenFiles) {
      write_to_error_stream(error_log_lines(error, screen));
      outcome.where = ErrorLogOutcome::Where::error_stream;
    }
    return outcome;
  }
  for (const std::string& line : error_log_lines(error, screen)) FWRITELINE(log, line);
  log.file.close();
  outcome.where = ErrorLogOutcome::Where::file;
  return outcome;
}

}  // namespace jq
