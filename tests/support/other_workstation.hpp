// Another workstation's program on the job's table, behind one interface,
// so a behaviour of the job beside another program is written once for
// every kind of other program:
//   - a Linux program: this test process, through the file services of the
//     Linux build (its own open of jq.dbf with the share byte, byte-range
//     locks at the lock scheme's offsets);
//   - a Windows program: build-win/e2e/e2e_lock_holder.exe under wine,
//     through the Windows build's file services (support/windows_lock_holder.hpp);
//   - an SMB client on the test run's Samba server, the table in a folder
//     of the share (support/smb_workstation.hpp).
// Each kind decides where the table lives (an SMB client reaches only the
// share) and answers whether it can run here at all. POSIX only,
// header-only.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "platform/file.hpp"
#include "support/samba_server.hpp"
#include "support/smb_workstation.hpp"
#include "support/table_lock_holder.hpp"
#include "support/temp_dir.hpp"
#include "support/windows_lock_holder.hpp"
#include "support/wine_runner.hpp"
#include "table/lock_layout.hpp"

namespace jq::test {

enum class WorkstationKind { linux_program, windows_program, smb_client };

inline const char* name_of(WorkstationKind kind) {
  switch (kind) {
    case WorkstationKind::linux_program: return "BesideALinuxProgram";
    case WorkstationKind::windows_program: return "BesideAWindowsProgram";
    case WorkstationKind::smb_client: return "BesideAnSmbClient";
  }
  return "?";
}

inline void PrintTo(WorkstationKind kind, std::ostream* out) { *out << name_of(kind); }

class OtherWorkstation {
 public:
  virtual ~OtherWorkstation() = default;

  // The folder of the table, where the job runs.
  virtual const TempDir& folder() const = 0;

  // Opens jq.dbf as a program sharing it does, or as one that keeps every
  // other program out of it.
  virtual ::testing::AssertionResult open_shared() = 0;
  virtual ::testing::AssertionResult open_exclusive() = 0;

  // One lock byte of the table, taken without waiting, or let go.
  virtual ::testing::AssertionResult lock(std::uint64_t offset) = 0;
  virtual ::testing::AssertionResult unlock(std::uint64_t offset) = 0;

  // Bytes written into the table (under a lock the caller holds).
  virtual ::testing::AssertionResult write_at(std::uint64_t offset, const std::string& bytes) = 0;

  // The whole table as this workstation reads it where it reads it another
  // way than the job's file system does (over SMB); nothing otherwise.
  virtual std::optional<std::string> table_as_it_reads_it() { return std::nullopt; }

  // Whether what it took is still its own after the job's run: the job's
  // unlocks and close give back only the job's locks.
  virtual ::testing::AssertionResult still_holds_record(std::uint32_t record) {
    TableLockHolder probe(folder().file("jq.dbf"));
    if (!probe.open_shared()) return ::testing::AssertionFailure() << "a shared open was refused";
    if (probe.lock_record(record)) return ::testing::AssertionFailure() << "record " << record << " was free";
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult still_holds_the_table() {
    TableLockHolder probe(folder().file("jq.dbf"));
    if (probe.open_shared()) return ::testing::AssertionFailure() << "a shared open was granted";
    return ::testing::AssertionSuccess();
  }

  ::testing::AssertionResult lock_record(std::uint32_t record) { return lock(record_offset(record)); }
  ::testing::AssertionResult unlock_record(std::uint32_t record) { return unlock(record_offset(record)); }
  // The header/append byte, held as during another program's append.
  ::testing::AssertionResult lock_header() { return lock(header_lock_range(lock_schemes::kScheme1).offset); }

  static std::uint64_t record_offset(std::uint32_t record) {
    return record_lock_range(lock_schemes::kScheme1, record, 0, 0).offset;
  }

 protected:
  static ::testing::AssertionResult answered_ok(const std::string& what, const std::string& answer) {
    if (answer == "ok") return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << ": " << answer;
  }
};

// This test process, with the Linux build's file services.
class LinuxProgram : public OtherWorkstation {
 public:
  const TempDir& folder() const override { return folder_; }

  ::testing::AssertionResult open_shared() override { return open(platform::Share::shared); }
  ::testing::AssertionResult open_exclusive() override { return open(platform::Share::exclusive); }
  ::testing::AssertionResult lock(std::uint64_t offset) override {
    return status("lock " + std::to_string(offset),
                  file_.lock(offset, 1, platform::LockWait::no_wait, platform::LockMode::exclusive));
  }
  ::testing::AssertionResult unlock(std::uint64_t offset) override {
    return status("unlock " + std::to_string(offset), file_.unlock(offset, 1));
  }
  ::testing::AssertionResult write_at(std::uint64_t offset, const std::string& bytes) override {
    std::size_t done = 0;
    return status("write", file_.write_at(offset, bytes.data(), bytes.size(), done));
  }

 private:
  ::testing::AssertionResult open(platform::Share share) {
    return status("open", file_.open(folder_.file("jq.dbf"), platform::Access::read_write, share));
  }
  static ::testing::AssertionResult status(const std::string& what, const platform::FileStatus& s) {
    if (s.ok()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << " refused, OS code " << s.os_code;
  }

  TempDir folder_;
  platform::File file_;
};

// e2e_lock_holder.exe under wine.
class WindowsProgram : public OtherWorkstation {
 public:
  const TempDir& folder() const override { return folder_; }

