// The verdict on one run, decided from its history alone (the file's bytes
// at the start, every call and its outcome, how the program ended):
// - no damage: every record's final bytes are the bytes of one whole
//   write (or the first ones); the result equals a serial order of the
//   workstations' operations on each record that keeps their real-time
//   order (an operation reads what the one before it left: no update is
//   lost, no record is created twice); no write is made while another
//   program has the table open exclusively; the header never counts more
//   records than the file holds, and at the end counts exactly those;
// - the program keeps the lock protocol (tests/job/protocol_witness.hpp,
//   judged on the history);
// - the job: each change it writes is KOPIE set to 2 in a record it read
//   at 1 or less under the lock; it visits every record that was there
//   when it opened the table, in order, and counts those it found at 1 or
//   less; a record held elsewhere is tried three times in a second; a
//   table held exclusively elsewhere is given up after one second; the
//   result window shows the count for five seconds;
// - the end: without a fault no error; after a fault either an error the
//   fault caused, with error level 1 and an error log, and no result
//   window, or a success in which nothing the program wrote was lost and
//   its writes were committed.
#pragma once

#include <string>
#include <vector>

#include "office.hpp"

namespace jq::sim {

// What is wrong with the run, one finding per line; empty when nothing is.
std::vector<std::string> check(const RunRecord& run);

}  // namespace jq::sim
