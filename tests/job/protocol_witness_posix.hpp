// The protocol witness on POSIX: the file layer's system-call table wrapped
// so that every pwrite, pread and lock call on the table reaches the
// witness, and another descriptor of the same file (its own open file
// description, holding no lock) that asks F_OFD_GETLK whether a byte is
// held: a lock of the job's description conflicts with the probe's request
// and comes back in the answer.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/posix/file_syscalls.hpp"
#include "protocol_witness.hpp"

namespace jq::test {

class SystemCallWitness final : public TableProbe {
 public:
  // Watches the table from now on: every descriptor of it but the probe's
  // is taken for the job's, so another program of the test makes its calls
  // before the witness is made or after it is gone.
  SystemCallWitness(const std::string& path, std::uint32_t header_length, std::uint32_t record_length)
      : witness_(*this, header_length, record_length), probe_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {
    struct stat st {};
    if (probe_ >= 0 && ::fstat(probe_, &st) == 0) {
      device_ = st.st_dev;
      inode_ = st.st_ino;
    }
    current() = this;
    auto& sys = platform::posix::file_syscalls();
    sys.pwrite = [](int fd, const void* b, std::size_t n, std::int64_t o) -> long {
      if (current()->is_job_table(fd)) {
        current()->witness_.before_write(static_cast<std::uint64_t>(o), static_cast<const unsigned char*>(b), n);
      }
      return platform::posix::real_file_syscalls().pwrite(fd, b, n, o);
    };
    sys.pread = [](int fd, void* b, std::size_t n, std::int64_t o) -> long {
      const long done = platform::posix::real_file_syscalls().pread(fd, b, n, o);
      if (done > 0 && current()->is_job_table(fd)) {
        current()->witness_.after_read(static_cast<std::uint64_t>(o), static_cast<std::uint64_t>(done));
      }
      return done;
    };
    sys.lock = [](int fd, int command, void* request) {
      const auto* r = static_cast<const struct flock*>(request);
      const bool watched = current()->is_job_table(fd) && (command == F_OFD_SETLK || command == F_OFD_SETLKW);
      const auto offset = static_cast<std::uint64_t>(r->l_start);
      const auto length = static_cast<std::uint64_t>(r->l_len);
      if (watched && r->l_type == F_UNLCK) current()->witness_.before_unlock(offset, length);
      const int rc = platform::posix::real_file_syscalls().lock(fd, command, request);
      if (watched && r->l_type == F_WRLCK) current()->witness_.after_lock(offset, length, rc == 0);
      return rc;
    };
  }
  ~SystemCallWitness() override {
    current() = nullptr;
    if (probe_ >= 0) ::close(probe_);
  }
  SystemCallWitness(const SystemCallWitness&) = delete;
  SystemCallWitness& operator=(const SystemCallWitness&) = delete;

  bool ready() const { return probe_ >= 0; }
  const ProtocolWitness& seen() const { return witness_; }

  bool byte_held(std::uint64_t offset) override { return asks(offset, F_WRLCK) != F_UNLCK; }
  bool open_exclusively() override { return asks(kShareByte, F_RDLCK) == F_WRLCK; }
  std::uint64_t file_size() override {
    struct stat st {};
    return ::fstat(probe_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  }

 private:
  // The byte every open of a table locks in place of a share mode.
  static constexpr std::uint64_t kShareByte = 0x7FFFFFFFFFFFFFFEull;

  static SystemCallWitness*& current() {
    static SystemCallWitness* watching = nullptr;
    return watching;
  }

  // The lock type that conflicts with a request of `type` on the byte, or
  // F_UNLCK when none does.
  short asks(std::uint64_t offset, short type) const {
    struct flock request {};
    request.l_type = type;
    request.l_whence = SEEK_SET;
    request.l_start = static_cast<off_t>(offset);
    request.l_len = 1;
    if (::fcntl(probe_, F_OFD_GETLK, &request) != 0) return F_UNLCK;
    return request.l_type;
  }

  bool is_table(int fd) const {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_dev == device_ && st.st_ino == inode_;
  }
  bool is_job_table(int fd) const { return fd != probe_ && is_table(fd); }

  platform::posix::FileSyscallsGuard guard_;  // the calls as they were, back when the witness ends
  ProtocolWitness witness_;
  int probe_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace jq::test
