// The settings block of an error log, as a run that changed no setting
// writes it (portable: the unit tests of both systems read it).
#pragma once

#include <string>
#include <vector>

namespace jq::test {

// The settings block of a run that changed no setting, line by line.
inline const std::vector<std::string>& start_settings_lines() {
  static const std::vector<std::string> lines = {
      "Exact is ........: Off",    "Fixed is ........: Off",
      "Decimals is at ..: 2",      "Date Format is ..: mm/dd/yy",
      "Epoch is ........: 1900",   "Path is .........: ",
      "Default is ......: ",       "Exclusive is ....: On",
      "SoftSeek is .....: Off",    "Unique is .......: Off",
      "Deleted is ......: Off",    "Cancel is .......: On",
      "Debug is ........: False",  "Color is ........: W/N,N/W,N/N,N/N,N/W",
      "Cursor is .......: 1",      "Console is ......: On",
      "Alternate is ....: Off",    "AltFile is ......: ",
      "Device is .......: SCREEN", "Printer is ......: False",
      "PrintFile is ....: PRN",    "Margin is .......: 0",
      "Bell is .........: Off",    "Confirm is ......: Off",
      "Escape is .......: On",     "Insert is .......: Off",
      "Intensity is ....: On",     "Scoreboard is ...: On",
      "Delimeters is ...: Off",    "Delimchars is ...: ::",
      "Wrap is .........: Off",    "Message is ......: 0",
      "MCenter is ......: Off",
  };
  return lines;
}

}  // namespace jq::test
