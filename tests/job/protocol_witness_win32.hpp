// The protocol witness on Windows: the file binding's replaceable table of
// calls wrapped so that every WriteFile, ReadFile, LockFileEx and
// UnlockFileEx on the table reaches the witness, and a second handle of
// the same file, opened at the moment of the question, that tries
// LockFileEx on a byte: refused, the byte is held by another handle. No
// second handle stays open, since a handle open here would make an
// exclusive open of the table fail; a second open refused for sharing is
// the table open exclusively.
#pragma once

#include <string>

#include "platform/win32/file_syscalls.hpp"
#include "platform/win32/windows_api.hpp"
#include "protocol_witness.hpp"

namespace jq::test {

class SystemCallWitness final : public TableProbe {
 public:
  // Watches the table from now on: every handle on it is taken for the
  // job's, so another program of the test makes its calls before the
  // witness is made or after it is gone.
  SystemCallWitness(const std::string& path, std::uint32_t header_length, std::uint32_t record_length)
      : witness_(*this, header_length, record_length), path_(path) {
    HANDLE h = open_probe();
    if (h != INVALID_HANDLE_VALUE) {
      identity_ready_ = identity(h, volume_, index_);
      CloseHandle(h);
    }
    current() = this;
    auto& sys = platform::win32::file_syscalls();
    sys.write = [](void* h, const void* b, std::uint32_t n, std::uint32_t* done, std::uint64_t o) {
      if (current()->is_job_table(h)) current()->witness_.before_write(o, static_cast<const unsigned char*>(b), n);
      return platform::win32::real_file_syscalls().write(h, b, n, done, o);
    };
    sys.read = [](void* h, void* b, std::uint32_t n, std::uint32_t* done, std::uint64_t o) {
      const int ok = platform::win32::real_file_syscalls().read(h, b, n, done, o);
      if (ok && *done > 0 && current()->is_job_table(h)) current()->witness_.after_read(o, *done);
      return ok;
    };
    sys.lock = [](void* h, std::uint32_t flags, std::uint64_t o, std::uint64_t n) {
      const int ok = platform::win32::real_file_syscalls().lock(h, flags, o, n);
      if ((flags & LOCKFILE_EXCLUSIVE_LOCK) && current()->is_job_table(h)) {
        const DWORD error = GetLastError();
        current()->witness_.after_lock(o, n, ok != 0);
        SetLastError(error);
      }
      return ok;
    };
    sys.unlock = [](void* h, std::uint64_t o, std::uint64_t n) {
      if (current()->is_job_table(h)) current()->witness_.before_unlock(o, n);
      return platform::win32::real_file_syscalls().unlock(h, o, n);
    };
  }
  ~SystemCallWitness() override {
    current() = nullptr;
  }
  SystemCallWitness(const SystemCallWitness&) = delete;
  SystemCallWitness& operator=(const SystemCallWitness&) = delete;

  bool ready() const { return identity_ready_; }
  const ProtocolWitness& seen() const { return witness_; }

  // Asked before the job's own call is made, so the last error the job
  // reads afterwards is that call's.
  bool byte_held(std::uint64_t offset) override {
    HANDLE h = open_probe();
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool free = platform::win32::real_file_syscalls().lock(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY,
                                                                 offset, 1) != 0;
    if (free) platform::win32::real_file_syscalls().unlock(h, offset, 1);
    CloseHandle(h);
    return !free;
  }
  bool open_exclusively() override {
    HANDLE h = open_probe();
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
  }
  std::uint64_t file_size() override {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path_.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  }

 private:
  static SystemCallWitness*& current() {
    static SystemCallWitness* watching = nullptr;
    return watching;
  }

  HANDLE open_probe() const {
    return CreateFileA(path_.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  }

  static bool identity(HANDLE h, DWORD& volume, std::uint64_t& index) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) return false;
    volume = info.dwVolumeSerialNumber;
    index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    return true;
  }

  bool is_job_table(void* h) const {
    DWORD volume = 0;
    std::uint64_t index = 0;
    const DWORD error = GetLastError();
    const bool same = identity(static_cast<HANDLE>(h), volume, index) && volume == volume_ && index == index_;
    SetLastError(error);
    return same;
  }

  platform::win32::FileSyscallsGuard guard_;  // the calls as they were, back when the witness ends
  ProtocolWitness witness_;
  std::string path_;
  bool identity_ready_ = false;
  DWORD volume_ = 0;
  std::uint64_t index_ = 0;
};

}  // namespace jq::test
