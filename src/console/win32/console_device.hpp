// Win32ConsoleDevice: the console on the Windows console. The screen is the
// console's window, its size as found at start, moved to the buffer's
// top-left corner; the buffer's cells outside it are left alone. Drawing
// goes to ScreenBuffer and reaches the console in one WriteConsoleOutputA
// per flush. Keys come from the console input records of the standard input.
// At stop the buffer size and the window are given back; what the program
// showed stays on the console.
#pragma once

#include <string_view>

#include "console/buffered_device.hpp"
#include "console/win32/key_reader.hpp"

namespace jq::win32 {

class Win32ConsoleDevice final : public BufferedConsoleDevice {
 public:
  Win32ConsoleDevice();
  ~Win32ConsoleDevice() override;
  Win32ConsoleDevice(const Win32ConsoleDevice&) = delete;
  Win32ConsoleDevice& operator=(const Win32ConsoleDevice&) = delete;

  void start(const DeviceOptions& options) override;
  void stop() override;
  int read_key(int event_mask) override;
  void wait_for_input(int milliseconds) override;
  bool keyboard_present() const override { return started_ && keyboard_; }
  void write_standard_error(std::string_view bytes) override;
  std::string_view driver_name() const override { return "Corvane Terminal: Win32 buffered console"; }

 protected:
  void present(const PresentRequest& request) override;

 private:
  class InputSource;

  void keep_and_move_window();
  void build_screen();
  void set_input_mode(bool mouse);
  void write_cells(const ScreenBuffer& screen, const DirtyRectangle& cells);

  // Console state at start, given back at stop.
  struct Kept {
    bool valid = false;
    int buffer_columns = 0;
    int buffer_rows = 0;
    int window_columns = 0;
    int window_rows = 0;
  };

  bool started_ = false;
  bool keyboard_ = false;
  void* input_ = nullptr;   // standard input; keys come from here
  void* output_ = nullptr;  // "CONOUT$", ours to close
  Kept kept_;
  ConsoleKeyReader reader_;
};

}  // namespace jq::win32
