// Process services on Windows.
#include "platform/process.hpp"

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/win32/os_version.hpp"
#include "platform/win32/windows_api.hpp"

namespace jq::platform {

namespace {

// The switch numbers 0, 1 and 2 name the standard handles, as they do on
// every system; the real values of those handles are whatever the parent
// gave. Any other number is a handle value as the OS numbers it: an
// inherited handle keeps its value in the child.
HANDLE os_handle(int handle) {
  switch (handle) {
    case 0: return GetStdHandle(STD_INPUT_HANDLE);
    case 1: return GetStdHandle(STD_OUTPUT_HANDLE);
    case 2: return GetStdHandle(STD_ERROR_HANDLE);
    default: return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(handle));
  }
}

// A program started by the scheduler or as a service has no visible
// window station: nobody could ever dismiss a message box there.
bool interactive() {
  HWINSTA station = GetProcessWindowStation();
  if (station == nullptr) return false;
  USEROBJECTFLAGS flags{};
  if (!GetUserObjectInformationA(station, UOI_FLAGS, &flags, sizeof(flags), nullptr)) return true;
  return (flags.dwFlags & WSF_VISIBLE) != 0;
}

}  // namespace

std::optional<std::string> environment(const char* name) {
  // A variable set to the empty string and a missing one both give 0; only
  // the missing one sets ERROR_ENVVAR_NOT_FOUND.
  std::string value(256, '\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    DWORD n = GetEnvironmentVariableA(name, value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (n < value.size()) {
      value.resize(n);
      return value;
    }
    value.resize(n);  // n is the size needed, terminator included
  }
}

void write_handle(int handle, std::string_view bytes) {
  if (handle < 0) return;
  HANDLE h = os_handle(handle);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
  while (!bytes.empty()) {
    DWORD chunk = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(h, bytes.data(), chunk, &written, nullptr) || written == 0) return;
    bytes.remove_prefix(written);
  }
}

const char* text_line_end() { return "\r\n"; }

void exit_process(int code) {
  std::fflush(nullptr);
  // The whole 32 bits: an error level of 300 reaches the parent as 300.
  ExitProcess(static_cast<UINT>(code));
}

std::string os_description() { return win32::os_line(win32::current_os_version()); }

std::uint64_t available_memory_kb() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof(status);
  if (!GlobalMemoryStatusEx(&status)) return 0;
  return status.ullAvailPhys / 1024;
}

void show_fatal_notice(std::string_view title, std::string_view text) {
  if (!interactive()) return;
  std::string caption(title);
  std::string body(text);
  MessageBoxA(nullptr, body.c_str(), caption.c_str(), MB_OK | MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND);
}

}  // namespace jq::platform
