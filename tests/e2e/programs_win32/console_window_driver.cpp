// Test-only Windows program: runs jqjob.exe in this program's own console
// after giving that console a buffer taller and wider than its window and
// scrolling the window away from the top, as a user's console with
// scrollback is, with a line of history in every row above the window.
// While the job runs it copies the console's visible window (what the user
// sees) to window.txt whenever it changes, so the test can wait for the
// screen state it needs; once the test creates the file "go" it types one
// key into the console, waits for the job's end and reports its exit code,
// the console's sizes afterwards and what the buffer holds outside the
// window.
//
//   e2e_console_window_driver.exe KEY REPORT
//
// KEY: "q", "x" or "alt-c". jqjob.exe is found beside this program's
// folder (build-win/e2e/.. ). window.txt, replaced whole each time:
//
//   window T L B R          the window's rectangle
//   row N <cells>           each row of the window: the character bytes
//   attr N <hex pairs>      and their attributes
//
// The report, one item a line:
//
//   typed 1|0               whether "go" came before the job ended
//   exit CODE
//   buffer-after COLUMNS ROWS
//   window-after T L B R
//   below TEXT / right TEXT what the marks outside the window hold after
//   history-lost N          how many rows above the window lost their line
//   cursor-after ROW COLUMN where the job left the console's cursor
//
// Exit code 0 when the report is complete, 2 on a fault of the driver.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "driver_console.hpp"

namespace {

constexpr SHORT kBufferColumns = 120;
constexpr SHORT kBufferRows = 150;
// The window: 80 x 25, showing rows 40 to 64 of the buffer.
constexpr SMALL_RECT kScrolledWindow{0, 40, 79, 64};
// Marks written outside the top-left 80 x 25 before the run.
constexpr SHORT kBelowRow = 100;
constexpr SHORT kRightRow = 3;
constexpr SHORT kRightColumn = 90;
constexpr const char* kBelowMark = "scrollback below";
constexpr const char* kRightMark = "right of it";
constexpr auto kPatience = std::chrono::seconds(120);

struct Cells {
  std::string characters;
  std::vector<WORD> attributes;
};

Cells read_cells(HANDLE output, SMALL_RECT region) {
  const int width = region.Right - region.Left + 1;
  const int height = region.Bottom - region.Top + 1;
  std::vector<CHAR_INFO> raw(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  Cells cells;
  if (!ReadConsoleOutputA(output, raw.data(), COORD{static_cast<SHORT>(width), static_cast<SHORT>(height)}, COORD{0, 0},
                          &region)) {
    return cells;
  }
  for (const CHAR_INFO& c : raw) {
    cells.characters += c.Char.AsciiChar;
    cells.attributes.push_back(c.Attributes);
  }
  return cells;
}

void write_text(HANDLE output, SHORT row, SHORT column, const std::string& text) {
  DWORD written = 0;
  WriteConsoleOutputCharacterA(output, text.data(), static_cast<DWORD>(text.size()), COORD{column, row}, &written);
}

std::string history_line(SHORT row) { return "history line " + std::to_string(row); }

std::string read_text(HANDLE output, SHORT row, SHORT column, std::size_t length) {
  std::string text(length, '\0');
  DWORD read = 0;
  ReadConsoleOutputCharacterA(output, text.data(), static_cast<DWORD>(length), COORD{column, row}, &read);
  text.resize(read);
  return text;
}

SMALL_RECT window_of(HANDLE output) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(output, &info);
  return info.srWindow;
}

std::string rectangle(SMALL_RECT r) {
  return std::to_string(r.Top) + " " + std::to_string(r.Left) + " " + std::to_string(r.Bottom) + " " +
         std::to_string(r.Right);
}

// The visible window's cells in window.txt's form.
std::string window_text(HANDLE output) {
  const SMALL_RECT window = window_of(output);
  const Cells shown = read_cells(output, window);
  const int width = window.Right - window.Left + 1;
  std::string text = "window " + rectangle(window) + "\n";
  for (int r = 0; width > 0 && r <= window.Bottom - window.Top; ++r) {
    const std::size_t first = static_cast<std::size_t>(r * width);
    if (first + static_cast<std::size_t>(width) > shown.attributes.size()) break;
    text += "row " + std::to_string(r) + " " + shown.characters.substr(first, static_cast<std::size_t>(width)) + "\n";
    text += "attr " + std::to_string(r) + " ";
    for (int c = 0; c < width; ++c) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", shown.attributes[first + static_cast<std::size_t>(c)] & 0xFF);
      text += hex;
    }
    text += "\n";
  }
  return text;
}

// Replaces `name` whole, so a reader never sees half of it.
void publish(const char* name, const std::string& text) {
  const std::string temporary = std::string(name) + ".new";
  {
    std::ofstream out(temporary, std::ios::binary);
    out << text;
  }
  MoveFileExA(temporary.c_str(), name, MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: e2e_console_window_driver KEY REPORT\n");
    return 2;
  }
  const std::string key = argv[1];
  std::ofstream report(argv[2], std::ios::binary);
  HANDLE output = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (output == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) {
    std::fprintf(stderr, "no console\n");
    return 2;
  }
  if (!SetConsoleScreenBufferSize(output, COORD{kBufferColumns, kBufferRows}) ||
      !SetConsoleWindowInfo(output, TRUE, &kScrolledWindow)) {
    std::fprintf(stderr, "the console refused the buffer or window size (error %lu)\n", GetLastError());
    return 2;
  }
  for (SHORT row = 0; row < kScrolledWindow.Top; ++row) write_text(output, row, 0, history_line(row));
  write_text(output, kBelowRow, 0, kBelowMark);
  write_text(output, kRightRow, kRightColumn, kRightMark);

  HANDLE job = jq::test::start_in_console("\"" + jq::test::build_folder_path("jqjob.exe") + "\"");
  if (job == nullptr) return 2;

  // The window as the user sees it, until the test has seen what it
  // waits for or the job ends.
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  std::string last;
  bool typed = false;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string now = window_text(output);
    if (now != last) {
      publish("window.txt", now);
      last = now;
    }
    if (GetFileAttributesA("go") != INVALID_FILE_ATTRIBUTES) {
      jq::test::type_key(input, key);
      typed = true;
      break;
    }
    if (WaitForSingleObject(job, 20) == WAIT_OBJECT_0) break;
  }
  report << "typed " << (typed ? 1 : 0) << "\n";

  report << "exit " << jq::test::exit_code_at_end(job, static_cast<DWORD>(kPatience.count() * 1000)) << "\n";
  CONSOLE_SCREEN_BUFFER_INFO after{};
  GetConsoleScreenBufferInfo(output, &after);
  report << "buffer-after " << after.dwSize.X << " " << after.dwSize.Y << "\n";
  report << "window-after " << rectangle(after.srWindow) << "\n";
  report << "below " << read_text(output, kBelowRow, 0, std::string(kBelowMark).size()) << "\n";
  report << "right " << read_text(output, kRightRow, kRightColumn, std::string(kRightMark).size()) << "\n";
  int lost = 0;
  for (SHORT row = 0; row < kScrolledWindow.Top; ++row) {
    if (read_text(output, row, 0, history_line(row).size()) != history_line(row)) ++lost;
  }
  report << "history-lost " << lost << "\n";
  report << "cursor-after " << after.dwCursorPosition.Y << " " << after.dwCursorPosition.X << "\n";
  return report ? 0 : 2;
}
