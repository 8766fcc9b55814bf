// What the Windows console binding gives back to the console it shares
// with the shell that started the program: the input and output modes as
// they were at start, and a buffer taller or wider than its window as the
// user left it (the screen drawn in the window where it stands, the
// history above and beside it untouched, the window not moved). Run
// against a real console; a process without one (CTest's runs under wine)
// skips, and wine_console_device_test runs them again inside one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/win32/console_api.hpp"
#include "console/win32/console_device.hpp"
#include "support/win32_console_cells.hpp"

namespace jq::win32 {
namespace {

using test::buffer_info;
using test::cells_of;
using test::console_row;
using test::write_console_row;

// The console's state before each test, its cells included, put back
// after it: the binding's other tests find the console as it was.
class Win32ConsoleDeviceGiveBackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    output_ = test::open_console_output();
    input_ = GetStdHandle(STD_INPUT_HANDLE);
    if (output_ == INVALID_HANDLE_VALUE || !GetConsoleMode(input_, &input_mode_) ||
        !GetConsoleMode(output_, &output_mode_)) {
      GTEST_SKIP() << test::kNoConsole;
    }
    original_ = buffer_info(output_);
    cells_ = std::vector<CHAR_INFO>(static_cast<std::size_t>(original_.dwSize.X) *
                                    static_cast<std::size_t>(original_.dwSize.Y));
    SMALL_RECT whole{0, 0, static_cast<SHORT>(original_.dwSize.X - 1), static_cast<SHORT>(original_.dwSize.Y - 1)};
    ASSERT_TRUE(ReadConsoleOutputA(output_, cells_.data(), original_.dwSize, COORD{0, 0}, &whole));
  }

  void TearDown() override {
    device_.stop();
    if (output_ == INVALID_HANDLE_VALUE) return;
    SetConsoleScreenBufferSize(output_, original_.dwSize);
    SetConsoleWindowInfo(output_, TRUE, &original_.srWindow);
    SMALL_RECT whole{0, 0, static_cast<SHORT>(original_.dwSize.X - 1), static_cast<SHORT>(original_.dwSize.Y - 1)};
    WriteConsoleOutputA(output_, cells_.data(), original_.dwSize, COORD{0, 0}, &whole);
    SetConsoleCursorPosition(output_, original_.dwCursorPosition);
    SetConsoleMode(input_, input_mode_);
    SetConsoleMode(output_, output_mode_);
    FlushConsoleInputBuffer(input_);
    CloseHandle(output_);
  }

  void start(bool mouse = true) { device_.start(DeviceOptions{.mouse = mouse, .error_handle = 2}); }

  DWORD input_mode() const { return mode_of(input_); }
  DWORD output_mode() const { return mode_of(output_); }

  static DWORD mode_of(HANDLE handle) {
    DWORD mode = 0;
    GetConsoleMode(handle, &mode);
    return mode;
  }

  HANDLE output_ = INVALID_HANDLE_VALUE;
  HANDLE input_ = nullptr;
  CONSOLE_SCREEN_BUFFER_INFO original_{};
  std::vector<CHAR_INFO> cells_;
  DWORD input_mode_ = 0;
  DWORD output_mode_ = 0;
  Win32ConsoleDevice device_;
};

// The low five bits of an input mode: processed, line, echo, window and
// mouse input (the rest are the console's editing flags).
constexpr DWORD kInputBits = 0x1F;
constexpr DWORD kShellInput = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT |
                              ENABLE_INSERT_MODE | ENABLE_QUICK_EDIT_MODE | ENABLE_EXTENDED_FLAGS;

struct ModesCase {
  const char* name;
  bool mouse;
  DWORD input_before;
  DWORD output_before;
  DWORD input_running;  // its low five bits
};

// A shell's line mode, with and without the program's mouse input, and a
// mode of no shell's, so that nothing but the mode as found comes back.
const ModesCase kModesCases[] = {
    {"shell, mouse input on", true, kShellInput, ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT,
     ENABLE_MOUSE_INPUT},
    {"shell, mouse input off", false, kShellInput, ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT,
     ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT},
    {"unusual modes", true, ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT, ENABLE_PROCESSED_OUTPUT, ENABLE_MOUSE_INPUT},
};

