// SimulatedFile: the table file of a simulated office, in memory. Every
// workstation reaches it through calls (open, read, write, lock...) made
// on opens of its own; each call is carried out whole, at once. The
// byte-range locks and the share modes follow the
// rules of the system the job's build runs on:
// - POSIX: open-file-description locks. A lock belongs to its open; a write
//   lock conflicts with every lock of another open, a read lock with the
//   write locks of another; an open's own locks never refuse it (a new
//   request over them replaces them). No share modes: the job's binding
//   takes a byte for them.
// - Windows: LockFileEx locks per handle. An exclusive lock may not overlap
//   any lock, the handle's own included; a shared one may not overlap an
//   exclusive one; an unlock names exactly a range the handle locked.
//   Share modes as CreateFileA checks them.
// A call may be given a fault: it then fails as the system would report
// a broken disk, or, for a write, stops part of the way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace jq::sim {

enum class Flavour { posix, windows };

enum class CallKind { open, close, read, write, size, truncate, commit, lock, unlock };

// Faults a call can be given. cut_short: the write moves half its bytes
// and the next write call of the same open finds the disk full.
enum class Fault { io_error, disk_full, cut_short };

struct Call {
  Call() = default;
  Call(CallKind kind, int open, std::uint64_t offset = 0, std::uint64_t length = 0, bool exclusive = false,
       bool wait = false)
      : kind(kind), open(open), offset(offset), length(length), exclusive(exclusive), wait(wait) {}

  CallKind kind = CallKind::read;
  int open = 0;              // the open the call is made on; for open, none yet
  std::uint64_t offset = 0;  // for truncate: the new end of the file
  std::uint64_t length = 0;
  bool exclusive = false;  // a lock's mode; an open's share mode (none shared)
  bool wait = false;       // a lock that waits until it is granted
  std::string bytes;       // what a write writes
};

enum class Outcome {
  ok,
  refused,     // a lock another open holds; an open the share modes refuse
  not_locked,  // Windows: an unlock of a range the handle did not lock
  failed,      // the fault given to the call
};

struct Result {
  static Result of(Outcome outcome, std::optional<Fault> fault = std::nullopt) {
    Result r;
    r.outcome = outcome;
    r.fault = fault;
    return r;
  }

  Outcome outcome = Outcome::ok;
  int open = 0;             // the open made by an open call
  std::string bytes;        // what a read returned
  std::uint64_t value = 0;  // the size asked for; the bytes a write moved
  std::optional<Fault> fault;
};

// One lock held by one open.
struct HeldLock {
  int open = 0;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  bool exclusive = false;
};

class SimulatedFile {
 public:
  SimulatedFile(std::string bytes, Flavour flavour) : bytes_(std::move(bytes)), flavour_(flavour) {}

  // False only for a call that would wait: a waiting lock the locks of
  // other opens refuse for now.
  bool can_run(const Call& call) const;
  Result run(int workstation, const Call& call, std::optional<Fault> fault = std::nullopt);
  // Every open of the workstation closed, as the system does when its
  // process ends.
  void close_all_of(int workstation);

  const std::string& bytes() const { return bytes_; }
  Flavour flavour() const { return flavour_; }
  const std::vector<HeldLock>& locks() const { return locks_; }
  int workstation_of(int open) const;
  bool is_open(int open) const { return find(open) != nullptr; }
  // Whether the open was made exclusive (a share mode of none).
  bool opened_exclusively(int open) const;
  std::vector<int> opens_of(int workstation) const;

 private:
  struct Open {
    int id = 0;
    int workstation = 0;
    bool exclusive = false;
    bool full_disk_next = false;  // after a write cut short
  };

  const Open* find(int open) const;
  Open* find(int open);
  bool lock_conflicts(const Call& call) const;
  Result lock(const Call& call);
  Result unlock(const Call& call);
  Result write(Open& open, const Call& call, std::optional<Fault> fault);

  std::string bytes_;
  Flavour flavour_;
  std::vector<Open> opens_;
  std::vector<HeldLock> locks_;
  int next_open_ = 1;
};

bool overlaps(std::uint64_t a_offset, std::uint64_t a_length, std::uint64_t b_offset, std::uint64_t b_length);

}  // namespace jq::sim
