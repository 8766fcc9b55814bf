// ProtocolWitness: the locking protocol's rules, checked on every transfer
// and lock call this process makes on one table, at the moment of the call,
// with the lock bytes as another open of the file sees them. The system
// call hooks of each platform (protocol_witness_posix.hpp, _win32.hpp) feed
// it; a TableProbe answers for the other open.
//
// Rules, for a table open shared (lock scheme 1: record n at byte
// 1,000,000,000 + n, the header/append byte at 1,000,000,000):
// - every byte of a record is written while its lock byte is held;
// - a record inside the file is written only after this process read it
//   under the lock it holds now (so no other program's change is lost),
//   and a lock is released with the record written whole or not at all;
// - the header is written, and the file made longer (an append), only
//   while the header/append byte is held, and the byte is not released
//   between an appended record and the header that counts it;
// - the header's record count, when written, counts exactly the whole
//   records the file holds at that moment: the new record's bytes come
//   first.
// A table open exclusively (another open cannot take even a shared lock on
// the share byte) needs no lock for any write.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace jq::test {

// Another open of the table, asked at the moment of a call.
class TableProbe {
 public:
  virtual ~TableProbe() = default;
  // Whether some other open holds a lock over the byte.
  virtual bool byte_held(std::uint64_t offset) = 0;
  // Whether the table is open exclusively elsewhere.
  virtual bool open_exclusively() = 0;
  virtual std::uint64_t file_size() = 0;
};

class ProtocolWitness {
 public:
  static constexpr std::uint64_t kBase = 1000000000ull;  // the header/append byte

  ProtocolWitness(TableProbe& probe, std::uint32_t header_length, std::uint32_t record_length)
      : probe_(probe), header_(header_length), record_(record_length) {}

  void before_write(std::uint64_t offset, const unsigned char* bytes, std::uint64_t length) {
    if (probe_.open_exclusively()) {
      ++exclusive_writes_;
      return;
    }
    const std::uint64_t end = offset + length;
    const std::uint64_t size = probe_.file_size();
    if (offset < header_) header_write(offset, bytes, std::min<std::uint64_t>(end, header_));
    if (end > size) {
      ++extending_writes_;
      if (!probe_.byte_held(kBase)) fault("the file made longer at " + number(offset) + " without the append byte");
      append_pending_ = true;
    }
    if (end <= header_) return;
    const std::uint64_t from = std::max<std::uint64_t>(offset, header_);
    for (std::uint32_t n = record_of(from); n <= record_of(end - 1); ++n) record_write(n, from, end, size);
  }

  void after_read(std::uint64_t offset, std::uint64_t length) {
    if (offset + length <= header_) return;
    const std::uint64_t from = std::max<std::uint64_t>(offset, header_);
    for (std::uint32_t n = record_of(from); n <= record_of(offset + length - 1); ++n) {
      auto hold = holds_.find(n);
      if (hold != holds_.end() && from <= start_of(n) && offset + length >= start_of(n) + record_) {
        hold->second.read = true;
      }
    }
  }

  // An exclusive lock request on one range, and whether it was granted.
  void after_lock(std::uint64_t offset, std::uint64_t length, bool granted) {
    const std::uint32_t n = record_byte(offset, length);
    if (n == 0) return;
    ++lock_requests_[n];
    if (granted) holds_[n] = Hold{std::vector<bool>(record_, false)};
  }

  void before_unlock(std::uint64_t offset, std::uint64_t length) {
    if (offset == kBase && length == 1 && append_pending_) {
      fault("the append byte released between an appended record and the header that counts it");
      append_pending_ = false;
    }
    const std::uint32_t n = record_byte(offset, length);
    auto hold = holds_.find(n);
    if (n == 0 || hold == holds_.end()) return;
    std::size_t written = 0;
    for (bool b : hold->second.written) written += b;
    if (written != 0 && written != record_) {
      fault("record " + number(n) + " released with " + number(written) + " of its " + number(record_) +
            " bytes written");
    }
    holds_.erase(hold);
  }

