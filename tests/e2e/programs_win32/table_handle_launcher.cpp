// A test-only Windows program: starts another program with a handle on the
// table of the current folder (jq.dbf) that it inherits, as a parent would
// hand it a handle for its error stream, and ends with that program's exit
// code. Usage:
//
//   e2e_table_handle_launcher PROGRAM [ARGUMENT...]
//
// "%h" in an argument, and in the environment variable CORVANE, becomes the
// handle's value, which the started program has as well (an inherited
// handle keeps its value). The program inherits the launcher's standard
// handles. Exit code 100 when the table cannot be opened or the program
// not started.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

std::string with_handle(std::string text, const std::string& handle) {
  for (std::size_t at = text.find("%h"); at != std::string::npos; at = text.find("%h", at + handle.size())) {
    text.replace(at, 2, handle);
  }
  return text;
}

// One argument as the started program's command line parses it back.
std::string quoted(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(2 * backslashes, '\\');
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PROGRAM [ARGUMENT...]\n", argv[0]);
    return 100;
  }
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE table = CreateFileA("jq.dbf", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (table == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "jq.dbf cannot be opened: %lu\n", GetLastError());
    return 100;
  }
  const std::string handle = std::to_string(reinterpret_cast<std::uintptr_t>(table));

  std::string command_line;
  for (int i = 1; i < argc; ++i) command_line += (i > 1 ? " " : "") + quoted(with_handle(argv[i], handle));
  char corvane[1024];
  const DWORD n = GetEnvironmentVariableA("CORVANE", corvane, sizeof corvane);
  if (n > 0 && n < sizeof corvane) SetEnvironmentVariableA("CORVANE", with_handle(corvane, handle).c_str());

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    std::fprintf(stderr, "%s cannot be started: %lu\n", argv[1], GetLastError());
    return 100;
  }
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 100;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  CloseHandle(table);
  return static_cast<int>(code);
}
