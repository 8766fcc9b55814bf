#include "runtime/internal_error.hpp"

#include <charconv>
#include <new>
#include <string>

#include "platform/fs.hpp"
#include "platform/process.hpp"
#include "runtime/call_stack.hpp"
#include "runtime/error_stream.hpp"
#include "runtime/run_state.hpp"

namespace jq {

namespace {

std::function<void()>& console_release_hook() {
  static std::function<void()> hook;
  return hook;
}

void (*g_terminal_release)() = nullptr;

// A reserve given back when an allocation fails, so that the console's
// release has memory to work in.
constexpr std::size_t kMemoryReserveBytes = 256 * 1024;
char* g_memory_reserve = nullptr;
bool g_out_of_memory = false;

bool is_conversion(char c) { return c == 's' || c == 'd' || c == 'i' || c == 'u'; }

// A number as text in the caller's buffer, without allocating.
std::string_view number_text(int number, char (&buffer)[16]) {
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number);
  return error == std::errc() ? std::string_view(buffer, static_cast<std::size_t>(end - buffer)) : "?";
}

// The report goes to the error stream piece by piece, without allocating:
// when memory is exhausted it must still get out, and the call stack is
// read where it stands.
void write_report(int code, std::string_view text) {
  const std::string_view br = console_line_break();
  char number[16];
  write_error_stream(br);
  write_error_stream("Unrecoverable error ");
  write_error_stream(number_text(code, number));
  write_error_stream(": ");
  write_error_stream(text);
  write_error_stream(br);
  auto frames = active_frames();
  if (frames.empty()) {
    write_error_stream("Called from shutdown");
    write_error_stream(br);
  }
  for (std::size_t i = frames.size(); i-- > 0;) {
    write_error_stream("Called from ");
    write_error_stream(frames[i].name);
    write_error_stream("(");
    write_error_stream(number_text(frames[i].line, number));
    write_error_stream(")");
    write_error_stream(br);
  }
}

// The console's full release first; the terminal's own release after it,
// for a terminal whose modes were taken before the full release was hooked.
void release_console() {
  if (console_release_hook()) {
    auto hook = std::move(console_release_hook());
    console_release_hook() = nullptr;
    hook();
  }
  if (g_terminal_release != nullptr) g_terminal_release();
}

[[noreturn]] void stop(int code, std::string_view text) {
  write_report(code, text);
  char heading[48] = "Unrecoverable error ";
  char number[16];
  std::string_view code_text = number_text(code, number);
  std::size_t used = std::char_traits<char>::length(heading);
  code_text.copy(heading + used, code_text.size());
  used += code_text.size();
  heading[used++] = ':';
  heading[used++] = ' ';
  platform::show_fatal_notice(std::string_view(heading, used), text);
  release_console();
  platform::exit_process(1);
}

// Stays the new-handler to the end: an allocation that fails inside the
// console's release comes back here and ends the run with the terminal
// given back without allocating.
void out_of_memory() {
  if (g_out_of_memory) {
    if (g_terminal_release != nullptr) g_terminal_release();
    platform::exit_process(1);
  }
  g_out_of_memory = true;
  delete[] g_memory_reserve;
  g_memory_reserve = nullptr;
  stop(9006, internal_error_text(9006));
}

}  // namespace

std::string_view internal_error_text(int code) {
  switch (code) {
    case 9001: return "Error recovery failure";
    case 9002: return "No ERRORBLOCK() for error";
    case 9003: return "Too many recursive error handler calls";
    case 9006: return "Memory allocation failed";
    default: return "";
  }
}

std::string fill_placeholders(std::string_view text, std::string_view fill_a, std::string_view fill_b) {
  std::string out;
  int used = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size()) {
      std::size_t j = i + 1;
      if (text[j] == 'l' && j + 1 < text.size()) ++j;
      if (is_conversion(text[j])) {
        out += used == 0 ? fill_a : (used == 1 ? fill_b : std::string_view());
        ++used;
        i = j;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

void internal_error(int code, const char* detail, std::string_view fill_a, std::string_view fill_b) {
  if (detail == nullptr) stop(code, internal_error_text(code));
  const std::string text = fill_placeholders(detail, fill_a, fill_b);
  platform::replace_plain_file("error.log", text);
  stop(code, text);
}

void install_console_release_hook(std::function<void()> hook) { console_release_hook() = std::move(hook); }

void install_terminal_release(void (*release)()) { g_terminal_release = release; }

void install_out_of_memory_stop() {
  // The handler first: the allocations below may be the ones that fail.
  std::set_new_handler(out_of_memory);
  if (g_memory_reserve == nullptr) g_memory_reserve = new char[kMemoryReserveBytes];
}

}  // namespace jq
