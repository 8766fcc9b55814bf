#include "support/memory_console.hpp"

#include <algorithm>

#include "platform/clock.hpp"

namespace jq::test {

MemoryConsole::MemoryConsole(int rows, int columns, CursorPosition cursor)
    : rows_(rows), columns_(columns), start_cursor_(cursor) {}

void MemoryConsole::start(const DeviceOptions& options) {
  reset_screen({rows_, columns_}, start_cursor_);
  record_->shown = ScreenBuffer(rows_, columns_);
  record_->position_sent = start_cursor_;
  record_->started = true;
  record_->options = options;
  mouse_on_ = options.mouse;
}

void MemoryConsole::stop() {
  close_batches();
  record_->stopped = true;
}

void MemoryConsole::present(const PresentRequest& request) {
  Record& r = *record_;
  ++r.presents;
  if (!request.cells.empty()) {
    for (int row = request.cells.top; row <= request.cells.bottom; ++row) {
      for (int col = request.cells.left; col <= request.cells.right; ++col) {
        r.shown.at(row, col) = request.screen.at(row, col);
        ++r.cells_sent;
      }
    }
  }
  if (request.shape) {
    r.shape_sent = *request.shape;
    r.shapes.push_back(*request.shape);
  }
  if (request.position) r.position_sent = *request.position;
}

// The own clock starts where the system's is, so the program's notes of
// earlier times (the last look at the keyboard) stay in the past.
void MemoryConsole::run_own_clock() {
  clock_ms_ = platform::monotonic_ms();
  own_clock_ = true;
}

void MemoryConsole::advance(int milliseconds) { clock_ms_ += milliseconds; }

std::int64_t MemoryConsole::now_ms() const { return own_clock_ ? clock_ms_ : platform::monotonic_ms(); }

void MemoryConsole::play(int code, int after_ms) {
  Event event;
  event.due_ms = now_ms() + after_ms;
  event.code = code;
  events_.push_back(std::move(event));
}

void MemoryConsole::play_when_shown(const std::string& text, int code) {
  Event event;
  event.code = code;
  event.when_shown = text;
  events_.push_back(std::move(event));
}

void MemoryConsole::play_when_waiting(int code) {
  Event event;
  event.code = code;
  event.when_waiting = true;
  events_.push_back(std::move(event));
}

void MemoryConsole::play_mouse(Mouse what, int row, int column, int after_ms) {
  Event event;
  event.due_ms = now_ms() + after_ms;
  event.mouse = true;
  event.code = static_cast<int>(what);
  event.row = row;
  event.column = column;
  events_.push_back(std::move(event));
}

bool MemoryConsole::due(const Event& event) const {
  if (event.due_ms > now_ms()) return false;
  if (!event.when_shown.empty() && !shows_text(record_->shown, event.when_shown)) return false;
  return !event.when_waiting || event.waited;
}

// The mask rules of the console binding: a mouse event counts only when
// the mask asks for some mouse event and mouse input is on.
int MemoryConsole::mouse_code(const Event& event, int mask) {
  if (!mouse_on_ || (mask & kEventMouseAny) == 0) return 0;
  remember_mouse({event.row, event.column});
  switch (static_cast<Mouse>(event.code)) {
    case Mouse::move: return (mask & kEventMouseMove) ? 1001 : 0;
    case Mouse::left_down: last_button_ = Mouse::left_down; return (mask & kEventLeftDown) ? 1002 : 0;
    case Mouse::right_down: last_button_ = Mouse::right_down; return (mask & kEventRightDown) ? 1004 : 0;
    case Mouse::left_up: return (mask & kEventLeftUp) && last_button_ == Mouse::left_down ? 1003 : 0;
    case Mouse::right_up: return (mask & kEventRightUp) && last_button_ == Mouse::right_down ? 1005 : 0;
  }
  return 0;
}

int MemoryConsole::read_key(int event_mask) {
  record_->masks.push_back(event_mask);
  if (break_requested_) {
    break_requested_ = false;
    return 256;
  }
  // A mouse event the mask does not ask for is used up without a code, and
  // the next event is looked at.
  while (!events_.empty() && due(events_.front())) {
    Event event = events_.front();
    events_.pop_front();
    int code = event.mouse ? mouse_code(event, event_mask) : event.code;
    if (code != 0) {
      record_->shown_at_key.push_back(record_->shown);
      return code;
    }
  }
  return 0;
}

// A key typed into a wait ends it at once. Nothing the program shows can
// change while it waits, so a key waiting for a text leaves the wait to
// its own length.
void MemoryConsole::wait_for_input(int milliseconds) {
  if (on_wait_) on_wait_();
  ++record_->waits;
  if (!events_.empty()) {
    Event& next = events_.front();
    if (next.when_waiting) next.waited = true;
    if (due(next)) return;
    if (next.when_shown.empty()) {
      std::int64_t until_due = next.due_ms - now_ms();
      milliseconds = static_cast<int>(std::clamp<std::int64_t>(until_due, 0, milliseconds));
    }
  }
  if (own_clock_) {
    clock_ms_ += milliseconds;
  } else {
    platform::sleep_ms(milliseconds);
  }
}

std::string row_text(const ScreenBuffer& screen, int row, int left, int right) {
  if (right < 0) right = screen.columns() - 1;
  std::string text;
  for (int col = left; col <= right; ++col) text += static_cast<char>(screen.at(row, col).character);
  return text;
}

std::string rectangle_text(const ScreenBuffer& screen, int top, int left, int bottom, int right) {
  std::string text;
  for (int row = top; row <= bottom; ++row) text += row_text(screen, row, left, right) + "\n";
  return text;
}

bool shows_text(const ScreenBuffer& screen, const std::string& text) {
  for (int row = 0; row < screen.rows(); ++row) {
    if (row_text(screen, row).find(text) != std::string::npos) return true;
  }
  return false;
}

std::uint8_t attribute_at(const ScreenBuffer& screen, int row, int column) { return screen.at(row, column).attribute; }

}  // namespace jq::test
