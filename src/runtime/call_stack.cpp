#include "runtime/call_stack.hpp"

#include <vector>

#include "platform/hot_path.hpp"
#include "runtime/run_state.hpp"

namespace jq {

namespace {
// Constant-initialised, never built on first use: the out-of-memory stop
// reads it, and a first use that failed to allocate would otherwise be
// entered again from the handler while it was still being built.
constinit std::vector<FrameInfo> g_frames;
std::vector<FrameInfo>& frames() { return g_frames; }
void (*g_statement_hook)() = nullptr;
}  // namespace

JQ_HOT_PATH ProcFrame::ProcFrame(const char* name, const char* module) : index_(frames().size()) {
  frames().push_back(FrameInfo{name, module, 0});
}

JQ_HOT_PATH ProcFrame::~ProcFrame() { frames().resize(index_); }

JQ_HOT_PATH void ProcFrame::at(int line) {
  frames()[index_].line = line;
  if (g_statement_hook != nullptr) g_statement_hook();
  if (quit_requested()) throw QuitUnwind{};
}

std::span<const FrameInfo> active_frames() { return frames(); }

void reserve_call_stack() { frames().reserve(kReservedFrames); }

void install_statement_hook(void (*hook)()) { g_statement_hook = hook; }

}  // namespace jq
