// How long a test waits at most for an event it needs.
#pragma once

namespace jq::test {

// How long a test waits at most for an event it needs (a screen state, a
// program's end, a file's bytes, a helper's answer). Only a guard against a
// hang, so it is generous: a passing test never waits it out, and a busy
// machine or a cold start never fails it.
inline constexpr int kPatienceMs = 60000;

}  // namespace jq::test
