// LOGERROR: which file the report goes to, and writing it.
#include "process/error_log.hpp"

#include "console/colour.hpp"
#include "console/screen.hpp"
#include "platform/fs.hpp"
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
  if (!status.ok()) {
    // A create can fail after the file was made and opened (emptying it
    // failed on a full disk): closed here, or nothing could remove it.
    log.file.close();
    return status;
  }
  log.end = 0;
  if (append && !log.file.size(log.end).ok()) log.end = 0;
  return status;
}

void write_to_error_stream(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  write_error_stream(text);
}

// What a failed create may leave behind: the file can be made and then
// refused (Windows on a full disk: emptying it fails). A name that was
// free before is freed again; one that was taken is left to its owner.
void remove_if_made(const std::string& os_name, bool taken_before) {
  if (!taken_before) platform::remove_empty_side_file(os_name);
}

// Takes a report that did not get through back out of the file: a report
// added to a file that was there is cut back to what the file held; a file
// made or emptied for it is removed, so that no file of that name claims
// to hold it.
void take_back(LogFile& log, std::uint64_t start, const std::string& os_name, bool added_to_a_file) {
  log.file.truncate(start);
  log.file.close();
  if (!added_to_a_file) platform::remove_empty_side_file(os_name);
}

}  // namespace

void FWRITELINE(LogFile& log, std::string_view text) {
  if (!log.failure.ok()) return;
  std::string line(text);
  line += "\r\n";
  std::size_t done = 0;
  log.failure = log.file.write_at(log.end, line.data(), line.size(), done);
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
  bool taken = platform::names_non_folder(outcome.name);
  bool appending = target.append;
  platform::FileStatus opened = open_log(log, target.name, appending);
  if (!opened.ok() && to_lower_ascii(target.name) != kFallbackName) {
    remove_if_made(outcome.name, taken);
    outcome.name = convert_file_name(kFallbackName);
    taken = platform::names_non_folder(outcome.name);
    appending = false;
    opened = open_log(log, kFallbackName, appending);
  }
  if (!opened.ok()) {
    remove_if_made(outcome.name, taken);
    outcome.os_code = opened.os_code;
    // A file that is there and could not be replaced (another user's, a
    // link) was not missing: it is the writing that failed.
    outcome.failed = taken ? ErrorLogOutcome::Failed::write : ErrorLogOutcome::Failed::create;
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
  const std::uint64_t start = log.end;
  for (const std::string& line : error_log_lines(error, screen)) FWRITELINE(log, line);
  if (!log.failure.ok()) {
    take_back(log, start, outcome.name, appending && taken);
    outcome.os_code = log.failure.os_code;
    outcome.failed = ErrorLogOutcome::Failed::write;
    return outcome;
  }
  log.file.close();
  outcome.where = ErrorLogOutcome::Where::file;
  return outcome;
}

}  // namespace jq