TEST_F(Win32ConsoleDeviceGiveBackTest, StopGivesTheModesBackAsTheyWereAtStart) {
  for (const ModesCase& c : kModesCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(SetConsoleMode(input_, c.input_before));
    ASSERT_TRUE(SetConsoleMode(output_, c.output_before));
    start(c.mouse);
    EXPECT_EQ(input_mode() & kInputBits, c.input_running) << "the program's input mode while it runs";
    // Another program of the console changes both while this one runs:
    // the modes of the start come back all the same.
    ASSERT_TRUE(SetConsoleMode(input_, ENABLE_WINDOW_INPUT));
    ASSERT_TRUE(SetConsoleMode(output_, ENABLE_WRAP_AT_EOL_OUTPUT));
    device_.stop();
    EXPECT_EQ(input_mode(), c.input_before);
    EXPECT_EQ(output_mode(), c.output_before);
  }
}

// A 120 x 150 buffer whose 80 x 25 window shows rows 100 to 124 and
// columns 10 to 89, as a console with history does after a long session
// (scrolled to the right as well, so both coordinates are offset). Every
// row above the window holds a line of history.
constexpr SHORT kBufferColumns = 120;
constexpr SHORT kBufferRows = 150;
constexpr SMALL_RECT kWindow{10, 100, 89, 124};
constexpr int kWindowRows = kWindow.Bottom - kWindow.Top + 1;
constexpr int kWindowColumns = kWindow.Right - kWindow.Left + 1;

std::string history_line(int row) { return "history line " + std::to_string(row); }

class Win32ConsoleDeviceWindowTest : public Win32ConsoleDeviceGiveBackTest {
 protected:
  void SetUp() override {
    Win32ConsoleDeviceGiveBackTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(SetConsoleScreenBufferSize(output_, COORD{kBufferColumns, kBufferRows}));
    ASSERT_TRUE(SetConsoleWindowInfo(output_, TRUE, &kWindow));
    for (int row = 0; row < kWindow.Top; ++row) write_console_row(output_, row, 0, history_line(row), 0x07);
  }

  void expect_window_where_it_stood() {
    const SMALL_RECT window = buffer_info(output_).srWindow;
    EXPECT_EQ(window.Top, kWindow.Top);
    EXPECT_EQ(window.Left, kWindow.Left);
    EXPECT_EQ(window.Bottom, kWindow.Bottom);
    EXPECT_EQ(window.Right, kWindow.Right);
  }

  // The rows above the window that no longer hold their line.
  std::vector<int> history_lost() {
    std::vector<int> lost;
    for (int row = 0; row < kWindow.Top; ++row) {
      const std::string line = history_line(row);
      if (console_row(output_, row, 0, static_cast<int>(line.size()) - 1) != cells_of(line, 0x07)) lost.push_back(row);
    }
    return lost;
  }
};

