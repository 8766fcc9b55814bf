// The Windows console binding against a real console: flushes in one write
// of the changed cells, the cursor sizes, and keys, the Alt+keypad entry
// and mouse records written into the console's input queue and read back
// as codes (the window, the history beside it and the modes given back:
// win32_console_give_back_win32_test.cpp). A process without a console
// (CTest's runs under wine have none) skips these; the wine end-to-end
// tests run them again inside a console.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "console/key_table.hpp"
#include "console/win32/console_api.hpp"
#include "console/win32/console_device.hpp"
#include "console/win32/console_records.hpp"
#include "console/win32/control_handler.hpp"
#include "support/eventually.hpp"
#include "support/win32_console_cells.hpp"

namespace jq::win32 {
namespace {

using test::buffer_info;
using test::cells_of;
using test::console_row;

INPUT_RECORD key_event(bool down, int virtual_key, int scan, int character, DWORD state, int repeat = 1) {
  INPUT_RECORD r{};
  r.EventType = KEY_EVENT;
  r.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
  r.Event.KeyEvent.wRepeatCount = static_cast<WORD>(repeat);
  r.Event.KeyEvent.wVirtualKeyCode = static_cast<WORD>(virtual_key);
  r.Event.KeyEvent.wVirtualScanCode = static_cast<WORD>(scan);
  r.Event.KeyEvent.uChar.AsciiChar = static_cast<CHAR>(character);
  r.Event.KeyEvent.dwControlKeyState = state;
  return r;
}

INPUT_RECORD mouse_event(int row, int column, DWORD buttons, DWORD flags) {
  INPUT_RECORD r{};
  r.EventType = MOUSE_EVENT;
  r.Event.MouseEvent.dwMousePosition = COORD{static_cast<SHORT>(column), static_cast<SHORT>(row)};
  r.Event.MouseEvent.dwButtonState = buttons;
  r.Event.MouseEvent.dwEventFlags = flags;
  return r;
}

class Win32ConsoleDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    output_ = test::open_console_output();
    input_ = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (output_ == INVALID_HANDLE_VALUE || !GetConsoleMode(input_, &mode)) {
      GTEST_SKIP() << test::kNoConsole;
    }
    original_ = buffer_info(output_);
    original_mode_ = mode;
    FlushConsoleInputBuffer(input_);
  }

  void TearDown() override {
    device_.stop();
    if (output_ == INVALID_HANDLE_VALUE) return;
    SetConsoleScreenBufferSize(output_, original_.dwSize);
    SetConsoleWindowInfo(output_, TRUE, &original_.srWindow);
    SetConsoleMode(input_, original_mode_);
    CloseHandle(output_);
  }

  void start(bool mouse = true) {
    device_.start(DeviceOptions{.mouse = mouse, .error_handle = 2});
    drain();
  }

  // Takes what waits (the focus record the device writes at start).
  void drain() {
    for (int i = 0; i < 100; ++i) device_.read_key(255);
  }

  void type(const std::vector<INPUT_RECORD>& records) {
    DWORD written = 0;
    ASSERT_TRUE(WriteConsoleInputA(input_, records.data(), static_cast<DWORD>(records.size()), &written));
    ASSERT_EQ(written, records.size());
  }

  // Every non-zero code until the console and the reader have nothing left.
  std::vector<int> codes(int mask = kEventKeyboard) {
    std::vector<int> out;
    for (int i = 0; i < 200; ++i) {
      if (int code = device_.read_key(mask); code != 0) out.push_back(code);
    }
    return out;
  }

  HANDLE output_ = INVALID_HANDLE_VALUE;
  HANDLE input_ = nullptr;
  CONSOLE_SCREEN_BUFFER_INFO original_{};
  DWORD original_mode_ = 0;
  Win32ConsoleDevice device_;
};

TEST_F(Win32ConsoleDeviceTest, AWindowAsBigAsItsBufferIsTheWholeScreen) {
  // The window first: a buffer cannot be made smaller than its window.
  SMALL_RECT window{0, 0, 79, 24};
  ASSERT_TRUE(SetConsoleWindowInfo(output_, TRUE, &window));
  ASSERT_TRUE(SetConsoleScreenBufferSize(output_, COORD{80, 25}));
  start();
  EXPECT_EQ(device_.size().rows, 25);
  EXPECT_EQ(device_.size().columns, 80);
}

