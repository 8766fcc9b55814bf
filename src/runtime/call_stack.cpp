#include "runtime/call_stack.hpp"

#include <vector>

#include "runtime/run_state.hpp"

namespace jq {

namespace {
std::vector<FrameInfo>& frames() {
  static std::vector<FrameInfo> stack = [] {
    std::vector<FrameInfo> v;
    v.reserve(32);
    return v;
  }();
  return stack;
}
void (*g_statement_hook)() = nullptr;
}  // namespace

ProcFrame::ProcFrame(const char* name, const char* module) : index_(frames().size()) {
  frames().push_back(FrameInfo{name, module, 0});
}

ProcFrame::~ProcFrame() { frames().resize(index_); }

void ProcFrame::at(int line) {
  frames()[index_].line = line;
  if (g_statement_hook != nullptr) g_statement_hook();
  if (quit_requested()) throw QuitUnwind{};
}

std::span<const FrameInfo> active_frames() { return frames(); }

void install_statement_hook(void (*hook)()) { g_statement_hook = hook; }

}  // namespace jq
