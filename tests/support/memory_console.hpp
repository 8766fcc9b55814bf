// MemoryConsole: a console device in memory for the tests. It keeps what
// the upper layers drew (ScreenBuffer) apart from what a flush sent to the
// "console" (shown), so tests see both the cells and the batching; it plays
// keys and mouse events from a script: at once, after a delay, or when the
// program has shown a text or is waiting for input. It can keep a clock of
// its own, which only the program's waits and the test move on.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/buffered_device.hpp"

namespace jq::test {

class MemoryConsole : public BufferedConsoleDevice {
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
    int waits = 0;                           // times the program idled waiting for input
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

  // Scripted keys come in the order played. play: due at once, or after a
  // delay (for the tests of waiting itself). The other two are a user who
  // answers what the program asks, however long it took to ask: a key due
  // once the console shows `text`, or once the program waits for input
  // (a key typed into a wait, never read ahead by the job's own looks).
  void play(int code, int after_ms = 0);
  void play_when_shown(const std::string& text, int code);
  void play_when_waiting(int code);
  void play_mouse(Mouse what, int row, int column, int after_ms = 0);
  void play_break() { break_requested_ = true; }
  // Scripted events not read yet.
  std::size_t unread() const { return events_.size(); }
  void set_keyboard_present(bool present) { keyboard_ = present; }
  // From now on time is this console's own: it stands still while the
  // program works, a wait for input moves it on by the wait's length (or
  // to the next scripted key) at once, and advance() moves it on for the
  // test. Waiting then costs no real time, and its lengths are exact.
  void run_own_clock();
  void advance(int milliseconds);
  // Runs each time a wait for a key really waits (no key at hand): the
  // moment a test's "other program" acts while the code under test pauses.
  void on_wait(std::function<void()> hook) { on_wait_ = std::move(hook); }

  void start(const DeviceOptions& options) override;
  void stop() override;
  int read_key(int event_mask) override;
  void wait_for_input(int milliseconds) override;
  std::int64_t now_ms() const override;
  bool keyboard_present() const override { return keyboard_; }
  void write_standard_output(std::string_view bytes) override { record_->standard_output += bytes; }
  void write_standard_error(std::string_view bytes) override { record_->standard_error += bytes; }
  std::string_view driver_name() const override { return "Memory console"; }

 protected:
  void present(const PresentRequest& request) override;

 private:
  struct Event {
    std::int64_t due_ms = 0;
    bool mouse = false;
    int code = 0;  // key code, or the Mouse kind
    int row = 0;
    int column = 0;
    std::string when_shown;     // due only while the console shows this
    bool when_waiting = false;  // due only once the program has waited
    bool waited = false;
  };

  bool due(const Event& event) const;
  int mouse_code(const Event& event, int mask);

  int rows_;
  int columns_;
  CursorPosition start_cursor_;
  std::shared_ptr<Record> record_ = std::make_shared<Record>();
  std::deque<Event> events_;
  std::function<void()> on_wait_;
  bool break_requested_ = false;
  bool own_clock_ = false;
  std::int64_t clock_ms_ = 0;
  bool keyboard_ = true;
  bool mouse_on_ = true;
  Mouse last_button_ = Mouse::left_down;
};

// Cell helpers for assertions.
std::string row_text(const ScreenBuffer& screen, int row, int left = 0, int right = -1);
std::string rectangle_text(const ScreenBuffer& screen, int top, int left, int bottom, int right);
// Whether some row of the screen holds the text.
bool shows_text(const ScreenBuffer& screen, const std::string& text);
std::uint8_t attribute_at(const ScreenBuffer& screen, int row, int column);

}  // namespace jq::test
