#include "checker.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "binding.hpp"
#include "job/protocol_witness.hpp"

namespace jq::sim {

namespace {

// A record's bytes, or nothing when the file does not hold it whole.
using Value = std::optional<std::string>;

std::string shown(const Value& v) {
  if (!v) return "(no record)";
  std::string text = "\"";
  for (char c : *v) text += (c >= 32 && c < 127) ? c : '.';
  return text + "\"";
}

Value record_in(const std::string& bytes, const TableShape& shape, std::uint64_t record) {
  if (shape.records_in(bytes.size()) < record) return std::nullopt;
  return bytes.substr(static_cast<std::size_t>(shape.record_offset(record)),
                      static_cast<std::size_t>(shape.record_length));
}

std::uint32_t count_in_header(const std::string& bytes) {
  std::uint32_t n = 0;
  for (int i = 3; i >= 0; --i) n = n << 8 | static_cast<unsigned char>(bytes[4 + i]);
  return n;
}

// KOPIE read as the engine reads a number: blanks are 0.
bool kopie_at_most_one(const std::string& record, const TableShape& shape) {
  const FieldPlace& f = shape.field("KOPIE");
  const std::string text = record.substr(f.offset, f.length);
  long value = 0;
  bool negative = false;
  for (char c : text) {
    if (c == '-') negative = true;
    if (c >= '0' && c <= '9') value = value * 10 + (c - '0');
  }
  return (negative ? -value : value) <= 1;
}

std::string job_step(std::string record, const TableShape& shape) {
  const FieldPlace& f = shape.field("KOPIE");
  record.replace(f.offset, f.length, "  2");
  return record;
}

std::string right_aligned(std::size_t n, std::size_t width) {
  std::string text = std::to_string(n);
  return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

bool is_record_lock(const Call& c) {
  return c.length == 1 && c.offset > TableShape::kLockBase && c.offset <= 2 * TableShape::kLockBase;
}

// One workstation's operation on one record: a read, or a write with what
// the workstation saw of the record before it and what it left. It spans
// the calls from the one that showed the record to it to the write.
struct Operation {
  int workstation = 0;
  Value input;
  std::optional<Value> output;  // none: it only read
  std::size_t first = 0;        // its first and last call in the history
  std::size_t last = 0;
};

// The history replayed on a file of its own, so that the checker sees the
// state before and after every call.
class Judge final : public test::TableProbe {
 public:
  explicit Judge(const RunRecord& run)
      : run_(run),
        shape_(run.shape),
        file_(run.initial, Binding::flavour()),
        witness_(*this, static_cast<std::uint32_t>(shape_.header_length),
                 static_cast<std::uint32_t>(shape_.record_length)) {}

  std::vector<std::string> verdict();

  // The witness's other open, asked about the program's locks.
  bool byte_held(std::uint64_t offset) override { return program_holds(offset); }
  bool open_exclusively() override {
    for (const HeldLock& held : file_.locks()) {
      if (held.offset == kShareByte && held.exclusive && file_.workstation_of(held.open) == 0) return true;
    }
    return false;
  }
  std::uint64_t file_size() override { return file_.bytes().size(); }

 private:
  const std::string& name(int workstation) const { return run_.history.name_of(workstation); }
  void find(std::string what) { findings_.push_back(std::move(what)); }

  bool program_holds(std::uint64_t offset) const {
    for (const HeldLock& held : file_.locks()) {
      if (file_.workstation_of(held.open) == 0 && overlaps(held.offset, held.length, offset, 1)) return true;
    }
    return false;
  }
  std::uint64_t record_at(std::uint64_t offset) const {
    return (offset - shape_.header_length) / shape_.record_length + 1;
  }

  void before(std::size_t i, const Event& e);
  void after(std::size_t i, const Event& e);
  void note_operation(std::size_t i, const Event& e);
  void end_writes(int workstation, std::uint64_t record);
  void judge_records();
  bool serial(std::uint64_t record, const std::vector<Operation>& ops);
  void judge_the_job();
  void judge_the_end();

  const RunRecord& run_;
  TableShape shape_;
  SimulatedFile file_;
  test::ProtocolWitness witness_;
  std::vector<std::string> findings_;

  // What a workstation last saw of a record: what it read, or what its own
  // write left; and what it read before its writes since.
  struct View {
    Value seen;
    std::size_t at = 0;  // the call that showed it
    bool wrote = false;
    Value read;
  };
  std::map<std::pair<int, std::uint64_t>, View> views_;
  std::map<std::uint64_t, std::vector<Operation>> ops_;
  std::map<std::uint64_t, std::set<std::string>> whole_writes_;
  // What the program under test did, for the job's rules.
  struct Visit {
    std::uint64_t record = 0;
    Value value;
  };
  struct Hold {
    std::optional<Value> read;     // the record as it read it under the lock
    std::optional<Value> written;  // the record as its last write left it
  };
  struct Attempt {
    std::int64_t clock_ms = 0;
    bool granted = false;
    std::size_t event = 0;
  };
  void note_the_program(std::size_t i, const Event& e);
  void end_hold(std::uint64_t record, std::size_t i);

  std::uint64_t records_at_open_ = 0;
  bool opened_ = false;
  std::vector<Visit> visits_;
  std::map<std::uint64_t, Hold> holds_;
  std::map<std::uint64_t, std::vector<Attempt>> attempts_;
  std::vector<std::string> lost_writes_;
  std::optional<std::size_t> last_write_;
  std::optional<std::size_t> last_commit_;
  std::optional<std::int64_t> refused_ms_;
  std::uint64_t records_seen_ = 0;  // the most records a size the program read held
  int opens_ = 0;
  std::optional<int> program_open_;  // the program's open of the table
  std::optional<int> probe_open_;    // its second open, while it looks at the locks
  bool probe_tried_ = false;
  bool locks_not_kept_apart_ = false;  // its second open got the share byte its first holds
};

void Judge::before(std::size_t i, const Event& e) {
  const Call& c = e.call;
  if (c.kind == CallKind::write) {
    // A write while another program holds the table exclusively.
    for (const HeldLock& held : file_.locks()) {
      if (held.offset == kShareByte && held.exclusive && held.open != c.open) {
        find("#" + std::to_string(i + 1) + " " + name(e.workstation) + " wrote while " +
             name(file_.workstation_of(held.open)) + " had the table open exclusively");
      }
    }
    const std::uint64_t moved = e.result.outcome == Outcome::ok || e.result.fault ? e.result.value : 0;
    if (moved >= 8 && c.offset <= 4 && c.offset + moved >= 8) {
      const std::uint32_t counted = count_in_header(std::string(4, '\0') + c.bytes.substr(4 - c.offset));
      const std::uint64_t held = shape_.records_in(file_.bytes().size());
      if (counted > held) {
        find("#" + std::to_string(i + 1) + " " + name(e.workstation) + " wrote a header counting " +
             std::to_string(counted) + " records while the file held " + std::to_string(held));
      }
    }
    if (e.workstation == 0 && moved > 0) {
      witness_.before_write(c.offset, reinterpret_cast<const unsigned char*>(c.bytes.data()), moved);
    }
  }
  if (e.workstation == 0 && c.kind == CallKind::unlock) witness_.before_unlock(c.offset, c.length);
  if (e.workstation == 0 && c.kind == CallKind::read && c.offset == 0 && !opened_) {
    opened_ = true;
    records_at_open_ = shape_.records_in(file_.bytes().size());
  }
  if (e.workstation == 0) note_the_program(i, e);
}

// Before the program's call: its looks at records, the holds of its record
// locks and what it read and wrote in them, its lock attempts, writes and
// commits.
void Judge::note_the_program(std::size_t i, const Event& e) {
  const Call& c = e.call;
  const bool ok = e.result.outcome == Outcome::ok;
  switch (c.kind) {
    case CallKind::open:
      // A second open while the program has the table open is its look at
      // whether the file system keeps locks apart: its share byte must be
      // refused, since the first open holds it.
      if (program_open_) {
        probe_tried_ = true;
        if (ok) probe_open_ = e.result.open;
        break;
      }
      ++opens_;
      if (e.result.outcome == Outcome::refused) refused_ms_ = e.clock_ms;
      if (ok) program_open_ = e.result.open;
      break;
    case CallKind::lock:
      if (probe_open_ && c.open == *probe_open_) {
        if (c.offset == kShareByte && ok) locks_not_kept_apart_ = true;
        break;
      }
      if (c.offset == kShareByte && !ok) refused_ms_ = e.clock_ms;
      if (!is_record_lock(c)) break;
      attempts_[c.offset - TableShape::kLockBase].push_back({e.clock_ms, ok, i});
      if (ok) holds_[c.offset - TableShape::kLockBase] = Hold{};
      break;
    case CallKind::unlock:
      if (is_record_lock(c)) end_hold(c.offset - TableShape::kLockBase, i);
      break;
    case CallKind::close:
      if (probe_open_ && c.open == *probe_open_) {
        probe_open_.reset();
        break;
      }
      if (program_open_ && c.open == *program_open_) program_open_.reset();
      while (!holds_.empty()) end_hold(holds_.begin()->first, i);
      break;
    case CallKind::read: {
      if (!ok || c.offset < shape_.header_length) break;
      const std::uint64_t record = record_at(c.offset);
      const Value value = e.result.bytes.size() == shape_.record_length ? Value(e.result.bytes) : std::nullopt;
      if (holds_.contains(record)) {
        holds_[record].read = value;
      } else if (std::none_of(visits_.begin(), visits_.end(), [&](const Visit& v) { return v.record == record; })) {
        visits_.push_back({record, value});
      }
      break;
    }
    case CallKind::write:
      if (e.result.value > 0) last_write_ = i;
      break;
    case CallKind::commit:
      if (ok) last_commit_ = i;
      break;
    case CallKind::size:
      if (ok) records_seen_ = std::max(records_seen_, shape_.records_in(e.result.value));
      break;
    default: break;
  }
}

void Judge::end_hold(std::uint64_t record, std::size_t i) {
  const auto it = holds_.find(record);
  if (it == holds_.end()) return;
  const Hold& hold = it->second;
  if (hold.read && *hold.read && kopie_at_most_one(**hold.read, shape_) &&
      hold.written.value_or(std::nullopt) != job_step(**hold.read, shape_)) {
    lost_writes_.push_back("record " + std::to_string(record) + ", read " + shown(*hold.read) +
                           " under the lock, was let go at #" + std::to_string(i + 1) + " without KOPIE 2 written");
  }
  holds_.erase(it);
}

void Judge::after(std::size_t i, const Event& e) {
  const Call& c = e.call;
  const bool ok = e.result.outcome == Outcome::ok;
  if (e.workstation == 0 && c.kind == CallKind::lock && c.exclusive) witness_.after_lock(c.offset, c.length, ok);
  if (e.workstation == 0 && c.kind == CallKind::read && ok && !e.result.bytes.empty()) {
    witness_.after_read(c.offset, e.result.bytes.size());
  }
  if (c.kind == CallKind::write && ok && e.result.value == shape_.record_length && c.offset >= shape_.header_length &&
      (c.offset - shape_.header_length) % shape_.record_length == 0) {
    whole_writes_[record_at(c.offset)].insert(c.bytes);
  }
  note_operation(i, e);
}

// Reads and writes of records as operations: a read, or a write with what
// its workstation saw of the record before it (read, or left by its own
// last write; nothing for a record it creates).
void Judge::note_operation(std::size_t i, const Event& e) {
  const Call& c = e.call;
  if ((c.kind != CallKind::read && c.kind != CallKind::write) || c.offset < shape_.header_length) return;
  const std::uint64_t record = record_at(c.offset);
  const std::pair<int, std::uint64_t> key{e.workstation, record};
  if (c.kind == CallKind::read) {
    if (e.result.outcome != Outcome::ok) return;
    end_writes(e.workstation, record);
    const Value value = e.result.bytes.size() == shape_.record_length ? Value(e.result.bytes) : std::nullopt;
    ops_[record].push_back({e.workstation, value, std::nullopt, i, i});
    views_[key] = View{value, i, false, value};
    return;
  }
  if (e.result.value == 0) return;  // nothing reached the file
  const auto seen = views_.find(key);
  const Value output = record_in(file_.bytes(), shape_, record);
  ops_[record].push_back({e.workstation, seen != views_.end() ? seen->second.seen : std::nullopt, output,
                          seen != views_.end() ? seen->second.at : i, i});
  View& view = views_[key];
  view.seen = output;
  view.at = i;
  view.wrote = true;
  if (e.workstation == 0 && holds_.contains(record)) holds_[record].written = output;
}

// The job's writes of a record since it last read it: KOPIE set to 2 in a
// record it read at 1 or less, or nothing changed (a write undone).
void Judge::end_writes(int workstation, std::uint64_t record) {
  const auto it = views_.find({workstation, record});
  if (it == views_.end()) return;
  const View view = it->second;
  views_.erase(it);
  if (workstation != 0 || run_.office->program != Program::job || !view.wrote || view.seen == view.read) return;
  if (!view.read || !kopie_at_most_one(*view.read, shape_) || view.seen != job_step(*view.read, shape_)) {
    find("record " + std::to_string(record) + ": the job made " + shown(view.read) + " into " + shown(view.seen));
  }
}

// Whether some order of the operations on the record, keeping the order of
// any two that did not overlap in time, has each read what the one before
// it left, and leaves the record as the file has it.
bool Judge::serial(std::uint64_t record, const std::vector<Operation>& ops) {
  const Value first = record_in(run_.initial, shape_, record);
  const Value last = record_in(run_.final_bytes, shape_, record);
  const std::size_t n = ops.size();
  std::set<std::pair<std::uint64_t, Value>> tried;
  std::function<bool(std::uint64_t, const Value&)> order = [&](std::uint64_t used, const Value& now) {
    if (used == (std::uint64_t{1} << n) - 1) return now == last;
    if (!tried.insert({used, now}).second) return false;
    for (std::size_t k = 0; k < n; ++k) {
      if (used & (std::uint64_t{1} << k)) continue;
      bool ready = true;
      for (std::size_t j = 0; j < n && ready; ++j) {
        if (!(used & (std::uint64_t{1} << j)) && j != k && ops[j].last < ops[k].first) ready = false;
      }
      if (!ready || ops[k].input != now) continue;
      if (order(used | (std::uint64_t{1} << k), ops[k].output ? *ops[k].output : now)) return true;
    }
    return false;
  };
  return order(0, first);
}

void Judge::judge_records() {
  while (!views_.empty()) end_writes(views_.begin()->first.first, views_.begin()->first.second);
  std::set<std::uint64_t> records;
  for (const auto& [record, ops] : ops_) records.insert(record);
  const std::uint64_t held = shape_.records_in(run_.final_bytes.size());
  for (std::uint64_t n = 1; n <= held; ++n) records.insert(n);
  for (std::uint64_t record : records) {
    const std::vector<Operation>& ops = ops_[record];
    if (ops.size() > 63) {
      find("record " + std::to_string(record) + " had more operations than the checker can order");
    } else if (!serial(record, ops)) {
      std::string what = "record " + std::to_string(record) + ": no serial order of its operations gives " +
                         shown(record_in(run_.final_bytes, shape_, record)) + " from " +
                         shown(record_in(run_.initial, shape_, record)) + ":";
      for (const Operation& op : ops) {
        what += "\n      " + name(op.workstation) + " (#" + std::to_string(op.first + 1) + "-#" +
                std::to_string(op.last + 1) + ") read " + shown(op.input) +
                (op.output ? ", left " + shown(*op.output) : std::string());
      }
      find(what);
    }
    const Value now = record_in(run_.final_bytes, shape_, record);
    if (now && now != record_in(run_.initial, shape_, record) && !whole_writes_[record].contains(*now)) {
      find("record " + std::to_string(record) + " is torn: " + shown(now) + " is no whole write of it");
    }
  }
  const std::string& bytes = run_.final_bytes;
  const std::uint64_t tail = bytes.size() - shape_.header_length - held * shape_.record_length;
  if (count_in_header(bytes) != held || tail > 1 || (tail == 1 && bytes.back() != '\x1A')) {
    find("the header counts " + std::to_string(count_in_header(bytes)) + " records; the file holds " +
         std::to_string(held) + " and " + std::to_string(tail) + " bytes more");
  }
  // Every append made leaves a record of its own.
  std::set<std::pair<int, std::uint64_t>> created;
  for (const auto& [record, ops] : ops_) {
    for (const Operation& op : ops) {
      if (op.workstation != 0 && op.output && !op.input) created.insert({op.workstation, record});
    }
  }
  const std::uint64_t appends = created.size() + (run_.end.appended ? 1 : 0);
  const std::uint64_t at_start = shape_.records_in(run_.initial.size());
  if (run_.end.stuck.empty() && held != at_start + appends) {
    find(std::to_string(appends) + " appends made to a table of " + std::to_string(at_start) + " records; it holds " +
         std::to_string(held));
  }
  for (const std::string& f : witness_.faults()) find("the program broke the lock protocol: " + f);
}

std::vector<std::string> Judge::verdict() {
  const std::vector<Event>& events = run_.history.events();
  for (std::size_t i = 0; i < events.size(); ++i) {
    const Event& e = events[i];
    before(i, e);
    const Result r = file_.run(e.workstation, e.call, e.result.fault);
    if (r.outcome != e.result.outcome) find("#" + std::to_string(i + 1) + " comes out otherwise on replay");
    after(i, e);
  }
  judge_records();
  if (run_.office->program == Program::job) judge_the_job();
  judge_the_end();
  return findings_;
}

void Judge::judge_the_job() {
  const ProgramEnd& end = run_.end;
  const bool erred = std::any_of(end.errors.begin(), end.errors.end(), [](const RaisedError& e) { return !e.quiet(); });
  const bool went_through = !erred && end.stuck.empty();
  for (std::size_t k = 0; k < visits_.size(); ++k) {
    if (visits_[k].record != k + 1) {
      find("the job's visit " + std::to_string(k + 1) + " was to record " + std::to_string(visits_[k].record));
      break;
    }
  }
  // Every record there when it opened the table, and every record a size
  // it read since showed it (another program's append), is visited.
  const std::uint64_t due = std::max(records_at_open_, records_seen_);
  if (went_through && visits_.size() < due) {
    find("the job ended with success having visited " + std::to_string(visits_.size()) + " of the " +
         std::to_string(due) + " records it knew the table to hold");
  }
  std::size_t found = 0;
  for (const Visit& v : visits_) found += v.value && kopie_at_most_one(*v.value, shape_);
  if (went_through && end.window != right_aligned(found, 6)) {
    find("the job found " + std::to_string(found) + " records at 1 or less; its window showed \"" +
         end.window.value_or("(none)") + "\"");
  }
  if (end.window && end.window_closed_ms - end.window_ms != 5000) {
    find("the result window stood " + std::to_string(end.window_closed_ms - end.window_ms) + " ms, not 5000");
  }
  if (!visits_.empty() && !probe_tried_) {
    find("the job worked on the table without first looking whether the file system keeps locks apart");
  }
  if (locks_not_kept_apart_ && (went_through || !visits_.empty())) {
    find("the job worked on a table whose file system does not keep locks apart");
  }
  if (refused_ms_ && went_through) {
    if (opens_ != 1) find("the job tried " + std::to_string(opens_) + " opens of a table held exclusively elsewhere");
    if (end.window && end.window_ms - *refused_ms_ != 1000) {
      find("the job gave up a table held elsewhere after " + std::to_string(end.window_ms - *refused_ms_) +
           " ms, not 1000");
    }
  }
  const std::vector<Event>& events = run_.history.events();
  for (const auto& [record, tries] : attempts_) {
    if (tries.size() > 3) {
      find("the job tried record " + std::to_string(record) + "'s lock " + std::to_string(tries.size()) + " times");
    }
    if (!went_through || tries.size() != 3 || tries.back().granted) continue;
    std::int64_t next_ms = end.window_ms;
    for (std::size_t i = tries.back().event + 1; i < events.size(); ++i) {
      if (events[i].workstation == 0) {
        next_ms = events[i].clock_ms;
        break;
      }
    }
    const std::int64_t t = tries.front().clock_ms;
    if (tries[1].clock_ms != t || tries[2].clock_ms != t + 500 || next_ms != t + 1000) {
      find("the job's tries of record " + std::to_string(record) + "'s lock came at " + std::to_string(t) + ", " +
           std::to_string(tries[1].clock_ms) + ", " + std::to_string(tries[2].clock_ms) + " ms and it went on at " +
           std::to_string(next_ms) + " ms");
    }
  }
  if (went_through) {
    for (const std::string& lost : lost_writes_) find("the job ended with success over a lost write: " + lost);
    if (last_write_ && (!last_commit_ || *last_commit_ < *last_write_)) {
      find("the job ended with success; its last write (#" + std::to_string(*last_write_ + 1) +
           ") was never committed");
    }
  }
}

void Judge::judge_the_end() {
  const ProgramEnd& end = run_.end;
  if (!end.stuck.empty()) find("the run could not go on: " + end.stuck);
  const auto error =
      std::find_if(end.errors.begin(), end.errors.end(), [](const RaisedError& e) { return !e.quiet(); });
  if (error == end.errors.end()) {
    if (end.error_level != 0) find("no error was raised, yet the error level is " + std::to_string(end.error_level));
    return;
  }
  const std::string what = "error " + std::to_string(error->gencode) + "/" + std::to_string(error->subcode) +
                           " (OS code " + std::to_string(error->oscode) + ")";
  if (!run_.fault_event) {
    find(what + " without a fault");
  } else {
    if (error->after_event <= *run_.fault_event) find(what + " came before the fault");
    const int code = os_code_of(run_.fault->fault);
    if (error->oscode != 0 && error->oscode != code)
      find(what + " for a fault the file layer reports as " + std::to_string(code));
  }
  if (end.error_level != 1) find(what + ", then error level " + std::to_string(end.error_level));
  if (!end.quit) find(what + ", and the program went on");
  if (end.error_log.find("Error") == std::string::npos) find(what + " left no error log");
  if (end.window) find(what + ", then the result window all the same");
}

}  // namespace

std::vector<std::string> check(const RunRecord& run) { return Judge(run).verdict(); }

}  // namespace jq::sim
