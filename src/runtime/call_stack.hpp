// The chain of active routines: name, module and current line of each.
// Error objects, the "Called from" lines, the error log trace and the cancel
// report read it.
#pragma once

#include <cstddef>
#include <span>

namespace jq {

struct FrameInfo {
  const char* name;
  const char* module;
  int line;
};

// Pushes a routine onto the chain for its lifetime. The job's and the
// helpers' procedures call at() before each statement; the upper-case
// runtime operations that can raise an error push a frame and stay at line
// 0, which is how runtime operations report themselves.
class ProcFrame {
 public:
  ProcFrame(const char* name, const char* module);
  ~ProcFrame();
  ProcFrame(const ProcFrame&) = delete;
  ProcFrame& operator=(const ProcFrame&) = delete;

  // A statement boundary: records the line, and once a quit has been
  // requested stops the procedure here by unwinding (QuitUnwind), so no
  // further statement runs.
  void at(int line);

 private:
  std::size_t index_;
};

// Active routines, outermost first (the innermost is back()).
std::span<const FrameInfo> active_frames();

// Allocates room for this many frames up front, so that pushing a frame
// does not allocate in any ordinary run (the start-up does it first thing).
// A deeper chain still grows; its old storage stays readable while a new
// one is sought, so a report of a failed allocation can list it.
inline constexpr std::size_t kReservedFrames = 64;
void reserve_call_stack();

// Called at every statement boundary before the quit test. The console
// installs its look at the keyboard here, so that Alt+C and the break key
// stop a long pass and keys typed during it wait for the next INKEY. It
// runs once per statement, so it must cost no more than a clock read.
void install_statement_hook(void (*hook)());

}  // namespace jq
