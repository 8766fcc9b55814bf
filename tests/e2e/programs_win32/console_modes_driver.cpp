// Test-only Windows program: plays the command shell that starts a program
// in its console and reads its next line afterwards. It gives its console
// a shell's modes (line input, echo, processed input; processed output),
// starts PROGRAM in that console, waits until the console's window shows
// WAIT, notes the input mode the program runs with, types KEY, answers a
// message box titled BOX with OK (unless BOX is "-"), waits for the
// program's end and reports the console's modes before, during and after.
//
//   e2e_console_modes_driver.exe REPORT WAIT KEY BOX PROGRAM [ARGUMENT...]
//
// KEY: one character, or "alt-c". PROGRAM is a path inside the Windows
// build folder ("jqjob.exe", "e2e\e2e_console_ways_out.exe"), found from
// this program's folder (build-win/e2e). The report, one item a line:
//
//   input-before HEX      output-before HEX
//   input-running HEX     the input mode once WAIT showed (0 if it never did)
//   box 1|0               whether the message box came and was answered
//   exit CODE
//   input-after HEX       output-after HEX
//
// Exit code 0 when the report is complete, 2 on a fault of the driver.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "driver_console.hpp"

namespace {

constexpr DWORD kShellInput = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT |
                              ENABLE_INSERT_MODE | ENABLE_QUICK_EDIT_MODE | ENABLE_EXTENDED_FLAGS;
// Processed output without wrapping: no console's default, so only the
// mode as found can come back.
constexpr DWORD kShellOutput = ENABLE_PROCESSED_OUTPUT;
constexpr auto kPatience = std::chrono::seconds(120);
constexpr DWORD kLookMs = 20;

std::string hex(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "%lX", static_cast<unsigned long>(value));
  return text;
}

DWORD mode_of(HANDLE handle) {
  DWORD mode = 0;
  GetConsoleMode(handle, &mode);
  return mode;
}

// Everything the console's window shows, row after row.
std::string window_text(HANDLE output) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(output, &info);
  const SMALL_RECT w = info.srWindow;
  const int width = w.Right - w.Left + 1;
  std::string text;
  for (SHORT row = w.Top; width > 0 && row <= w.Bottom; ++row) {
    std::string line(static_cast<std::size_t>(width), ' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterA(output, line.data(), static_cast<DWORD>(width), COORD{w.Left, row}, &read);
    text += line + "\n";
  }
  return text;
}

// Waits, looking every few milliseconds, until `seen` holds or the program
// has ended; false then.
template <class Seen>
bool wait_while_running(HANDLE process, Seen seen) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    if (seen()) return true;
    if (WaitForSingleObject(process, kLookMs) == WAIT_OBJECT_0) return seen();
  }
  return false;
}

// The message box's OK, as a user's click gives it.
bool answer_box(HANDLE process, const std::string& title) {
  HWND box = nullptr;
  if (!wait_while_running(process, [&] { return (box = FindWindowA(nullptr, title.c_str())) != nullptr; })) {
    return false;
  }
  return PostMessageA(box, WM_COMMAND, IDOK, 0) != FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: e2e_console_modes_driver REPORT WAIT KEY BOX PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  std::ofstream report(argv[1], std::ios::binary);
  const std::string wait = argv[2];
  const std::string key = argv[3];
  const std::string box = argv[4];
  HANDLE output = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (output == INVALID_HANDLE_VALUE || !SetConsoleMode(input, kShellInput) || !SetConsoleMode(output, kShellOutput)) {
    std::fprintf(stderr, "no console, or it refused the modes (error %lu)\n", GetLastError());
    return 2;
  }
  report << "input-before " << hex(mode_of(input)) << "\n";
  report << "output-before " << hex(mode_of(output)) << "\n";

  std::string command = "\"" + jq::test::build_folder_path(argv[5]) + "\"";
  for (int i = 6; i < argc; ++i) command += std::string(" ") + argv[i];
  HANDLE program = jq::test::start_in_console(command);
  if (program == nullptr) return 2;
  const bool shown = wait_while_running(program, [&] { return window_text(output).find(wait) != std::string::npos; });
  report << "input-running " << hex(shown ? mode_of(input) : 0) << "\n";
  if (shown) jq::test::type_key(input, key);
  report << "box " << (box != "-" && answer_box(program, box) ? 1 : 0) << "\n";

  report << "exit " << jq::test::exit_code_at_end(program, static_cast<DWORD>(kPatience.count() * 1000)) << "\n";
  report << "input-after " << hex(mode_of(input)) << "\n";
  report << "output-after " << hex(mode_of(output)) << "\n";
  return report ? 0 : 2;
}
