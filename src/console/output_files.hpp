// The copies of console output: the alternate file (settings 18, 19), the
// extra file (21, 22) and the printer (23, 24; the device setting 20 sends
// DEVPOS/DEVOUT there). A file is created when its name is set and gets
// every later copy appended.
#pragma once

#include <string>
#include <string_view>

namespace jq {

class OutputFiles {
 public:
  // Called when the name settings change: an empty name closes.
  void name_changed(int setting);
  // Setting 23 switched on opens the printer under the name of setting 24.
  void printer_switched();
  void close_all();

  // QQOUT's copies, to each file whose switch is on.
  void copy_console_output(std::string_view bytes);

  // The device setting is "PRINTER" and a printer file is open.
  bool device_is_printer() const;
  // DEVPOS on the printer: line and form feeds and blanks to the position.
  void printer_position(std::int64_t row, std::int64_t col);
  void printer_write(std::string_view bytes);

 private:
  struct File {
    std::string name;  // as the OS sees it; empty when closed
    void open(const std::string& setting_text);
    void append(std::string_view bytes) const;
  };

  File alternate_;
  File extra_;
  File printer_;
  std::int64_t printer_row_ = 0;
  std::int64_t printer_col_ = 0;
};

}  // namespace jq
