// The colour operations the job and the helpers call, and the screen's
// size as MAXROW()/MAXCOL() report it.
#pragma once

#include "runtime/item.hpp"

namespace jq {

// SETCOLOR([colours]): the colour text in force before the call; a string
// argument is then applied ("" restores the defaults).
Item SETCOLOR(const Item& colours = {});
// Always true: the console is taken to be a colour display.
Item ISCOLOR();
// Last row and column of the screen; -1 when there is no screen.
Item MAXROW();
Item MAXCOL();

// Applies a colour argument for the length of one output, then gives the
// colour text that was in force back (which selects slot 0 again). Does
// nothing when the argument is not a string.
class ScopedColour {
 public:
  explicit ScopedColour(const Item& colour);
  ~ScopedColour();
  ScopedColour(const ScopedColour&) = delete;
  ScopedColour& operator=(const ScopedColour&) = delete;

 private:
  bool active_ = false;
  std::string previous_;
};

}  // namespace jq
