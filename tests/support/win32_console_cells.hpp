// The Windows console as a test sees it from beside the binding: the
// buffer's information, and rows of cells written and read back through
// the console API. Windows only, header-only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/win32/console_api.hpp"

namespace jq::test {

// Why a test of the console skips in a process without one.
inline constexpr const char* kNoConsole =
    "no console: these run inside one (the wine end-to-end tests start them in a terminal)";

// The console's screen buffer, as the binding opens it;
// INVALID_HANDLE_VALUE without a console.
inline HANDLE open_console_output() {
  return CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, 0, nullptr);
}

inline CONSOLE_SCREEN_BUFFER_INFO buffer_info(HANDLE output) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(output, &info);
  return info;
}

// The console's own cells of one row, as character and attribute pairs.
inline std::string console_row(HANDLE output, int row, int left, int right) {
  const int width = right - left + 1;
  std::vector<CHAR_INFO> cells(static_cast<std::size_t>(width));
  SMALL_RECT region{static_cast<SHORT>(left), static_cast<SHORT>(row), static_cast<SHORT>(right),
                    static_cast<SHORT>(row)};
  ReadConsoleOutputA(output, cells.data(), COORD{static_cast<SHORT>(width), 1}, COORD{0, 0}, &region);
  std::string out;
  for (const CHAR_INFO& c : cells) {
    out += c.Char.AsciiChar;
    out += static_cast<char>(c.Attributes & 0xFF);
  }
  return out;
}

inline void write_console_row(HANDLE output, int row, int column, const std::string& text, WORD attribute) {
  std::vector<CHAR_INFO> cells(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    cells[i].Char.AsciiChar = text[i];
    cells[i].Attributes = attribute;
  }
  SMALL_RECT region{static_cast<SHORT>(column), static_cast<SHORT>(row),
                    static_cast<SHORT>(column + static_cast<int>(text.size()) - 1), static_cast<SHORT>(row)};
  WriteConsoleOutputA(output, cells.data(), COORD{static_cast<SHORT>(text.size()), 1}, COORD{0, 0}, &region);
}

// Character and attribute pairs of a text in one attribute.
inline std::string cells_of(const std::string& text, std::uint8_t attribute) {
  std::string out;
  for (char c : text) {
    out += c;
    out += static_cast<char>(attribute);
  }
  return out;
}

}  // namespace jq::test