  ::testing::AssertionResult open_shared() override { return open("shared"); }
  ::testing::AssertionResult open_exclusive() override { return open("exclusive"); }
  ::testing::AssertionResult lock(std::uint64_t offset) override {
    return answered_ok("lock " + std::to_string(offset), holder_->lock(offset, 1, "now", "exclusive"));
  }
  ::testing::AssertionResult unlock(std::uint64_t offset) override {
    return answered_ok("unlock " + std::to_string(offset), holder_->unlock(offset, 1));
  }
  ::testing::AssertionResult write_at(std::uint64_t offset, const std::string& bytes) override {
    return answered_ok(
        "write", holder_->dialogue().ask("write " + std::to_string(offset) + " " + SmbWorkstation::to_hex(bytes)));
  }

 private:
  ::testing::AssertionResult open(const std::string& mode) {
    holder_ = std::make_unique<WindowsLockHolder>(wine_, folder_.path());
    if (!holder_->ready()) return ::testing::AssertionFailure() << holder_->dialogue().error_output();
    return answered_ok("open " + mode, holder_->dialogue().ask("open jq.dbf " + mode));
  }

  WineRunner wine_;
  TempDir folder_;
  std::unique_ptr<WindowsLockHolder> holder_;
};

// An SMB client; the table in a folder of the share.
class SmbClient : public OtherWorkstation {
 public:
  SmbClient() : folder_(server_) {}

  const TempDir& folder() const override { return folder_; }

  ::testing::AssertionResult open_shared() override { return open(SmbWorkstation::kShareReadWrite); }
  // Share access 0 alone keeps out only other SMB clients (the server's
  // share modes never reach its file system); the share byte, which every
  // jqjob open locks, keeps out the job on the server too.
  ::testing::AssertionResult open_exclusive() override {
    if (auto opened = open(SmbWorkstation::kShareNone); !opened) return opened;
    if (auto locked = lock(SmbWorkstation::kShareByte); !locked) return locked;
    SmbWorkstation other(server_);
    if (!other.ready()) return ::testing::AssertionFailure() << other.start_answer();
    const std::string answer = other.open(folder_.share_path("jq.dbf"), SmbWorkstation::kShareReadWrite);
    if (answer != SmbWorkstation::kSharingViolation) {
      return ::testing::AssertionFailure() << "another client's open was answered " << answer;
    }
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult lock(std::uint64_t offset) override {
    return answered_ok("lock " + std::to_string(offset), client_->lock(offset, 1));
  }
  ::testing::AssertionResult unlock(std::uint64_t offset) override {
    return answered_ok("unlock " + std::to_string(offset), client_->unlock(offset, 1));
  }
  ::testing::AssertionResult write_at(std::uint64_t offset, const std::string& bytes) override {
    return answered_ok("write", client_->write(offset, bytes));
  }

  std::optional<std::string> table_as_it_reads_it() override { return client_->read_all(); }

  // Besides the Linux probe, another SMB client is refused the record.
  ::testing::AssertionResult still_holds_record(std::uint32_t record) override {
    if (auto seen = OtherWorkstation::still_holds_record(record); !seen) return seen;
    SmbWorkstation other(server_);
    if (auto opened = other.opened(folder_.share_path("jq.dbf")); !opened) return opened;
    const std::string answer = other.lock_record(record);
    if (answer != SmbWorkstation::kLockConflict) {
      return ::testing::AssertionFailure() << "another client's lock of record " << record << ": " << answer;
    }
    return ::testing::AssertionSuccess();
  }

 private:
  ::testing::AssertionResult open(int share_access) {
    client_ = std::make_unique<SmbWorkstation>(server_);
    return client_->opened(folder_.share_path("jq.dbf"), share_access);
  }

  SambaServer server_;
  ShareFolder folder_;
  std::unique_ptr<SmbWorkstation> client_;
};

// Why this kind of workstation cannot run here (a skip's message); empty
// when it can.
inline std::string workstation_unavailable(WorkstationKind kind) {
  switch (kind) {
    case WorkstationKind::linux_program: return {};
    case WorkstationKind::windows_program: return WineRunner().unavailable(WindowsLockHolder::kProgram);
    case WorkstationKind::smb_client: return SambaServer().unavailable();
  }
  return {};
}

// A fault of the test run that keeps it from running (the wine session or
// the Samba server never started); empty when there is none.
inline std::string workstation_session_fault(WorkstationKind kind) {
  switch (kind) {
    case WorkstationKind::linux_program: return {};
    case WorkstationKind::windows_program: return WineRunner().session_fault();
    case WorkstationKind::smb_client: return SambaServer().session_fault();
  }
  return {};
}

inline std::unique_ptr<OtherWorkstation> make_workstation(WorkstationKind kind) {
  switch (kind) {
    case WorkstationKind::linux_program: return std::make_unique<LinuxProgram>();
    case WorkstationKind::windows_program: return std::make_unique<WindowsProgram>();
    case WorkstationKind::smb_client: return std::make_unique<SmbClient>();
  }
  return nullptr;
}

}  // namespace jq::test
