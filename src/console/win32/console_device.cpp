#include "console/win32/console_device.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "console/key_table.hpp"
#include "console/win32/console_api.hpp"
#include "console/win32/control_handler.hpp"

namespace jq::win32 {

namespace {

struct CursorLook {
  DWORD size;  // percent of the cell
  BOOL visible;
};

// SETCURSOR's shapes 0 to 4 as console cursors.
constexpr std::array<CursorLook, 5> kCursorLooks = {{{13, FALSE}, {13, TRUE}, {50, TRUE}, {99, TRUE}, {66, TRUE}}};
static_assert(kCursorLooks[0].visible == FALSE && kCursorLooks[2].size == 50 && kCursorLooks[4].size == 66);

// Consoles of older systems refuse a WriteConsoleOutputA of more than about
// 64 KB of cells at once; a full clear of a tall buffer (80 x 300 is 96 KB)
// is then sent in bands of rows this size, or it would never be shown.
constexpr int kBandCells = 8000;

bool valid(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

HANDLE as_handle(void* handle) { return static_cast<HANDLE>(handle); }

KeyRecord key_record(const KEY_EVENT_RECORD& k) {
  return KeyRecord{.key_down = k.bKeyDown != FALSE,
                   .repeat_count = k.wRepeatCount,
                   .virtual_key = k.wVirtualKeyCode,
                   .scan_code = k.wVirtualScanCode,
                   .character = static_cast<std::uint8_t>(k.uChar.AsciiChar),
                   .control_state = k.dwControlKeyState};
}

// The console reports the mouse in the buffer's cells; the screen's cells
// start at the window's top-left.
MouseRecord mouse_record(const MOUSE_EVENT_RECORD& m, int origin_row, int origin_column) {
  return MouseRecord{.column = m.dwMousePosition.X - origin_column,
                     .row = m.dwMousePosition.Y - origin_row,
                     .buttons = m.dwButtonState,
                     .event_flags = m.dwEventFlags,
                     .control_state = m.dwControlKeyState};
}

}  // namespace

// The records of the console input queue, read as the console's code page
// gives them, mouse positions in the screen's cells.
class Win32ConsoleDevice::InputSource final : public RecordSource {
 public:
  InputSource(HANDLE input, int origin_row, int origin_column)
      : input_(input), origin_row_(origin_row), origin_column_(origin_column) {}

  int waiting() override {
    DWORD count = 0;
    if (!GetNumberOfConsoleInputEvents(input_, &count)) return 0;
    return static_cast<int>(count);
  }

  int read(std::span<InputRecord> into) override {
    std::array<INPUT_RECORD, ConsoleKeyReader::kBufferRecords> raw{};
    const DWORD wanted = static_cast<DWORD>(std::min(into.size(), raw.size()));
    DWORD got = 0;
    if (!ReadConsoleInputA(input_, raw.data(), wanted, &got)) return 0;
    for (DWORD i = 0; i < got; ++i) {
      const INPUT_RECORD& r = raw[i];
      if (r.EventType == KEY_EVENT) {
        into[i] = InputRecord::of(key_record(r.Event.KeyEvent));
      } else if (r.EventType == MOUSE_EVENT) {
        into[i] = InputRecord::of(mouse_record(r.Event.MouseEvent, origin_row_, origin_column_));
      } else {
        into[i] = InputRecord{};
      }
    }
    return static_cast<int>(got);
  }

 private:
  HANDLE input_;
  int origin_row_;
  int origin_column_;
};

Win32ConsoleDevice::Win32ConsoleDevice() = default;

Win32ConsoleDevice::~Win32ConsoleDevice() { stop(); }

void Win32ConsoleDevice::start(const DeviceOptions& options) {
  set_error_handle(options.error_handle);
  reader_ = ConsoleKeyReader(options.mouse);
  clear_break_request();
  install_control_handler();
  // No console is created when the standard input is none: the run then
  // reads no keys.
  input_ = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  keyboard_ = valid(as_handle(input_)) && GetConsoleMode(as_handle(input_), &mode);
  output_ = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, 0, nullptr);
  build_screen();
  modes_.emplace(keyboard_ ? input_ : nullptr, valid(as_handle(output_)) ? output_ : nullptr, options.mouse);
  if (keyboard_) prime_input();
  started_ = true;
}

// The screen is the console's window where it stands: what the program
// draws is what the user sees, and the window is not moved. A buffer
// taller or wider than its window (Windows gives new consoles thousands of
// rows) keeps its other cells as they were: the history above the window
// stays in order, and the shell's prompt comes back inside the window, at
// the cursor the program leaves. A buffer as big as its window is the whole
// screen. The screen starts with what the window shows; the cursor starts
// where it stood, or at the nearest cell of the window when it stood
// outside it.
void Win32ConsoleDevice::build_screen() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!valid(as_handle(output_)) || !GetConsoleScreenBufferInfo(as_handle(output_), &info)) {
    reset_screen({0, 0}, {0, 0});
    return;
  }
  SMALL_RECT window = info.srWindow;
  kept_ = Kept{true, info.dwSize.X, info.dwSize.Y, window.Top, window.Left, window.Bottom, window.Right};
  const int height = window.Bottom - window.Top + 1;
  const int width = window.Right - window.Left + 1;
  const ScreenSize size{std::min<int>(height, info.dwSize.Y), std::min<int>(width, info.dwSize.X)};
  if (size.rows <= 0 || size.columns <= 0) {
    reset_screen({0, 0}, {0, 0});
    return;
  }
  reset_screen(size, {std::clamp<int>(info.dwCursorPosition.Y - window.Top, 0, size.rows - 1),
                      std::clamp<int>(info.dwCursorPosition.X - window.Left, 0, size.columns - 1)});
  std::vector<CHAR_INFO> shown(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  if (!ReadConsoleOutputA(as_handle(output_), shown.data(),
                          COORD{static_cast<SHORT>(width), static_cast<SHORT>(height)}, COORD{0, 0}, &window)) {
    return;
  }
  ScreenBuffer& cells = start_cells();
  for (int r = 0; r < size.rows; ++r) {
    for (int c = 0; c < size.columns; ++c) {
      const CHAR_INFO& from = shown[static_cast<std::size_t>(r * width + c)];
      cells.at(r, c) =
          ScreenCell{static_cast<std::uint8_t>(from.Char.AsciiChar), static_cast<std::uint8_t>(from.Attributes & 0xFF)};
    }
  }
}

