// What happened in one run of a simulated office, call by call: who made
// which call on the table, what came of it, and the job's clock at that
// moment. The checker decides the run from it; a failure prints it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "simulated_file.hpp"

namespace jq::sim {

// A field's place in a record.
struct FieldPlace {
  std::string name;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

// Where things lie in the simulated table: the header and record lengths,
// the fields, and the lock bytes of scheme 1.
struct TableShape {
  std::uint64_t header_length = 0;
  std::uint64_t record_length = 0;
  std::vector<FieldPlace> fields;

  static constexpr std::uint64_t kLockBase = 1000000000ull;  // the header/append byte; record n at base + n

  std::uint64_t record_offset(std::uint64_t record) const { return header_length + (record - 1) * record_length; }
  // The whole records a file of this size holds.
  std::uint64_t records_in(std::uint64_t size) const {
    return size > header_length ? (size - header_length) / record_length : 0;
  }
  const FieldPlace& field(const std::string& name) const {
    for (const FieldPlace& f : fields) {
      if (f.name == name) return f;
    }
    return fields.front();
  }
};

struct Event {
  int workstation = 0;  // 0: the program under test
  Call call;
  Result result;
  std::int64_t clock_ms = 0;      // the program's clock since the run began
  std::uint64_t size_before = 0;  // the file's size before the call
};

class History {
 public:
  explicit History(std::vector<std::string> names) : names_(std::move(names)) {}

  void add(Event event) { events_.push_back(std::move(event)); }
  const std::vector<Event>& events() const { return events_; }
  const std::string& name_of(int workstation) const { return names_[static_cast<std::size_t>(workstation)]; }

  // One line per call: "12  editor   lock #2 record 2 -> granted".
  std::string text(const TableShape& shape) const;

 private:
  std::vector<std::string> names_;
  std::vector<Event> events_;
};

// The call in the table's own terms: "read #1 record 2", "lock #3 append byte".
std::string describe(const Call& call, const TableShape& shape);

}  // namespace jq::sim
