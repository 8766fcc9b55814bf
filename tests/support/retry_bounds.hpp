// How long the job may spend on what another program holds, as a test
// that times it from outside checks it: the second of retries of REC_LOCK
// on a locked record, and the one-second wait of NET_USE on a table held
// exclusively. Every test that times either takes its bounds from here,
// for the Linux job and the Windows job alike, so the bounds cannot drift
// apart between copies.
//
// Lower bounds come from the helpers themselves: REC_LOCK(1) pauses twice
// for half a second before it gives a record up, NET_USE(..., 1) once for
// a second. The file system dates writes by a clock that ticks in steps of
// up to 10 ms (a jiffy), so two dates can be that much closer than the
// writes were; nothing else can make the measured time shorter.
//
// Upper bounds are generous: a busy machine stretches the few system calls
// around the pauses by a second or more, and must not fail the test. They
// still catch a retry that takes several seconds (a pause of seconds
// instead of half a second, more attempts than three).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace jq::test {

inline constexpr std::int64_t kFileDateStepMs = 10;

// From the write of the record before a locked one to the write of the
// record after it: the locked record's second of retries lies between.
inline constexpr std::int64_t kRecordRetriesMinMs = 2 * 500 - 2 * kFileDateStepMs;
inline constexpr std::int64_t kRecordRetriesMaxMs = 5000;

// From the start of a job to its result window while another program
// holds the table exclusively: no sooner than the open's one second; no
// later than that much after the window of a run on a free table.
inline constexpr std::int64_t kOpenWaitMinMs = 1000;
inline constexpr std::int64_t kOpenWaitMaxExtraMs = 5000;

// The time between the writes around a locked record, or nothing when the
// watcher never saw them apart, checked against both bounds.
inline ::testing::AssertionResult a_second_of_retries(std::optional<std::int64_t> between_writes_ms) {
  if (!between_writes_ms) {
    return ::testing::AssertionFailure() << "the writes around the locked record were not seen apart";
  }
  if (*between_writes_ms < kRecordRetriesMinMs) {
    return ::testing::AssertionFailure() << "the locked record was given up after " << *between_writes_ms
                                         << " ms, before its second of retries (at least " << kRecordRetriesMinMs
                                         << " ms)";
  }
  if (*between_writes_ms > kRecordRetriesMaxMs) {
    return ::testing::AssertionFailure() << "the locked record was tried for " << *between_writes_ms
                                         << " ms, far more than its second of retries (at most " << kRecordRetriesMaxMs
                                         << " ms)";
  }
  return ::testing::AssertionSuccess();
}

// The same for a record nobody holds: no retries between its neighbours'
// writes. Nothing to check where the watcher never saw them apart (a free
// record goes by in microseconds).
inline ::testing::AssertionResult no_retries(std::optional<std::int64_t> between_writes_ms) {
  if (between_writes_ms && *between_writes_ms >= kRecordRetriesMinMs) {
    return ::testing::AssertionFailure() << "a free record took " << *between_writes_ms
                                         << " ms, as long as a second of retries";
  }
  return ::testing::AssertionSuccess();
}

// The window of a run against a table held exclusively, `held_ms` after
// the start, and that of a run on the free table, `free_ms` after it.
inline ::testing::AssertionResult a_second_of_waiting_for_the_open(std::int64_t held_ms, std::int64_t free_ms) {
  if (held_ms < kOpenWaitMinMs) {
    return ::testing::AssertionFailure() << "the open was given up after " << held_ms << " ms, before its second";
  }
  if (held_ms - free_ms > kOpenWaitMaxExtraMs) {
    return ::testing::AssertionFailure() << "the window came " << held_ms - free_ms
                                         << " ms later than on a free table, far more than the open's second";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace jq::test
