// The job module JQ.
#include "job/jq.hpp"

#include "runtime/call_stack.hpp"
#include "runtime/settings.hpp"

namespace jq {

namespace {
constexpr const char* kModule = "JQ";
}

void MAIN() {
  ProcFrame frame("MAIN", kModule);
  frame.at(1);
  SET(args(105, "LOWER"));
  frame.at(2);
  SET(args(106, "LOWER"));
  frame.at(3);
  SET(args(112, true));
  frame.at(4);
}

}  // namespace jq
