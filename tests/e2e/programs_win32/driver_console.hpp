// What the Windows test drivers do beside the program they run in their
// console: find a program of the Windows build folder, start it in the
// console, type a key into the console's input queue as a keyboard does,
// and take the program's exit code at its end. Header-only.
#pragma once

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <string>

namespace jq::test {

// One key pressed and released: a character, or "alt-c" (C with the left
// Alt held).
inline void type_key(HANDLE input, const std::string& key) {
  const bool alt = key == "alt-c";
  const char character = alt ? 'c' : key[0];
  const WORD virtual_key = static_cast<WORD>(std::toupper(static_cast<unsigned char>(character)));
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

// A path inside the Windows build folder ("jqjob.exe"), the folder above
// the one this program lies in (build-win/e2e).
inline std::string build_folder_path(const std::string& inside) {
  char own[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, own, MAX_PATH);
  std::string path(own);
  path.erase(path.find_last_of('\\'));
  path.erase(path.find_last_of('\\') + 1);
  return path + inside;
}

// Starts `command` in this console: the program's process handle, or null
// (the reason on standard error).
inline HANDLE start_in_console(std::string command) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
    std::fprintf(stderr, "cannot start %s (error %lu)\n", command.c_str(), GetLastError());
    return nullptr;
  }
  CloseHandle(started.hThread);
  return started.hProcess;
}

// The exit code at the program's end; a program that has not ended within
// `limit_ms` is ended, and its code is 259 (still active).
inline DWORD exit_code_at_end(HANDLE process, DWORD limit_ms) {
  DWORD code = STILL_ACTIVE;
  if (WaitForSingleObject(process, limit_ms) == WAIT_OBJECT_0) {
    GetExitCodeProcess(process, &code);
  } else {
    TerminateProcess(process, STILL_ACTIVE);
  }
  return code;
}

}  // namespace jq::test
