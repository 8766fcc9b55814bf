/*
 * Carries out each call made on the in-memory table. run dispatches on the call kind: it adds and
 * removes entries in opens_ itself and hands writes, locks and unlocks to private helpers that
 * follow the POSIX or Windows rules chosen by flavour_. Each held lock in locks_ carries the id of
 * its open, so closing an open drops its locks with it. run never blocks; a conflicting lock is
 * answered refused, and can_run lets a scheduler hold back a waiting lock until lock_conflicts
 * finds nothing.
 */
#include "simulated_file.hpp"

#include <algorithm>

namespace jq::sim {

// Ranges are half-open, so ranges that only touch do not overlap: offset 0 length 4 against offset
// 4 length 2 gives 4 < 4, which is false.
bool overlaps(std::uint64_t a_offset, std::uint64_t a_length, std::uint64_t b_offset, std::uint64_t b_length) {
  return a_offset < b_offset + b_length && b_offset < a_offset + a_length;
}

const SimulatedFile::Open* SimulatedFile::find(int open) const {
  for (const Open& o : opens_) {
    if (o.id == open) return &o;
  }
  return nullptr;
}

SimulatedFile::Open* SimulatedFile::find(int open) {
  // The mutable overload reuses the const search and then casts the const away, which is sound
  // because it is only reached through a non-const object.
  return const_cast<Open*>(static_cast<const SimulatedFile*>(this)->find(open));
}

int SimulatedFile::workstation_of(int open) const {
  const Open* o = find(open);
  // An unknown or already closed open gives -1.
  return o != nullptr ? o->workstation : -1;
}

bool SimulatedFile::opened_exclusively(int open) const {
  const Open* o = find(open);
  return o != nullptr && o->exclusive;
}

std::vector<int> SimulatedFile::opens_of(int workstation) const {
  std::vector<int> ids;
  for (const Open& o : opens_) {
    if (o.workstation == workstation) ids.push_back(o.id);
  }
  return ids;
}

bool SimulatedFile::lock_conflicts(const Call& call) const {
  for (const HeldLock& held : locks_) {
    if (!overlaps(held.offset, held.length, call.offset, call.length)) continue;
    // A conflict needs both an overlap and at least one exclusive side; two shared locks never
    // refuse each other.
    if (!call.exclusive && !held.exclusive) continue;
    // An open's own locks refuse it only on Windows.
    if (held.open == call.open && flavour_ == Flavour::posix) continue;
    return true;
  }
  return false;
}

bool SimulatedFile::can_run(const Call& call) const {
  // Only a waiting lock is held back; a non-waiting lock that conflicts still runs and is answered
  // refused.
  return !(call.kind == CallKind::lock && call.wait && lock_conflicts(call));
}

Result SimulatedFile::lock(const Call& call) {
  // On POSIX lock_conflicts skips the open's own locks, so only the locks of other opens refuse
  // the request here.
  if (lock_conflicts(call)) return Result::of(Outcome::refused);
  if (flavour_ == Flavour::posix) {
    // The new lock replaces whatever this open held over the range.
    unlock(call);
  }
  // On Windows the new entry is stacked beside any shared lock of the same open that it overlaps,
  // so one range can be held twice and needs two unlocks.
  locks_.push_back({call.open, call.offset, call.length, call.exclusive});
  return {};
}

Result SimulatedFile::unlock(const Call& call) {
  if (flavour_ == Flavour::windows) {
    const auto it = std::find_if(locks_.begin(), locks_.end(), [&](const HeldLock& held) {
      return held.open == call.open && held.offset == call.offset && held.length == call.length;
    });
    // The unlock must match offset and length exactly, and only the first matching entry is
    // removed, so a range locked twice stays locked once.
    if (it == locks_.end()) return Result::of(Outcome::not_locked);
    locks_.erase(it);
    return {};
  }
  // POSIX: whatever this open holds inside the range goes; a lock that
  // reaches beyond it keeps its parts outside.
  std::vector<HeldLock> kept;
  const std::uint64_t end = call.offset + call.length;
  for (const HeldLock& held : locks_) {
    if (held.open != call.open || !overlaps(held.offset, held.length, call.offset, call.length)) {
      kept.push_back(held);
      continue;
    }
    // Held offset 10 length 20, unlocked offset 15 length 5: the piece at offset 10 with length 5
    // and the piece at offset 20 with length 10 are kept.
    if (held.offset < call.offset) kept.push_back({held.open, held.offset, call.offset - held.offset, held.exclusive});
    const std::uint64_t held_end = held.offset + held.length;
    if (held_end > end) kept.push_back({held.open, end, held_end - end, held.exclusive});
  }
  locks_ = std::move(kept);
  return {};
}

Result SimulatedFile::write(Open& open, const Call& call, std::optional<Fault> fault) {
  // A cut_short on an earlier write of this open turns this write into disk full, whatever fault
  // it was given; the flag is cleared, so only one write is affected.
  if (open.full_disk_next) {
    open.full_disk_next = false;
    fault = Fault::disk_full;
  }
  // Nothing is written, and value stays 0.
  if (fault == Fault::io_error || fault == Fault::disk_full) return Result::of(Outcome::failed, fault);
  std::size_t moved = call.bytes.size();
  if (fault == Fault::cut_short) {
    // Integer halving: 7 bytes move 3. The outcome stays ok, but the fault is still reported in
    // the result.
    moved /= 2;
    open.full_disk_next = true;
  }
  const std::size_t at = static_cast<std::size_t>(call.offset);
  // A write past the end grows the file and fills the gap with zero bytes.
  if (bytes_.size() < at + moved) bytes_.resize(at + moved, '\0');
  bytes_.replace(at, moved, call.bytes, 0, moved);
  Result r;
  r.value = moved;
  r.fault = fault;
  return r;
}

Result SimulatedFile::run(int workstation, const Call& call, std::optional<Fault> fault) {
  if (call.kind == CallKind::open) {
    // A faulted open adds no entry and uses no id.
    if (fault) return Result::of(Outcome::failed, fault);
    // Share modes: every open here asks to read and write, so an open made
    // with a share mode of none refuses every other, and is refused by any.
    if (flavour_ == Flavour::windows) {
      // On Windows the open is refused if any existing open is exclusive, or if this one is
      // exclusive and any open exists. POSIX ignores share modes.
      for (const Open& o : opens_) {
        if (o.exclusive || call.exclusive) return Result::of(Outcome::refused);
      }
    }
    opens_.push_back({next_open_, workstation, call.exclusive, false});
    Result r;
    // Ids start at 1 and only grow, so a closed id never names a later open.
    r.open = next_open_++;
    return r;
  }
  Open* open = find(call.open);
  // A call on an unknown or closed open fails with no fault.
  if (open == nullptr) return Result::of(Outcome::failed);
  // write deals with its fault itself, including a pending disk full.
  if (call.kind == CallKind::write) return write(*open, call, fault);
  if (fault) return Result::of(Outcome::failed, fault);
  switch (call.kind) {
    case CallKind::close: {
      const int id = open->id;
      std::erase_if(locks_, [&](const HeldLock& held) { return held.open == id; });
      std::erase_if(opens_, [&](const Open& o) { return o.id == id; });
      return {};
    }
    case CallKind::read: {
      Result r;
      // A read at or past the end returns no bytes and value 0; a read that crosses the end is
      // shortened by substr.
      if (call.offset < bytes_.size()) {
        r.bytes = bytes_.substr(static_cast<std::size_t>(call.offset), static_cast<std::size_t>(call.length));
      }
      r.value = r.bytes.size();
      return r;
    }
    case CallKind::size: {
      Result r;
      r.value = bytes_.size();
      return r;
    }
    // Truncate can also grow the file, filling the new part with zero bytes.
    case CallKind::truncate: bytes_.resize(static_cast<std::size_t>(call.offset), '\0'); return {};
    case CallKind::commit: return {};
    case CallKind::lock: return lock(call);
    case CallKind::unlock: return unlock(call);
    // open and write are handled before the switch; they are listed so that the switch covers
    // every kind.
    case CallKind::open:
    case CallKind::write: break;
  }
  return Result::of(Outcome::failed);
}

void SimulatedFile::close_all_of(int workstation) {
  // The ids are collected first because each close erases from opens_.
  for (int id : opens_of(workstation)) run(workstation, Call(CallKind::close, id));
}

}  // namespace jq::sim
