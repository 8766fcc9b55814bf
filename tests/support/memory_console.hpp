// MemoryConsole: a console device in memory for the tests. It keeps what
// the upper layers drew (ScreenBuffer) apart from what a flush sent to the
// "console" (shown), so tests see both the cells and the batching; it plays
// keys and mouse events from a script, optionally not before a delay.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/buffered_device.hpp"

namespace jq::test {

class MemoryConsole final : public BufferedConsoleDevice {
 public:
  enum class Mouse { move, left_down, left_up, right_down, right_up };

  // Everything the test wants to look at after the device was handed over.
  struct Record {
    ScreenBuffer shown;
    int presents = 0;
    int cells_sent = 0;
    int shape_sent = 1;
    CursorPosition position_sent;
    std::vector<int> shapes;                 // every shape sent, in order
    std::vector<int> masks;                  // every event mask read_key saw
    std::vector<ScreenBuffer> shown_at_key;  // the console when each code was read
    std::string standard_output;
    std::string standard_error;
    bool started = false;
    bool stopped = false;
    DeviceOptions options;
  };

  explicit MemoryConsole(int rows = 25, int columns = 80, CursorPosition cursor = {});

  // The record lives on after the console is destroyed (stop_console drops
  // the device), so tests keep a shared handle to it.
  std::shared_ptr<Record> record() const { return record_; }

  void play(int code, int after_ms = 0);
  // A key that comes only when the program waits for one (a key look
  // between statements does not see it): for a key meant for a wait that
  // lies after work of unknown length.
  void play_when_waited(int code);
  void play_mouse(Mouse what, int row, int column, int after_ms = 0);
  void play_break() { break_requested_ = true; }
  void set_keyboard_present(bool present) { keyboard_ = present; }
  // Runs each time a wait for a key really waits (no key at hand): the
  // moment a test's "other program" acts while the code under test pauses.
  void on_wait(std::function<void()> hook) { on_wait_ = std::move(hook); }

  void start(const DeviceOptions& options) override;
  void stop() override;
  int read_key(int event_mask) override;
  void wait_for_input(int milliseconds) override;
  bool keyboard_present() const override { return keyboard_; }
  void write_standard_output(std::string_view bytes) override { record_->standard_output += bytes; }
  void write_standard_error(std::string_view bytes) override { record_->standard_error += bytes; }
  std::string_view driver_name() const override { return "Memory console"; }

 protected:
  void present(const PresentRequest& request) override;

 private:
  struct Event {
    std::int64_t due_ms;
    bool mouse;
    int code;  // key code, or the Mouse kind
    int row;
    int column;
    bool on_wait = false;  // due_ms is set when the program waits
  };

  int mouse_code(const Event& event, int mask);

  int rows_;
  int columns_;
  CursorPosition start_cursor_;
  std::shared_ptr<Record> record_ = std::make_shared<Record>();
  std::deque<Event> events_;
  std::function<void()> on_wait_;
  bool break_requested_ = false;
  bool keyboard_ = true;
  bool mouse_on_ = true;
  Mouse last_button_ = Mouse::left_down;
};

// Cell helpers for assertions.
std::string row_text(const ScreenBuffer& screen, int row, int left = 0, int right = -1);
std::string rectangle_text(const ScreenBuffer& screen, int top, int left, int bottom, int right);
std::uint8_t attribute_at(const ScreenBuffer& screen, int row, int column);

}  // namespace jq::test