TEST_F(Win32ConsoleDeviceTest, DrawingReachesTheConsoleAtOnceOutsideABatchAndAtItsEndInside) {
  start();
  device_.put_text(2, 5, 0x4F, "frame");
  EXPECT_EQ(console_row(output_, 2, 5, 9), cells_of("frame", 0x4F));
  // Longer than the row: continues on the next one.
  device_.put_text(5, 78, 0x1F, "abcd");
  EXPECT_EQ(console_row(output_, 5, 78, 79), cells_of("ab", 0x1F));
  EXPECT_EQ(console_row(output_, 6, 0, 1), cells_of("cd", 0x1F));

  device_.batch_begin();
  device_.put_repeated(8, 0, 0x0C, 'x', 3);
  device_.write_rectangle(9, 0, 9, 1, cells_of("yz", 0x2A));
  EXPECT_EQ(console_row(output_, 8, 0, 2), cells_of("   ", 0x07)) << "nothing shows inside a batch";
  device_.batch_end();
  EXPECT_EQ(console_row(output_, 8, 0, 2), cells_of("xxx", 0x0C));
  EXPECT_EQ(console_row(output_, 9, 0, 1), cells_of("yz", 0x2A));
}

TEST_F(Win32ConsoleDeviceTest, CursorShapesAreConsoleCursorSizesAndHidingIsNeverHeldBack) {
  start();
  struct Look {
    int shape;
    DWORD size;
    BOOL visible;
  };
  for (const Look& look :
       {Look{2, 50, TRUE}, Look{3, 99, TRUE}, Look{4, 66, TRUE}, Look{0, 13, FALSE}, Look{1, 13, TRUE}}) {
    device_.set_cursor_shape(look.shape);
    CONSOLE_CURSOR_INFO cursor{};
    ASSERT_TRUE(GetConsoleCursorInfo(output_, &cursor));
    EXPECT_EQ(cursor.dwSize, look.size) << "shape " << look.shape;
    EXPECT_EQ(cursor.bVisible, look.visible) << "shape " << look.shape;
  }
  device_.set_cursor_position({12, 34});
  EXPECT_EQ(buffer_info(output_).dwCursorPosition.Y, 12);
  EXPECT_EQ(buffer_info(output_).dwCursorPosition.X, 34);

  device_.batch_begin();
  device_.set_cursor_shape(0);
  CONSOLE_CURSOR_INFO cursor{};
  GetConsoleCursorInfo(output_, &cursor);
  EXPECT_FALSE(cursor.bVisible) << "hidden at once inside a batch";
  device_.set_cursor_shape(2);
  device_.set_cursor_position({3, 3});
  GetConsoleCursorInfo(output_, &cursor);
  EXPECT_FALSE(cursor.bVisible) << "shown only at the batch's end";
  EXPECT_EQ(buffer_info(output_).dwCursorPosition.Y, 12);
  device_.batch_end();
  GetConsoleCursorInfo(output_, &cursor);
  EXPECT_TRUE(cursor.bVisible);
  EXPECT_EQ(cursor.dwSize, 50u);
  EXPECT_EQ(buffer_info(output_).dwCursorPosition.Y, 3);
}

TEST_F(Win32ConsoleDeviceTest, KeyRecordsOfTheConsoleQueueBecomeCodes) {
  start();
  constexpr DWORD kAlt = control::kLeftAlt;
  type({
      key_event(true, 'T', 0x14, 'T', control::kShift),
      key_event(false, 'T', 0x14, 'T', control::kShift),
      key_event(true, 'A', 0x1E, 'a', 0, 3),   // held: a repeat count of 3
      key_event(true, VK_ESCAPE, 0x01, 0, 0),  // as wine reports Escape
      key_event(true, VK_UP, 0x48, 0, 0),      // as wine reports the arrows
      key_event(true, VK_LEFT, 0x4B, 0, control::kEnhancedKey),
      key_event(true, VK_F1, 0x3B, 0, 0),
      key_event(true, VK_TAB, 0x0F, 0, control::kShift | control::kLeftCtrl),
      key_event(true, 'T', 0x14, 20, control::kLeftCtrl),
      key_event(true, 'A', 0x1E, 0xA5, control::kRightAlt | control::kLeftCtrl),  // a national character
      // Alt, keypad 6 and 5, Alt released: "A".
      key_event(true, VK_MENU, 0x38, 0, kAlt),
      key_event(true, VK_NUMPAD6, 0x4D, 0, kAlt),
      key_event(false, VK_NUMPAD6, 0x4D, 0, kAlt),
      key_event(true, VK_NUMPAD5, 0x4C, 0, kAlt),
      key_event(false, VK_NUMPAD5, 0x4C, 0, kAlt),
      key_event(false, VK_MENU, 0x38, 0, control::kAltNumpadEnd),
      // Alt alone: nothing.
      key_event(true, VK_MENU, 0x38, 0, kAlt),
      key_event(false, VK_MENU, 0x38, 0, 0),
      key_event(true, 'C', 0x2E, 'c', kAlt),
  });
  EXPECT_EQ(codes(), (std::vector<int>{84, 97, 97, 97, 27, 5, 19, 28, 423, 20, 0xA5, 65, 302}));
}

