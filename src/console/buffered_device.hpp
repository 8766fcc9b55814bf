// BufferedConsoleDevice: what every binding shares. Drawing goes into
// ScreenBuffer and grows DirtyRectangle; the cursor is kept as wanted and
// as last sent; batches raise update_depth. A flush decides what must reach
// the console and hands it, once, to the binding's present step.
#pragma once

#include <optional>

#include "console/device.hpp"
#include "console/screen_buffer.hpp"

namespace jq {

// One flush's worth of changes for the binding to send.
struct PresentRequest {
  const ScreenBuffer& screen;
  DirtyRectangle cells;                    // empty: no cells to send
  std::optional<int> shape;                // a cursor shape to send
  std::optional<CursorPosition> position;  // a cursor position to send
  int shape_after = 1;                     // the shape the console shows afterwards
  CursorPosition wanted_position;
};

class BufferedConsoleDevice : public ConsoleDevice {
 public:
  ScreenSize size() const override { return {screen_.rows(), screen_.columns()}; }

  CursorPosition cursor_position() const override { return wanted_position_; }
  void set_cursor_position(CursorPosition position) override;
  void set_cursor_shape(int shape) override;

  void put_text(int row, int column, std::uint8_t attribute, std::string_view bytes) override;
  void put_repeated(int row, int column, std::uint8_t attribute, char byte, int count) override;
  std::string read_rectangle(int top, int left, int bottom, int right) const override;
  void write_rectangle(int top, int left, int bottom, int right, std::string_view cells) override;

  void batch_begin() override;
  void batch_end() override;
  int update_depth() const override { return update_depth_; }

  void flush() override;

  void write_standard_output(std::string_view bytes) override;
  void write_standard_error(std::string_view bytes) override;

  int mouse_row() const override { return mouse_.row; }
  int mouse_column() const override { return mouse_.column; }

  const ScreenBuffer& screen() const { return screen_; }

 protected:
  // Builds an empty screen of this size (blanks, white on black) with the
  // cursor at `cursor`, wanted and sent alike.
  void reset_screen(ScreenSize size, CursorPosition cursor);
  // The cells themselves, for a binding that starts from what the console
  // already shows; changes made here are not sent.
  ScreenBuffer& start_cells() { return screen_; }
  void set_error_handle(int handle) { error_handle_ = handle; }
  void remember_mouse(CursorPosition cell) { mouse_ = cell; }
  // Stop step 1: nothing drawn stays unshown.
  void close_batches();
  // The console lost what it showed (a terminal after a suspend): every
  // cell goes out again at the next flush.
  void redraw_all();

  // The binding's half of a flush: send what the request lists.
  virtual void present(const PresentRequest& request) = 0;

 private:
  void extend(int top, int left, int bottom, int right);

  ScreenBuffer screen_;
  DirtyRectangle dirty_;
  int update_depth_ = 0;
  CursorPosition wanted_position_;
  CursorPosition sent_position_;
  int wanted_shape_ = 1;
  int sent_shape_ = 1;
  int error_handle_ = 2;
  CursorPosition mouse_;
};

}  // namespace jq