  // What the witness saw, for the test's own assertions: an empty list of
  // faults proves nothing unless the writes it judged took place.
  const std::vector<std::string>& faults() const { return faults_; }
  std::string fault_text() const {
    std::string all;
    for (const std::string& f : faults_) all += f + "\n";
    return all;
  }
  int record_writes() const { return record_writes_; }
  int header_writes() const { return header_writes_; }
  int extending_writes() const { return extending_writes_; }
  int exclusive_writes() const { return exclusive_writes_; }
  int lock_requests(std::uint32_t record) const {
    auto it = lock_requests_.find(record);
    return it == lock_requests_.end() ? 0 : it->second;
  }
  int all_lock_requests() const {
    int n = 0;
    for (const auto& [record, count] : lock_requests_) n += count;
    return n;
  }

 private:
  struct Hold {
    std::vector<bool> written;  // the record's bytes written during this hold
    bool read = false;          // the record read (or written) whole during this hold
  };

  static std::string number(std::uint64_t n) { return std::to_string(n); }

  std::uint32_t record_of(std::uint64_t offset) const {
    return static_cast<std::uint32_t>((offset - header_) / record_ + 1);
  }
  std::uint64_t start_of(std::uint32_t n) const { return header_ + std::uint64_t{n - 1} * record_; }
  // The record whose lock byte the range is, or 0.
  std::uint32_t record_byte(std::uint64_t offset, std::uint64_t length) const {
    if (length != 1 || offset <= kBase || offset > 2 * kBase) return 0;
    return static_cast<std::uint32_t>(offset - kBase);
  }

  void header_write(std::uint64_t offset, const unsigned char* bytes, std::uint64_t end) {
    ++header_writes_;
    if (!probe_.byte_held(kBase)) fault("the header written without the header/append byte");
    constexpr std::uint64_t kCount = 4;  // the record count, 32-bit little-endian
    if (offset > kCount || end < kCount + 4) return;
    const unsigned char* c = bytes + (kCount - offset);
    const std::uint32_t count = c[0] | c[1] << 8 | c[2] << 16 | std::uint32_t{c[3]} << 24;
    const std::uint64_t size = probe_.file_size();
    const std::uint64_t whole = size > header_ ? (size - header_) / record_ : 0;
    if (count != whole) {
      fault("the header's record count " + number(count) + " written while the file holds " + number(whole) +
            " whole records");
    }
    append_pending_ = false;
  }

  void record_write(std::uint32_t n, std::uint64_t from, std::uint64_t end, std::uint64_t size) {
    ++record_writes_;
    if (!probe_.byte_held(kBase + n)) fault("record " + number(n) + " written without its lock byte");
    auto hold = holds_.find(n);
    if (hold == holds_.end()) {
      fault("record " + number(n) + " written outside a lock this process took");
      return;
    }
    const bool inside_file = start_of(n) + record_ <= size;
    if (inside_file && !hold->second.read) {
      fault("record " + number(n) + " written without being read under its lock");
    }
    const std::uint64_t first = std::max(from, start_of(n));
    const std::uint64_t last = std::min(end, start_of(n) + record_);
    for (std::uint64_t at = first; at < last; ++at) hold->second.written[at - start_of(n)] = true;
    // A record this process wrote whole under the lock (a new one) is known
    // to it as the file has it: no read is needed before the next write.
    if (first == start_of(n) && last == start_of(n) + record_) hold->second.read = true;
  }

  void fault(const std::string& what) { faults_.push_back(what); }

  TableProbe& probe_;
  std::uint64_t header_;
  std::uint64_t record_;
  std::map<std::uint32_t, Hold> holds_;
  std::map<std::uint32_t, int> lock_requests_;
  bool append_pending_ = false;
  std::vector<std::string> faults_;
  int record_writes_ = 0;
  int header_writes_ = 0;
  int extending_writes_ = 0;
  int exclusive_writes_ = 0;
};

}  // namespace jq::test
