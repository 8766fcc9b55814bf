// The error log: a plain-text report of a failure the user quit on,
// written by the default handler just before the process ends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.hpp"
#include "runtime/error_object.hpp"
#include "runtime/item.hpp"

namespace jq {

// LOGERROR(error): writes the report; always false. A file that cannot be
// created is skipped without a word, and one that the report's bytes did
// not all reach (a full disk) is taken back: removed, or cut back to what
// it held before when the report was to be added to it.
Item LOGERROR(const ErrorObject& error);

// Where a report went: what a run without a screen says about it, since
// nothing else of the failure reaches anyone there.
struct ErrorLogOutcome {
  enum class Where : std::uint8_t { file, error_stream, nowhere };
  // Where a report that went nowhere failed: no file of that name could be
  // made, or one was there (or was made) and the report's bytes did not
  // all reach it.
  enum class Failed : std::uint8_t { create, write };
  Where where = Where::nowhere;
  std::string name;  // the file's name as the OS saw it (the last one tried)
  int os_code = 0;   // why it could not be written (nowhere, error_stream)
  Failed failed = Failed::create;
};

// LOGERROR's work, telling where the report went.
ErrorLogOutcome write_error_log(const ErrorObject& error);

// The open report file, where the next line goes, and the first write that
// failed.
struct LogFile {
  platform::File file;
  std::uint64_t end = 0;
  platform::FileStatus failure;
};

// FWRITELINE(handle, text): the text and CR LF at the end of the file. A
// failed write is kept in `failure` for the writer of the report to act
// on, and no line is written after it, so a report never has a hole.
void FWRITELINE(LogFile& log, std::string_view text);

// STRVALUE(value, on_off): text, trimmed number, date text, On/Off or
// True/False; "" for anything else.
Item STRVALUE(const Item& value, bool on_off = false);

// What the report needs to know of the screen: its width value W
// (MAXCOL()), last row R and the full-screen SAVESCREEN copy.
struct ScreenCopy {
  int width = 0;
  int last_row = 0;
  std::string cells;  // two bytes per cell, character first
};

// The report's lines, without line ends.
std::vector<std::string> error_log_lines(const ErrorObject& error, const std::optional<ScreenCopy>& screen);

// A text centred in a field of `width` characters with `fill`; cut to the
// width when it is as wide or wider.
std::string centred(const std::string& text, int width, char fill);

// The line number under the picture "999,999".
std::string line_picture(int line);

}  // namespace jq
