// The one way a test waits for something it cannot be told about: look
// again and again until it holds, with a deadline that only guards against
// a hang.
#pragma once

#include <algorithm>
#include <chrono>
#include <thread>

#include "support/patience.hpp"

namespace jq::test {

// Calls `test` until it returns true (then true) or the deadline passes
// (then false, after one last look). The first looks follow each other
// closely, so a state that comes quickly is seen quickly; later ones are
// 20 ms apart, so a long wait costs the machine little.
template <class Test>
bool eventually(Test test, int timeout_ms = kPatienceMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::chrono::milliseconds pause(1);
  for (;;) {
    if (test()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
}

}  // namespace jq::test
