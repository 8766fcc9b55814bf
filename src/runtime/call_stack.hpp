// The chain of active routines: name, module and current line of each.
// Error objects, the "Called from" lines, the error log trace and the cancel
// report read it.
#pragma once

#include <cstddef>
#include <span>

#include "runtime/statement_state.hpp"

namespace jq {

namespace call_stack_detail {
// Room for one frame more, the chain kept readable until the new storage
// holds it.
void grow();
[[noreturn]] void unwind_for_quit();
}  // namespace call_stack_detail

// Pushes a routine onto the chain for its lifetime. The job's and the
// helpers' procedures call at() before each statement; the upper-case
// runtime operations that can raise an error push a frame and stay at line
// 0, which is how runtime operations report themselves.
class ProcFrame {
 public:
  ProcFrame(const char* name, const char* module) : index_(statement_detail::g_statement.size) {
    statement_detail::StatementState& state = statement_detail::g_statement;
    if (index_ == state.capacity) [[unlikely]] call_stack_detail::grow();
    state.frames[index_] = FrameInfo{name, module, 0};
    state.size = index_ + 1;
  }
  ~ProcFrame() { statement_detail::g_statement.size = index_; }
  ProcFrame(const ProcFrame&) = delete;
  ProcFrame& operator=(const ProcFrame&) = delete;

  // A statement boundary: records the line, runs the statement hook, and
  // once a quit has been requested stops the procedure here by unwinding
  // (QuitUnwind), so no further statement runs.
  void at(int line) {
    statement_detail::StatementState& state = statement_detail::g_statement;
    state.frames[index_].line = line;
    if (state.hook != nullptr) state.hook();
    if (state.quit_requested) [[unlikely]] call_stack_detail::unwind_for_quit();
  }

 private:
  std::size_t index_;
};

// Active routines, outermost first (the innermost is back()).
std::span<const FrameInfo> active_frames();

// Called at every statement boundary before the quit test. The console
// installs its look at the keyboard here, so that Alt+C and the break key
// stop a long pass and keys typed during it wait for the next INKEY. It
// runs once per statement, so it must cost no more than a clock read.
void install_statement_hook(void (*hook)());

}  // namespace jq
