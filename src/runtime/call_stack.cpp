#include "runtime/call_stack.hpp"

#include <algorithm>

#include "runtime/run_state.hpp"

namespace jq {

using statement_detail::g_statement;

// Constant-initialised, never built on first use: the out-of-memory stop
// reads the chain, and a first use that failed to allocate would otherwise
// be entered again from the handler while it was still being built. The
// pointer to its own room also keeps the object out of the zero-filled
// data, beside the rest of what the pass touches.
constinit statement_detail::StatementState statement_detail::g_statement{
    g_statement.first_frames, 0, statement_detail::kFirstFrames, nullptr, false, {}};

namespace {

// A longer chain moves to the heap. The storage in use is never freed: the
// chain is read until the process ends, the out-of-memory stop included.
void grow_to(std::size_t capacity) {
  // Allocated before anything changes: if this fails, the old chain is
  // still whole for the report of the failure.
  auto* frames = new FrameInfo[capacity];
  std::copy_n(g_statement.frames, g_statement.size, frames);
  FrameInfo* old = g_statement.frames;
  g_statement.frames = frames;
  g_statement.capacity = capacity;
  if (old != g_statement.first_frames) delete[] old;
}

}  // namespace

void call_stack_detail::grow() { grow_to(g_statement.capacity * 2); }

void call_stack_detail::unwind_for_quit() { throw QuitUnwind{}; }

std::span<const FrameInfo> active_frames() { return {g_statement.frames, g_statement.size}; }

void install_statement_hook(void (*hook)()) { g_statement.hook = hook; }

}  // namespace jq
