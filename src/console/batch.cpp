// DISPBEGIN, DISPEND, DISPCOUNT: batches of screen updates that reach the
// console together when the outermost batch closes.
#include "console/console_state.hpp"
#include "console/screen.hpp"

namespace jq {

Item DISPBEGIN() {
  console_device().batch_begin();
  return Item();
}

Item DISPEND() {
  console_device().batch_end();
  return Item();
}

Item DISPCOUNT() { return Item(console_device().update_depth()); }

}  // namespace jq
