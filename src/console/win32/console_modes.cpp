#include "console/win32/console_modes.hpp"

#include "console/win32/console_api.hpp"
#include "runtime/internal_error.hpp"

namespace jq::win32 {

namespace {

// A mode as found at start. Plain data: the release reads it on the
// runtime's stops, when memory may be exhausted.
struct KeptMode {
  HANDLE handle = nullptr;
  DWORD mode = 0;
  bool kept = false;
};

KeptMode g_input;
KeptMode g_output;
const ConsoleModes* g_owner = nullptr;

// Only a console's handle has a mode: for a file or a pipe GetConsoleMode
// fails, and the handle is left alone.
KeptMode keep(void* handle) {
  KeptMode kept{.handle = static_cast<HANDLE>(handle)};
  kept.kept = handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(kept.handle, &kept.mode) != FALSE;
  return kept;
}

void give_back(const KeptMode& kept) {
  if (kept.kept) SetConsoleMode(kept.handle, kept.mode);
}

void give_back_modes() {
  give_back(g_input);
  give_back(g_output);
}

}  // namespace

ConsoleModes::ConsoleModes(void* input, void* output, bool mouse) {
  g_input = keep(input);
  g_output = keep(output);
  g_owner = this;
  // From the moment the mode changes, the runtime's stops give it back as
  // well, without allocating: also before the console's own release is
  // hooked, and when that release runs out of memory.
  install_terminal_release(give_back_modes);
  if (!g_input.kept) return;
  const DWORD without_mouse = g_input.mode & ~static_cast<DWORD>(ENABLE_MOUSE_INPUT);
  SetConsoleMode(g_input.handle, mouse ? static_cast<DWORD>(ENABLE_MOUSE_INPUT) : without_mouse);
}

ConsoleModes::~ConsoleModes() {
  if (g_owner != this) return;
  give_back_modes();
  install_terminal_release(nullptr);
  g_owner = nullptr;
  g_input = KeptMode{};
  g_output = KeptMode{};
}

}  // namespace jq::win32
