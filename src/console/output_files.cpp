/*
 * Keeps the three copy targets of console output (alternate, extra, printer) as file names only,
 * and appends to each file by name on every write. Opening writes an empty file under the
 * converted name and keeps the name only if that write succeeds. For the printer it also tracks
 * the head's row and column: printer_write advances them over the bytes written, and
 * printer_position uses them to emit only the line feeds, form feed, carriage return and blanks
 * needed to reach a position.
 */
#include "console/output_files.hpp"

#include <algorithm>

#include "platform/fs.hpp"
#include "runtime/file_name.hpp"
#include "runtime/settings.hpp"
#include "runtime/text.hpp"

namespace jq {

// The name is cleared first, so an empty setting or a failed create leaves the file closed, and
// later appends then do nothing.
void OutputFiles::File::open(const std::string& setting_text) {
  name.clear();
  if (setting_text.empty()) return;
  std::string converted = convert_file_name(setting_text);
  // Only a return of 0 from this empty, non-appending write keeps the converted name.
  if (platform::write_file(converted, {}, false) == 0) name = converted;
}

void OutputFiles::File::append(std::string_view bytes) const {
  // Empty data is skipped as well as a closed file, so no write call is made for nothing.
  if (!name.empty() && !bytes.empty()) platform::write_file(name, bytes, true);
}

void OutputFiles::name_changed(int setting) {
  if (setting == Set::alternate_file) alternate_.open(setting_text(Set::alternate_file));
  if (setting == Set::extra_file) extra_.open(setting_text(Set::extra_file));
  if (setting == Set::printer_file) {
    printer_.open(setting_text(Set::printer_file));
    // A new printer file starts at row 0, column 0, since printer_position measures its moves from
    // the tracked position.
    printer_row_ = printer_col_ = 0;
  }
}

void OutputFiles::printer_switched() {
  // Opens the printer file only when the switch is on and none is open yet, so an open printer
  // file is not created again.
  if (setting_flag(Set::printer) && printer_.name.empty()) name_changed(Set::printer_file);
}

// Closing only forgets the names; the printer's row and column stay as they are until a new
// printer name is set.
void OutputFiles::close_all() {
  alternate_.name.clear();
  extra_.name.clear();
  printer_.name.clear();
}

void OutputFiles::copy_console_output(std::string_view bytes) {
  if (setting_flag(Set::alternate)) alternate_.append(bytes);
  if (setting_flag(Set::extra)) extra_.append(bytes);
  if (setting_flag(Set::printer)) printer_write(bytes);
}

bool OutputFiles::device_is_printer() const {
  return !printer_.name.empty() && equals_ignoring_case(setting_text(Set::device), "PRINTER");
}

// A printer only moves forward: an earlier row starts a new page.
void OutputFiles::printer_position(std::int64_t row, std::int64_t col) {
  constexpr std::int64_t kFarthest = 65535;
  // Negative positions become 0 and large ones 65535, which bounds the breaks and blanks one call
  // can emit.
  row = std::clamp(row, std::int64_t{0}, kFarthest);
  col = std::clamp(col, std::int64_t{0}, kFarthest);
  std::string moves;
  // Example: at row 5, asking for row 2 emits a form feed and then two CR LF pairs.
  if (row < printer_row_) {
    moves += '\f';
    printer_row_ = 0;
    printer_col_ = 0;
  }
  for (; printer_row_ < row; ++printer_row_) {
    moves += "\r\n";
    printer_col_ = 0;
  }
  // Example: from column 10 to column 4 on the same row gives a carriage return, then four blanks.
  if (col < printer_col_) {
    moves += '\r';
    printer_col_ = 0;
  }
  if (col > printer_col_) moves.append(static_cast<std::size_t>(col - printer_col_), ' ');
  // In each branch above, the tracked column ends equal to col.
  printer_col_ = std::max(col, printer_col_);
  printer_.append(moves);
}

// A line feed adds a row without resetting the column, a carriage return resets the column, a form
// feed resets both, and any other byte, a tab included, counts as one column.
void OutputFiles::printer_write(std::string_view bytes) {
  printer_.append(bytes);
  for (char c : bytes) {
    if (c == '\n') {
      ++printer_row_;
    } else if (c == '\r') {
      printer_col_ = 0;
    } else if (c == '\f') {
      printer_row_ = printer_col_ = 0;
    } else {
      ++printer_col_;
    }
  }
}

}  // namespace jq
