// Test-only Windows program: runs jqjob.exe in this program's own console
// after giving that console a buffer taller and wider than its window and
// scrolling the window away from the top, as a user's console with
// scrollback is. While the job runs it copies the console's visible window
// (what the user sees) to window.txt whenever it changes, so the test can
// wait for the screen state it needs; once the test creates the file "go"
// it types one key into the console, waits for the job's end and reports
// its exit code, the console's sizes afterwards and what the buffer holds
// outside the window.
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
//
// Exit code 0 when the report is complete, 2 on a fault of the driver.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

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

void type_key(HANDLE input, const std::string& key) {
  const bool alt = key == "alt-c";
  const char character = alt ? 'c' : key[0];
  const WORD virtual_key = static_cast<WORD>(toupper(static_cast<unsigned char>(character)));
  INPUT_RECORD records[2]{};
  for (int i = 0; i < 2; ++i) {
    records[i].EventType = KEY_EVENT;
    KEY_EVENT_RECORD& k = records[i].Event.KeyEvent;
    k.bKeyDown = i == 0 ? TRUE : FALSE;
    k.wRepeatCount = 1;
    k.wVirtualKeyCode = virtual_key;
    k.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyA(virtual_key, 0));
    k.uChar.AsciiChar = character;
    k.dwControlKeyState = alt ? LEFT_ALT_PRESSED : 0;
  }
  DWORD written = 0;
  WriteConsoleInputA(input, records, 2, &written);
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

std::string job_path() {
  char own[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, own, MAX_PATH);
  std::string path(own);
  path.erase(path.find_last_of('\\'));
  path.erase(path.find_last_of('\\') + 1);
  return path + "jqjob.exe";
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
  write_text(output, kBelowRow, 0, kBelowMark);
  write_text(output, kRightRow, kRightColumn, kRightMark);

  std::string command = "\"" + job_path() + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION job{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &job)) {
    std::fprintf(stderr, "cannot start %s (error %lu)\n", command.c_str(), GetLastError());
    return 2;
  }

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
      type_key(input, key);
      typed = true;
      break;
    }
    if (WaitForSingleObject(job.hProcess, 20) == WAIT_OBJECT_0) break;
  }
  report << "typed " << (typed ? 1 : 0) << "\n";

  DWORD code = 259;
  if (WaitForSingleObject(job.hProcess, static_cast<DWORD>(kPatience.count() * 1000)) == WAIT_OBJECT_0) {
    GetExitCodeProcess(job.hProcess, &code);
  } else {
    TerminateProcess(job.hProcess, 259);
  }
  report << "exit " << code << "\n";
  CONSOLE_SCREEN_BUFFER_INFO after{};
  GetConsoleScreenBufferInfo(output, &after);
  report << "buffer-after " << after.dwSize.X << " " << after.dwSize.Y << "\n";
  report << "window-after " << rectangle(after.srWindow) << "\n";
  report << "below " << read_text(output, kBelowRow, 0, std::string(kBelowMark).size()) << "\n";
  report << "right " << read_text(output, kRightRow, kRightColumn, std::string(kRightMark).size()) << "\n";
  return report ? 0 : 2;
}
