#include "runtime/internal_error.hpp"

#include <cstdlib>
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

// A reserve given back when an allocation fails, so that the report itself
// has memory to be built in.
char* g_memory_reserve = nullptr;

void out_of_memory() {
  delete[] g_memory_reserve;
  g_memory_reserve = nullptr;
  std::set_new_handler(nullptr);
  internal_error(9006);
}

bool is_conversion(char c) { return c == 's' || c == 'd' || c == 'i' || c == 'u'; }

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
  std::string text =
      fill_placeholders(detail != nullptr ? std::string_view(detail) : internal_error_text(code), fill_a, fill_b);
  if (detail != nullptr) platform::replace_plain_file("error.log", text);

  const std::string br = console_line_break();
  std::string heading = "Unrecoverable error " + std::to_string(code) + ": ";
  std::string report = br + heading + text + br;
  auto frames = active_frames();
  if (frames.empty()) {
    report += "Called from shutdown" + br;
  }
  for (std::size_t i = frames.size(); i-- > 0;) {
    report += "Called from " + std::string(frames[i].name) + "(" + std::to_string(frames[i].line) + ")" + br;
  }
  write_error_stream(report);

  platform::show_fatal_notice(heading, text);
  if (console_release_hook()) {
    auto hook = std::move(console_release_hook());
    console_release_hook() = nullptr;
    hook();
  }
  platform::exit_process(1);
}

void install_console_release_hook(std::function<void()> hook) { console_release_hook() = std::move(hook); }

void install_out_of_memory_stop() {
  if (g_memory_reserve == nullptr) g_memory_reserve = new char[256 * 1024];
  std::set_new_handler(out_of_memory);
}

}  // namespace jq
