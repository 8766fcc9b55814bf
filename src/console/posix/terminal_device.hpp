// PosixTerminalDevice: the console on a POSIX terminal, through /dev/tty
// (standard output and error stay free for redirection). The screen is
// drawn in place, without the alternate screen, so what the program
// showed stays on the terminal after it ends, as on a console; the size
// is the terminal's at start and fixed for the run.
#pragma once

#include <deque>
#include <memory>
#include <optional>

#include "console/buffered_device.hpp"
#include "console/posix/charset.hpp"
#include "console/posix/key_decoder.hpp"
#include "console/posix/terminal_modes.hpp"
#include "console/posix/terminal_writer.hpp"

namespace jq {

class PosixTerminalDevice final : public BufferedConsoleDevice {
 public:
  // Takes ownership of an open terminal descriptor.
  explicit PosixTerminalDevice(int tty_fd);
  ~PosixTerminalDevice() override;

  void start(const DeviceOptions& options) override;
  void stop() override;
  int read_key(int event_mask) override;
  void wait_for_input(int milliseconds) override;
  bool keyboard_present() const override { return keyboard_; }
  void write_standard_output(std::string_view bytes) override;
  void write_standard_error(std::string_view bytes) override;
  std::string_view driver_name() const override { return "Corvane Terminal: POSIX terminal"; }

 protected:
  void present(const PresentRequest& request) override;

 private:
  void send(const std::string& bytes);
  void read_available();
  void set_mouse_reports(int event_mask);
  int mouse_code(const MouseReport& report, int event_mask);
  void check_resumed();
  void note_output_to(int handle);

  int fd_;
  bool started_ = false;
  bool keyboard_ = true;
  bool mouse_input_ = true;
  int mouse_reports_ = 0;  // the mask the terminal reports for now (0: off)
  int error_handle_ = 2;
  // Text went to this terminal past the screen (a cancel report on
  // standard error): what it shows is no longer only what was drawn.
  bool written_past_screen_ = false;
  TerminalCharset charset_;
  std::unique_ptr<TerminalModes> modes_;
  std::unique_ptr<TerminalWriter> writer_;
  std::unique_ptr<KeyDecoder> decoder_;
  // Mouse state for the button-up and double-click codes.
  MouseReport::Button last_pressed_ = MouseReport::Button::none;
  std::int64_t last_press_ms_ = 0;
  CursorPosition last_press_cell_;
};

}  // namespace jq