TEST_F(Win32ConsoleDeviceWindowTest, TheScreenIsTheWindowWhereItStandsAndTheHistoryAboveItStays) {
  write_console_row(output_, kWindow.Top + 3, kWindow.Left + 10, "shown", 0x1E);
  write_console_row(output_, kWindow.Top + 3, 0, "left", 0x2E);
  write_console_row(output_, kWindow.Top + 3, kWindow.Right + 1, "right", 0x1B);
  write_console_row(output_, kWindow.Bottom + 1, 0, "below", 0x4F);
  ASSERT_TRUE(SetConsoleCursorPosition(output_, COORD{kWindow.Left + 7, kWindow.Top + 4}));
  start();
  EXPECT_EQ(device_.size().rows, kWindowRows) << "the screen is the window, not the buffer";
  EXPECT_EQ(device_.size().columns, kWindowColumns);
  expect_window_where_it_stood();
  EXPECT_EQ(device_.read_rectangle(3, 10, 3, 14), cells_of("shown", 0x1E)) << "the screen starts as the window shows";
  EXPECT_EQ(device_.cursor_position().row, 4) << "the cursor starts where it stood";
  EXPECT_EQ(device_.cursor_position().column, 7);

  // A full clear, a line on the screen's last row and the cursor moved, as
  // the job does: all of it inside the window.
  device_.put_repeated(0, 0, 0x07, ' ', kWindowRows * kWindowColumns);
  device_.put_repeated(kWindowRows - 1, 0, 0x4F, '=', kWindowColumns);
  device_.set_cursor_position({12, 34});
  EXPECT_EQ(console_row(output_, kWindow.Bottom, kWindow.Left, kWindow.Right),
            cells_of(std::string(kWindowColumns, '='), 0x4F));
  EXPECT_EQ(console_row(output_, kWindow.Top + 3, kWindow.Left + 10, kWindow.Left + 14), cells_of("     ", 0x07))
      << "the clear reached the window";
  EXPECT_EQ(buffer_info(output_).dwCursorPosition.Y, kWindow.Top + 12);
  EXPECT_EQ(buffer_info(output_).dwCursorPosition.X, kWindow.Left + 34);
  expect_window_where_it_stood();

  device_.stop();
  expect_window_where_it_stood();
  const CONSOLE_SCREEN_BUFFER_INFO after = buffer_info(output_);
  EXPECT_EQ(after.dwSize.X, kBufferColumns);
  EXPECT_EQ(after.dwSize.Y, kBufferRows);
  EXPECT_EQ(history_lost(), std::vector<int>{}) << "the history above the window keeps its lines";
  EXPECT_EQ(console_row(output_, kWindow.Top + 3, 0, 3), cells_of("left", 0x2E));
  EXPECT_EQ(console_row(output_, kWindow.Top + 3, kWindow.Right + 1, kWindow.Right + 5), cells_of("right", 0x1B));
  EXPECT_EQ(console_row(output_, kWindow.Bottom + 1, 0, 4), cells_of("below", 0x4F));
  EXPECT_EQ(after.dwCursorPosition.Y, kWindow.Top + 12) << "the shell's prompt comes back inside the window";
}

// The console reports a click in the buffer's cells; the alert dialog
// compares it with the screen's.
TEST_F(Win32ConsoleDeviceWindowTest, AClickIsReportedInTheScreensCells) {
  start();
  INPUT_RECORD click{};
  click.EventType = MOUSE_EVENT;
  click.Event.MouseEvent.dwMousePosition = COORD{kWindow.Left + 27, kWindow.Top + 13};
  click.Event.MouseEvent.dwButtonState = FROM_LEFT_1ST_BUTTON_PRESSED;
  DWORD written = 0;
  ASSERT_TRUE(WriteConsoleInputA(input_, &click, 1, &written));
  int code = 0;
  // The focus record the device writes at start comes first.
  for (int i = 0; i < 100 && code == 0; ++i) code = device_.read_key(kEventMouseAny);
  EXPECT_EQ(code, 1002) << "left button down";
  EXPECT_EQ(device_.mouse_row(), 13);
  EXPECT_EQ(device_.mouse_column(), 27);
}

struct CursorCase {
  const char* name;
  COORD console;          // where the console's cursor stands at start
  CursorPosition screen;  // where the screen's cursor starts
};

// A cursor outside the window starts at the window's nearest cell.
const CursorCase kCursorCases[] = {
    {"inside", COORD{kWindow.Left + 7, kWindow.Top + 4}, {4, 7}},
    {"the window's corners", COORD{kWindow.Right, kWindow.Bottom}, {kWindowRows - 1, kWindowColumns - 1}},
    {"above", COORD{kWindow.Left + 5, 50}, {0, 5}},
    {"below", COORD{kWindow.Left + 3, 140}, {kWindowRows - 1, 3}},
    {"left", COORD{2, kWindow.Top + 6}, {6, 0}},
    {"right", COORD{kBufferColumns - 1, kWindow.Top + 10}, {10, kWindowColumns - 1}},
};

TEST_F(Win32ConsoleDeviceWindowTest, TheCursorStartsWhereItStoodInTheWindow) {
  for (const CursorCase& c : kCursorCases) {
    SCOPED_TRACE(c.name);
    // Moving the cursor outside the window scrolls it there: put back.
    ASSERT_TRUE(SetConsoleCursorPosition(output_, c.console));
    ASSERT_TRUE(SetConsoleWindowInfo(output_, TRUE, &kWindow));
    start();
    EXPECT_EQ(device_.cursor_position().row, c.screen.row);
    EXPECT_EQ(device_.cursor_position().column, c.screen.column);
    expect_window_where_it_stood();
    device_.stop();
  }
}

}  // namespace
}  // namespace jq::win32