TEST_F(Win32ConsoleDeviceTest, MouseRecordsWhenTheMaskAsksForThem) {
  start();
  type({mouse_event(13, 27, FROM_LEFT_1ST_BUTTON_PRESSED, 0), mouse_event(13, 27, 0, 0),
        mouse_event(4, 9, RIGHTMOST_BUTTON_PRESSED, DOUBLE_CLICK), mouse_event(5, 9, 0, MOUSE_MOVED)});
  EXPECT_EQ(codes(255), (std::vector<int>{1002, 1003, 1007, 1001}));
  EXPECT_EQ(device_.mouse_row(), 5);
  EXPECT_EQ(device_.mouse_column(), 9);
  type({mouse_event(1, 1, FROM_LEFT_1ST_BUTTON_PRESSED, 0), key_event(true, 'A', 0x1E, 'a', 0)});
  EXPECT_EQ(codes(kEventKeyboard), std::vector<int>{'a'}) << "keyboard only";
}

TEST_F(Win32ConsoleDeviceTest, WithoutMouseInputMouseRecordsGiveNothing) {
  start(false);
  type({mouse_event(1, 1, FROM_LEFT_1ST_BUTTON_PRESSED, 0), key_event(true, 'B', 0x30, 'b', 0)});
  EXPECT_EQ(codes(255), std::vector<int>{'b'});
}

TEST_F(Win32ConsoleDeviceTest, AWaitEndsWhenAKeyArrives) {
  start();
  // The typist types once the main thread is about to wait: the key lands
  // just before the wait begins or while it waits, and either way only the
  // key can end the wait, the limit being long however busy the machine.
  constexpr int kLimitMs = 60000;
  std::atomic<bool> waiting{false};
  std::thread typist([&] {
    while (!waiting.load()) std::this_thread::yield();
    type({key_event(true, 'K', 0x25, 'k', 0)});
  });
  const auto before = std::chrono::steady_clock::now();
  waiting.store(true);
  device_.wait_for_input(kLimitMs);
  const auto waited = std::chrono::steady_clock::now() - before;
  typist.join();
  EXPECT_LT(waited, std::chrono::milliseconds(kLimitMs / 2)) << "the limit, not the key, ended the wait";
  EXPECT_EQ(codes(), std::vector<int>{'k'});
}

TEST_F(Win32ConsoleDeviceTest, CtrlBreakFromTheConsoleIsTheBreakCode) {
  start();
  if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0)) {
    GTEST_SKIP() << "this console cannot send Ctrl+Break to its programs (error " << GetLastError() << ")";
  }
  // The system calls the handler on a thread of its own, whenever it gets
  // to it; the guard is only for a break that never comes.
  EXPECT_TRUE(test::eventually([&] { return device_.read_key(kEventKeyboard) == key::kBreak; }));
  EXPECT_EQ(device_.read_key(kEventKeyboard), 0) << "reported once";
}

TEST_F(Win32ConsoleDeviceTest, TheBindingsName) {
  EXPECT_EQ(device_.driver_name(), "Corvane Terminal: Win32 buffered console");
}

// The control handler's choice, called as the system calls it. These need
// no console: the break reaches the key reader with or without one.
class Win32ControlHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override { device_.start(DeviceOptions{}); }
  Win32ConsoleDevice device_;
};

TEST_F(Win32ControlHandlerTest, BreakIsTheBreakCodeOnceAndCtrlCGoesOn) {
  EXPECT_FALSE(on_control_event(CTRL_C_EVENT)) << "Ctrl+C goes on to the next handler";
  EXPECT_EQ(device_.read_key(kEventKeyboard), 0);
  EXPECT_FALSE(on_control_event(CTRL_LOGOFF_EVENT));
  EXPECT_FALSE(on_control_event(CTRL_SHUTDOWN_EVENT));
  EXPECT_EQ(device_.read_key(kEventKeyboard), 0);
  EXPECT_TRUE(on_control_event(CTRL_BREAK_EVENT));
  EXPECT_EQ(device_.read_key(kEventKeyboard), key::kBreak);
  EXPECT_EQ(device_.read_key(kEventKeyboard), 0) << "reported once";
  EXPECT_TRUE(on_control_event(CTRL_BREAK_EVENT));
  EXPECT_TRUE(on_control_event(CTRL_BREAK_EVENT));
  EXPECT_EQ(device_.read_key(kEventKeyboard), key::kBreak);
  EXPECT_EQ(device_.read_key(kEventKeyboard), 0) << "two breaks between two looks count once";
}

// The system ends the process as soon as the handler returns from the
// close event: the break must be seen while the handler still waits.
TEST_F(Win32ControlHandlerTest, TheCloseEventIsABreakSeenWhileTheHandlerHoldsTheProcess) {
  // Taken before the handler starts, so its whole hold lies after it.
  const auto start = std::chrono::steady_clock::now();
  std::thread system_thread([&] { EXPECT_TRUE(on_control_event(CTRL_CLOSE_EVENT)); });
  EXPECT_TRUE(test::eventually([&] { return device_.read_key(kEventKeyboard) == key::kBreak; }));
  system_thread.join();
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4500))
      << "the handler returned before the run could end in order";
}

}  // namespace
}  // namespace jq::win32
