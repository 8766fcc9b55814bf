// ConsoleKeyReader: the read-key step of the Windows console binding over a
// source of console input records. It holds the records read and not yet
// handled, the repetitions still owed for a held key, the Alt+keypad entry
// and the mouse state, and gives one key code per call. The device supplies
// the records (GetNumberOfConsoleInputEvents, ReadConsoleInputA); tests
// supply tables of them.
#pragma once

#include <array>
#include <span>

#include "console/device.hpp"
#include "console/win32/alt_numpad.hpp"
#include "console/win32/console_records.hpp"
#include "console/win32/mouse_translation.hpp"

namespace jq::win32 {

class RecordSource {
 public:
  virtual ~RecordSource() = default;
  // How many records wait in the console's input queue.
  virtual int waiting() = 0;
  // Takes up to into.size() of them; returns how many it took.
  virtual int read(std::span<InputRecord> into) = 0;
};

class ConsoleKeyReader {
 public:
  static constexpr int kBufferRecords = 32;

  explicit ConsoleKeyReader(bool mouse_input = true) : mouse_input_(mouse_input) {}

  // One record's worth: a key code, a mouse code, or 0 when the record
  // gives none or no record waits. Never blocks.
  int read_key(int event_mask, RecordSource& source);

  // Records read and not yet handled, or repetitions still owed: the next
  // read_key has something to look at without asking the console.
  bool has_pending() const { return repeat_left_ > 0 || index_ < count_; }

  // Cell of the last mouse record looked at.
  CursorPosition mouse_position() const { return mouse_; }

 private:
  int key_code(const KeyRecord& record);

  std::array<InputRecord, kBufferRecords> records_{};
  int count_ = 0;
  int index_ = 0;
  int repeat_left_ = 0;
  bool mouse_input_;
  AltNumpadEntry alt_numpad_;
  MouseTranslation mouse_translation_;
  CursorPosition mouse_;
};

}  // namespace jq::win32
