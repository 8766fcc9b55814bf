// Process services on POSIX.
#include "platform/process.hpp"

#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace jq::platform {

std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void write_handle(int handle, std::string_view bytes) {
  if (handle < 0) return;
  while (!bytes.empty()) {
    ssize_t n = ::write(handle, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

const char* text_line_end() { return "\n"; }

void exit_process(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

std::string os_description() {
  utsname u{};
  if (uname(&u) != 0) return "POSIX";
  return std::string(u.sysname) + " " + u.release + " " + u.machine;
}

std::uint64_t available_memory_kb() {
  // MemAvailable is what the kernel thinks can be handed out without
  // swapping; older kernels lack it, then MemFree is the best guess.
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  std::uint64_t value = 0;
  std::string unit;
  std::uint64_t free_kb = 0;
  while (meminfo >> key >> value >> unit) {
    if (key == "MemAvailable:") return value;
    if (key == "MemFree:") free_kb = value;
  }
  if (free_kb != 0) return free_kb;
  long pages = sysconf(_SC_AVPHYS_PAGES);
  long page_size = sysconf(_SC_PAGESIZE);
  if (pages < 0 || page_size < 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size) / 1024;
}

void show_fatal_notice(std::string_view, std::string_view) {
  // A POSIX terminal has no modal message box; the error stream already
  // carries the same text, and a scheduled run must never wait here.
}

}  // namespace jq::platform
