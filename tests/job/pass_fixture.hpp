// The job's pass, INIT_DBF, run on the memory console: what its result
// window showed, and the table files it leaves.
#pragma once

#include <string>
#include <vector>

#include "console/screen.hpp"
#include "job/jq.hpp"
#include "job_fixture.hpp"

namespace jq::test {

class PassTest : public test::JobTest {
 protected:
  // Runs the pass and returns row 17 of the result window as it was shown.
  // `pauses` keys typed ahead end the helpers' pauses; one more, typed
  // once the window shows the count, closes it.
  std::string run(int pauses = 0) {
    type_ahead(pauses);
    device_->play_when_shown("Zmienielem", 'w');
    INIT_DBF();
    for (const ScreenBuffer& shot : record_->shown_at_key) {
      const std::string line = test::row_text(shot, 17, 30, 72);
      if (line.find("Zmienielem") != std::string::npos) return line;
    }
    return "(no window shown while a key was read)";
  }
  static std::string window_line(int count) {
    std::string number = std::to_string(count);
    return "\xBA        Zmienielem" + std::string(6 - number.size(), ' ') + number + " pozycji         \xBA";
  }
  // The file with KOPIE replaced by `value` in the given records (1-based).
  static std::string with_kopie(std::string bytes, const DbfBuilder& table, std::size_t kopie_offset,
                                const std::vector<int>& records, const std::string& value) {
    for (int n : records) {
      bytes.replace(table.header_length() + (n - 1) * table.record_length() + kopie_offset, value.size(), value);
    }
    return bytes;
  }
};

}  // namespace jq::test
