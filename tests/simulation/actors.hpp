// The other workstations of a simulated office: small programs written as
// data, a list of steps each, that share the table with the program under
// test. Each step makes one call at a time on the simulated file, so the
// scheduler can let the program or another workstation go between any
// two of them. Those that follow the lock protocol:
// - an editor: open, lock a record, read it, change a field, write it
//   whole, unlock, close;
// - an appender: the append byte (waited for), the size, the new record's
//   lock, the record, the header's count, then both bytes let go;
// - a reader: the header's count and the last record it counts;
// - a program that opens the table exclusively for a while and changes a
//   record without any lock (it needs none).
// And one that breaks it: a record read and written back changed without
// its lock, only to show that the checker sees the damage.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "history.hpp"
#include "simulated_file.hpp"

namespace jq::sim {

enum class Act {
  open_shared,     // the open and its share byte, shared
  open_exclusive,  // the open and its share byte, exclusive
  lock_record,     // not waited for: `attempts` tries, then the workstation gives up
  lock_append,     // the header/append byte, waited for
  count_records,   // the size: its new record's number is the records there + 1
  read_record,
  read_header,    // the header's record count
  read_counted,   // the last record the header counts (none when it counts none)
  change_field,   // the record read, one field changed, written whole
  append_record,  // a blank record with one field set, written at its new number
  write_count,    // the header's count: its new record's number
  unlock_record,
  unlock_append,
  close,
};

struct Step {
  Step(Act act, int record = 0, std::string field = {}, std::string value = {}, int attempts = 1)
      : act(act), record(record), field(std::move(field)), value(std::move(value)), attempts(attempts) {}

  Act act;
  int record = 0;  // 0: the record it appends
  std::string field;
  std::string value;  // the field's bytes, as long as the field
  int attempts = 1;   // for the opens and record locks
};

struct Script {
  std::string name;
  std::vector<Step> steps;
};

// The scripts of the office's workstations.
Script editor(int record, const std::string& field, const std::string& value, int attempts = 2);
// One open, two records edited in turn (KOPIE set in each).
Script two_edits(int first, const std::string& first_kopie, int second, const std::string& second_kopie);
Script appender(const std::string& kopie);
Script reader();
Script exclusive_user(int record, const std::string& kopie, int attempts = 2);
Script writer_without_lock(int record, const std::string& kopie);

class Actor {
 public:
  Actor(Script script, int workstation, const TableShape& shape)
      : script_(std::move(script)), workstation_(workstation), shape_(shape) {}

  const std::string& name() const { return script_.name; }
  int workstation() const { return workstation_; }
  // The call it makes next; none once it is through.
  std::optional<Call> next() const;
  void took(const Result& result);

 private:
  const Step& step() const { return script_.steps[step_]; }
  std::uint64_t record_of(const Step& s) const { return s.record != 0 ? s.record : new_record_; }
  void advance();
  void attempt_failed();

  Script script_;
  int workstation_;
  TableShape shape_;
  std::size_t step_ = 0;
  int phase_ = 0;  // within an open: 0 the open, 1 its share byte, 2 the close after a refused byte
  int failed_attempts_ = 0;
  bool giving_up_ = false;
  bool through_ = false;
  int open_ = 0;
  std::string record_;  // the record read last
  std::uint64_t new_record_ = 0;
  std::uint64_t counted_ = 0;
};

}  // namespace jq::sim
