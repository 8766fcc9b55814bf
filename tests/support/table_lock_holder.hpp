// Another program using jq.dbf while the job runs: its own open of the
// table file and the locks every program sharing the table takes, made
// with fcntl directly so the test does not lean on the engine it tests.
//
// The protocol, byte for byte (all locks are open-file-description locks,
// so they belong to this open and conflict with any other open, the job's
// in its own process included):
//   - a shared open holds a read lock on byte 0x7FFFFFFFFFFFFFFE, an
//     exclusive open a write lock on it (no data ever lives that far out);
//   - record n is locked by a write lock on byte 1,000,000,000 + n;
//   - byte 1,000,000,000 itself is the header lock, held while a program
//     appends a record and rewrites the header.
// The descriptor is close-on-exec, so the tmux server and shells that the
// test starts never inherit it (an inherited copy would keep the locks).
// POSIX only.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace jq::test {

class TableLockHolder {
 public:
  static constexpr std::uint64_t kShareByte = 0x7FFFFFFFFFFFFFFEull;
  static constexpr std::uint64_t kRecordLockBase = 1000000000ull;

  explicit TableLockHolder(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {}
  ~TableLockHolder() {
    if (fd_ >= 0) ::close(fd_);  // drops every lock of this open
  }
  TableLockHolder(const TableLockHolder&) = delete;
  TableLockHolder& operator=(const TableLockHolder&) = delete;

  bool is_open() const { return fd_ >= 0; }
  // The open as another program sharing the table makes it.
  bool open_shared() { return set(F_RDLCK, kShareByte); }
  // The open as a program that wants the table to itself makes it.
  bool open_exclusive() { return set(F_WRLCK, kShareByte); }
  bool lock_record(std::uint32_t record) { return set(F_WRLCK, kRecordLockBase + record); }
  bool unlock_record(std::uint32_t record) { return set(F_UNLCK, kRecordLockBase + record); }

  // Writes bytes into the table where another program's change of a
  // record puts them (under the record's lock, which the caller holds).
  bool write_at(std::uint64_t offset, const std::string& bytes) {
    return fd_ >= 0 &&
           ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset)) == static_cast<ssize_t>(bytes.size());
  }

  // Appends a record as another program does: under the header lock
  // (byte 1,000,000,000, waited for), the record written where the file
  // ends now (over an end-of-file byte, if any), the record count at byte
  // 4 rewritten from the new size. Header length and record length are
  // the table's.
  bool append_record(const std::string& record, std::uint16_t header_length) {
    if (!set(F_WRLCK, kRecordLockBase, F_OFD_SETLKW)) return false;
    const off_t size = ::lseek(fd_, 0, SEEK_END);
    const off_t count = (size - header_length) / static_cast<off_t>(record.size());
    const off_t at = header_length + count * static_cast<off_t>(record.size());
    bool ok = ::pwrite(fd_, record.data(), record.size(), at) == static_cast<ssize_t>(record.size());
    const std::uint32_t n = static_cast<std::uint32_t>(count + 1);
    const unsigned char le[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                 static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
    ok = ok && ::pwrite(fd_, le, 4, 4) == 4;
    set(F_UNLCK, kRecordLockBase);
    return ok;
  }

 private:
  bool set(short type, std::uint64_t offset, int command = F_OFD_SETLK) {
    struct flock request {};
    request.l_type = type;
    request.l_whence = SEEK_SET;
    request.l_start = static_cast<off_t>(offset);
    request.l_len = 1;
    return fd_ >= 0 && ::fcntl(fd_, command, &request) == 0;
  }

  int fd_;
};

}  // namespace jq::test
