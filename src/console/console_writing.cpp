// QQOUT and QOUT: console output, which honours control bytes, wraps at the
// right edge and scrolls the screen up from its last row, and is copied to
// the alternate file, the extra file and the printer when they are on.
#include <string>

#include "console/console_state.hpp"
#include "console/screen.hpp"
#include "console/value_text.hpp"
#include "runtime/run_state.hpp"
#include "runtime/settings.hpp"

namespace jq {

namespace {

constexpr std::size_t kLongestRun = 512;

// The working position of one console write and the bytes not yet shown.
class ConsoleWriter {
 public:
  ConsoleWriter() : at_(console_state().cursor) {
    if (at_.row > max_row()) at_.row = max_row();
    set_logical_cursor(at_);
  }

  void write(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      unsigned char byte = static_cast<unsigned char>(text[i]);
      switch (byte) {
        case 7: break;
        case 8: back_one(); break;
        case 10: next_line(); break;
        case 13:
          if (i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            next_line();
          } else {
            at_.column = 0;
            show();
          }
          break;
        default: ordinary(static_cast<char>(byte)); break;
      }
    }
    show();
  }

 private:
  void back_one() {
    if (at_.column > 0) {
      --at_.column;
    } else if (at_.row > 0) {
      --at_.row;
      at_.column = max_col();
    }
    show();
  }

  void next_line() {
    ++at_.row;
    at_.column = 0;
    show();
  }

  void ordinary(char byte) {
    run_ += byte;
    if (at_.column == max_col()) {
      at_.column = 0;
      ++at_.row;
      show();
    } else {
      ++at_.column;
      if (run_.size() == kLongestRun) show();
    }
  }

  // The pending run goes out at the cursor; a position below the last row
  // scrolls the screen up and continues on the last row.
  void show() {
    if (!run_.empty()) {
      put_clipped(console_state().cursor, run_);
      run_.clear();
    }
    if (at_.row > max_row() && max_row() >= 0) {
      scroll_region(0, 0, max_row(), max_col(), at_.row - max_row(), 0);
      at_ = {max_row(), 0};
    }
    set_logical_cursor(at_);
  }

  CursorPosition at_;
  std::string run_;
};

void console_output(std::string_view bytes) {
  if (setting_flag(Set::console)) console_write(bytes);
  console_state().files.copy_console_output(bytes);
}

}  // namespace

void console_write(std::string_view text) {
  DrawBatch batch;
  ConsoleWriter writer;
  writer.write(text);
}

// The pieces of one call reach the screen together.
Item QQOUT(std::span<const Item> values) {
  DrawBatch batch;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) console_output(" ");
    console_output(display_text(values[i], LogicalStyle::dotted));
  }
  return Item();
}

Item QOUT(std::span<const Item> values) {
  DrawBatch batch;
  console_output(console_line_break());
  return QQOUT(values);
}

}  // namespace jq