// Wine's console starts reading the terminal only when a program first
// reads console input; a program that asks how many records wait before it
// reads would never be given one. One focus record, written here, makes
// the first read happen; focus records are ordinary console traffic and
// give no key.
void Win32ConsoleDevice::prime_input() {
  INPUT_RECORD focus{};
  focus.EventType = FOCUS_EVENT;
  focus.Event.FocusEvent.bSetFocus = TRUE;
  DWORD written = 0;
  WriteConsoleInputA(as_handle(input_), &focus, 1, &written);
}

// The modes first, so that whatever reads the console next finds them as
// they were even if the rest fails.
void Win32ConsoleDevice::stop() {
  if (!started_) return;
  close_batches();
  modes_.reset();
  reset_screen({0, 0}, {0, 0});
  if (valid(as_handle(output_))) {
    if (kept_.valid) {
      SetConsoleScreenBufferSize(
          as_handle(output_), COORD{static_cast<SHORT>(kept_.buffer_columns), static_cast<SHORT>(kept_.buffer_rows)});
      SMALL_RECT window{static_cast<SHORT>(kept_.window_left), static_cast<SHORT>(kept_.window_top),
                        static_cast<SHORT>(kept_.window_right), static_cast<SHORT>(kept_.window_bottom)};
      SetConsoleWindowInfo(as_handle(output_), TRUE, &window);
    }
    CloseHandle(as_handle(output_));
  }
  output_ = nullptr;
  kept_ = Kept{};
  remove_control_handler();
  started_ = false;
}

void Win32ConsoleDevice::present(const PresentRequest& request) {
  HANDLE output = as_handle(output_);
  if (!valid(output)) return;
  if (!request.cells.empty()) write_cells(request.screen, request.cells);
  if (request.shape) {
    const CursorLook& look = kCursorLooks[static_cast<std::size_t>(std::clamp(*request.shape, 0, 4))];
    CONSOLE_CURSOR_INFO cursor{look.size, look.visible};
    SetConsoleCursorInfo(output, &cursor);
  }
  if (request.position) {
    SetConsoleCursorPosition(output, COORD{static_cast<SHORT>(kept_.window_left + request.position->column),
                                           static_cast<SHORT>(kept_.window_top + request.position->row)});
  }
}

void Win32ConsoleDevice::write_cells(const ScreenBuffer& screen, const DirtyRectangle& dirty) {
  const int width = dirty.right - dirty.left + 1;
  auto write_rows = [&](int top, int bottom) {
    const int height = bottom - top + 1;
    std::vector<CHAR_INFO> cells(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int r = top; r <= bottom; ++r) {
      for (int c = dirty.left; c <= dirty.right; ++c) {
        CHAR_INFO& to = cells[static_cast<std::size_t>((r - top) * width + (c - dirty.left))];
        to.Char.AsciiChar = static_cast<CHAR>(screen.at(r, c).character);
        to.Attributes = screen.at(r, c).attribute;
      }
    }
    SMALL_RECT region{static_cast<SHORT>(kept_.window_left + dirty.left), static_cast<SHORT>(kept_.window_top + top),
                      static_cast<SHORT>(kept_.window_left + dirty.right),
                      static_cast<SHORT>(kept_.window_top + bottom)};
    return WriteConsoleOutputA(as_handle(output_), cells.data(),
                               COORD{static_cast<SHORT>(width), static_cast<SHORT>(height)}, COORD{0, 0},
                               &region) != FALSE;
  };
  if (write_rows(dirty.top, dirty.bottom)) return;
  const int band = std::max(kBandCells / width, 1);
  for (int top = dirty.top; top <= dirty.bottom; top += band) write_rows(top, std::min(top + band - 1, dirty.bottom));
}

int Win32ConsoleDevice::read_key(int event_mask) {
  if (!started_) return key::kNone;
  if (take_break_request()) return key::kBreak;
  if (!keyboard_) return key::kNone;
  InputSource source(as_handle(input_), kept_.window_top, kept_.window_left);
  const int code = reader_.read_key(event_mask, source);
  remember_mouse(reader_.mouse_position());
  return code;
}

// The console input handle is signalled while records wait, so a key ends
// the wait at once.
void Win32ConsoleDevice::wait_for_input(int milliseconds) {
  if (milliseconds <= 0) return;
  if (!started_ || !keyboard_) {
    Sleep(static_cast<DWORD>(milliseconds));
    return;
  }
  if (reader_.has_pending()) return;
  WaitForSingleObject(as_handle(input_), static_cast<DWORD>(milliseconds));
}

// Error output also goes to the debugger's output, where a program without
// a visible console can still be followed.
void Win32ConsoleDevice::write_standard_error(std::string_view bytes) {
  BufferedConsoleDevice::write_standard_error(bytes);
  const std::string text(bytes);
  OutputDebugStringA(text.c_str());
}

}  // namespace jq::win32
