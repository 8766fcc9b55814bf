// Win32ConsoleDevice: the console on the Windows console. The screen is the
// console's window, its size as found at start, drawn where the window
// stands: its top-left cell is the screen's origin, so a buffer taller than
// its window keeps its history above it in order, and the window is not
// moved. The buffer's cells outside the window are left alone. Drawing goes
// to ScreenBuffer and reaches the console in one WriteConsoleOutputA per
// flush. Keys come from the console input records of the standard input.
// At stop the console's modes, buffer size and window are given back; what
// the program showed stays on the console.
#pragma once

#include <optional>
#include <string_view>

#include "console/buffered_device.hpp"
#include "console/win32/console_modes.hpp"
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

  void build_screen();
  void prime_input();
  void write_cells(const ScreenBuffer& screen, const DirtyRectangle& cells);

  // Console state at start, given back at stop. The window's top-left cell,
  // in the buffer's coordinates, is the screen's origin.
  struct Kept {
    bool valid = false;
    int buffer_columns = 0;
    int buffer_rows = 0;
    int window_top = 0;
    int window_left = 0;
    int window_bottom = 0;
    int window_right = 0;
  };

  bool started_ = false;
  bool keyboard_ = false;
  void* input_ = nullptr;   // standard input; keys come from here
  void* output_ = nullptr;  // "CONOUT$", ours to close
  Kept kept_;
  std::optional<ConsoleModes> modes_;
  ConsoleKeyReader reader_;
};

}  // namespace jq::win32
