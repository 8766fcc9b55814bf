// What every statement boundary of a program reads and writes: the chain
// of active routines, the statement hook and the quit request. One object
// in the program's initialised data, so that the work between two system
// calls of a pass touches one page for all of it (platform/hot_path.hpp
// says why pages count).
#pragma once

#include <cstddef>

namespace jq {

struct FrameInfo {
  const char* name;
  const char* module;
  int line;
};

namespace statement_detail {

// Room for this many frames is part of the object, so that pushing a frame
// does not allocate in any ordinary run. A deeper chain still grows; its
// old storage stays readable while a new one is sought, so a report of a
// failed allocation can list it.
inline constexpr std::size_t kFirstFrames = 64;

struct StatementState {
  FrameInfo* frames;  // first_frames until a deeper chain moves to the heap
  std::size_t size;
  std::size_t capacity;
  void (*hook)();  // see install_statement_hook
  bool quit_requested;
  FrameInfo first_frames[kFirstFrames];
};

extern StatementState g_statement;

}  // namespace statement_detail

// Set by __QUIT and a cancel, cleared by clear_quit_request; tested at every
// statement boundary.
inline bool quit_requested() { return statement_detail::g_statement.quit_requested; }

}  // namespace jq
