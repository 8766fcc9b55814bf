/*
 * Turns a run's history into text, one line per event giving its number, the program's clock, the
 * workstation's name, the call in the table's own terms and what came of it. describe picks its
 * words by call kind. It relies on where to place a byte range in the header or in a record, and
 * on lock_name to name a lock range by the protocol's lock bytes. outcome adds the result and any
 * fault given to the call, and History::text joins the lines in event order.
 */
#include "history.hpp"

#include <cstdio>

#include "binding.hpp"

namespace jq::sim {

namespace {

// Indexed by CallKind's integer value in describe, so the order must follow the order of
// CallKind's members.
const char* kCallNames[] = {"open", "close", "read", "write", "size", "truncate", "commit", "lock", "unlock"};

// A range of the file: the header, a record or a part of one.
std::string where(std::uint64_t offset, std::uint64_t length, const TableShape& shape) {
  // A range that ends within the header is shown as offset+length: with a 100-byte header, offset
  // 32 and length 4 give "header 32+4".
  if (offset + length <= shape.header_length) return "header " + std::to_string(offset) + "+" + std::to_string(length);
  // Records count from 1: with a 100-byte header and 10-byte records, offset 125 gives (125 - 100)
  // / 10 + 1 = record 3.
  const std::uint64_t record = (offset - shape.header_length) / shape.record_length + 1;
  std::string text = "record " + std::to_string(record);
  // A range that is not exactly one record also gets its length and its place in the record:
  // offset 125 with length 3 gives "record 3 (3 bytes at 5)".
  if (offset != shape.record_offset(record) || length != shape.record_length) {
    text += " (" + std::to_string(length) + " bytes at " + std::to_string(offset - shape.record_offset(record)) + ")";
  }
  return text;
}

// A lock range as the protocol names it.
std::string lock_name(std::uint64_t offset, std::uint64_t length) {
  if (offset == kShareByte && length == 1) return "share byte";
  if (offset == TableShape::kLockBase && length == 1) return "append byte";
  // Byte kLockBase + n stands for record n, so kLockBase + 4 is shown as "record 4".
  if (offset > TableShape::kLockBase && length == 1) return "record " + std::to_string(offset - TableShape::kLockBase);
  // Any other range, including one of several bytes, is shown as raw numbers.
  return std::to_string(length) + " bytes at " + std::to_string(offset);
}

std::string printable(const std::string& bytes) {
  std::string text;
  // Bytes outside printable ASCII (32 to 126) become '.', so written or read data cannot break the
  // line.
  for (char c : bytes) text += (c >= 32 && c < 127) ? c : '.';
  return text;
}

std::string outcome(const Event& e) {
  const Result& r = e.result;
  std::string text;
  switch (r.outcome) {
    case Outcome::ok:
      // On success the text depends on the kind: the open number for an open, the bytes for a
      // read, the value for a size, and a byte count only for a write that took fewer bytes than
      // it was given.
      if (e.call.kind == CallKind::open)
        text = "#" + std::to_string(r.open);
      else if (e.call.kind == CallKind::read)
        text = "\"" + printable(r.bytes) + "\"";
      else if (e.call.kind == CallKind::size)
        text = std::to_string(r.value);
      else if (e.call.kind == CallKind::write && r.value != e.call.bytes.size())
        text = std::to_string(r.value) + " bytes";
      else if (e.call.kind == CallKind::lock)
        text = "granted";
      else
        text = "ok";
      break;
    case Outcome::refused: text = "refused"; break;
    case Outcome::not_locked: text = "not locked"; break;
    case Outcome::failed: text = "failed"; break;
  }
  if (r.fault) {
    // Indexed by Fault's value, in the same io, full, cut order as fault_name.
    static const char* kFaults[] = {"I/O error", "disk full", "cut short"};
    text += "  [fault: " + std::string(kFaults[static_cast<int>(*r.fault)]) + "]";
  }
  return text;
}

}  // namespace

std::string describe(const Call& call, const TableShape& shape) {
  std::string text = kCallNames[static_cast<int>(call.kind)];
  // An open has no open number yet, so it returns before " #n" is added.
  if (call.kind == CallKind::open) return text + (call.exclusive ? " exclusive" : " shared");
  text += " #" + std::to_string(call.open);
  switch (call.kind) {
    case CallKind::read: return text + " " + where(call.offset, call.length, shape);
    case CallKind::write:
      return text + " " + where(call.offset, call.length, shape) + " \"" + printable(call.bytes) + "\"";
    case CallKind::truncate: return text + " to " + std::to_string(call.offset);
    case CallKind::lock:
      // Exclusive is the default and is left unmarked; only a shared lock says so.
      return text + " " + lock_name(call.offset, call.length) + (call.exclusive ? "" : " shared") +
             (call.wait ? " (waits)" : "");
    case CallKind::unlock: return text + " " + lock_name(call.offset, call.length);
    default: return text;
  }
}

std::string History::text(const TableShape& shape) const {
  std::string all;
  char line[64];
  for (std::size_t i = 0; i < events_.size(); ++i) {
    const Event& e = events_[i];
    // Events are numbered from 1, and the name is padded to ten columns so the calls line up. A
    // prefix longer than the 64-byte buffer is cut short by snprintf.
    std::snprintf(line, sizeof line, "%4zu %7lld ms  %-10s ", i + 1, static_cast<long long>(e.clock_ms),
                  name_of(e.workstation).c_str());
    all += line + describe(e.call, shape) + " -> " + outcome(e) + "\n";
  }
  return all;
}

}  // namespace jq::sim
