// A simulated office and one run of it: the table's records, the program
// under test (the job's MAIN, or the helpers appending a record) and the
// other workstations, run on the memory console against one simulated
// table, the scheduler choosing who goes first at each of the program's
// calls, a fault given to one of its calls if asked. Time is the memory
// console's own clock, moved only by the program's waits.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "actors.hpp"
#include "history.hpp"
#include "schedule.hpp"

namespace jq::sim {

enum class Program {
  job,       // MAIN: the pass over the table
  appender,  // NET_USE, ADD_REC, KOPIE assigned, DBUNLOCK, DBCLOSEAREA
};

struct Office {
  std::string name;
  std::vector<std::string> kopie;  // the records' KOPIE fields, three bytes each
  Program program = Program::job;
  std::vector<Script> others;
};

// gtest names an office by its name.
inline void PrintTo(const Office& office, std::ostream* out) { *out << office.name; }

// A fault given to the program's call number `call` (from 0, counting its
// calls on the table).
struct FaultPlan {
  Fault fault = Fault::io_error;
  int call = 0;
};

struct RaisedError {
  int gencode = 0;
  int subcode = 0;
  int oscode = 0;
  std::size_t after_event = 0;  // the history's length when it was raised
  bool quiet() const { return (gencode == 21 && oscode == 32) || gencode == 40; }
};

// How the program ended.
struct ProgramEnd {
  int error_level = 0;
  std::vector<RaisedError> errors;
  std::optional<std::string> window;  // the count its result window showed (six characters)
  std::int64_t window_ms = -1;        // when it showed it
  std::int64_t window_closed_ms = -1;
  std::string error_log;  // the error log it left, if any
  bool quit = false;      // through the error handler's quit
  bool appended = false;  // the appending program's ADD_REC succeeded
  std::string stuck;      // why the run could not go on, if it could not
};

struct RunRecord {
  std::string key;  // replays this run (see replay_key)
  const Office* office = nullptr;
  TableShape shape;
  std::string initial;
  std::string final_bytes;
  History history{{}};
  ProgramEnd end;
  std::optional<FaultPlan> fault;
  std::optional<std::size_t> fault_event;  // the faulted call's place in the history
  int program_calls = 0;                   // the program's calls on the table
};

// The office's table and its shape.
std::string table_bytes(const Office& office);
TableShape shape_of(const Office& office);

// One run. `schedule` names the chooser in the run's key: "seed=N" for a
// random one; empty for any other, whose choices the key then lists.
RunRecord run_office(const Office& office, Chooser& chooser, std::optional<FaultPlan> fault,
                     const std::string& schedule = {});

// A run's key: "office|fault|schedule", the fault "-" or "kind@call", the
// schedule "seed=N" or the choices made. run_key replays it.
std::optional<RunRecord> run_key(const std::vector<Office>& offices, const std::string& key);

std::string fault_name(Fault fault);

}  // namespace jq::sim
