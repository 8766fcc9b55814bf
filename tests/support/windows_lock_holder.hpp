// Another workstation's program on a shared table, this time a Windows one:
// build-win/e2e/e2e_lock_holder.exe (tests/e2e/programs_win32/lock_holder.cpp)
// running under wine, opening and locking through the Windows build's file
// services while the Linux test speaks to it. Answers are the program's
// own lines: "ok", or "refused CODE" with the OS code of the refusal.
// POSIX only (the test side).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/wine_runner.hpp"
#include "table/lock_layout.hpp"

namespace jq::test {

class WindowsLockHolder {
 public:
  static constexpr const char* kProgram = "e2e/e2e_lock_holder.exe";

  // Starts the program in `folder`; ready() tells whether it came up.
  WindowsLockHolder(const WineRunner& wine, const std::filesystem::path& folder)
      : dialogue_(wine.command({kProgram}), folder) {
    // A cold wine loads for a few seconds; a loaded machine needs more.
    ready_ = dialogue_.read_line(2 * kPatienceMs) == "ready";
  }

  bool ready() const { return ready_; }

  std::string open_shared(const std::string& name) { return dialogue_.ask("open " + name + " shared"); }
  std::string open_exclusive(const std::string& name) { return dialogue_.ask("open " + name + " exclusive"); }
  std::string close() { return dialogue_.ask("close"); }

  // The record lock of the default scheme, as every program sharing the
  // table takes it: exclusive, never waiting.
  std::string lock_record(std::uint32_t record) { return lock(record_offset(record), 1, "now", "exclusive"); }
  std::string unlock_record(std::uint32_t record) { return unlock(record_offset(record), 1); }

  // wait: "now" or "wait"; mode: "exclusive" or "shared".
  std::string lock(std::uint64_t offset, std::uint64_t length, const std::string& wait, const std::string& mode) {
    return dialogue_.ask("lock " + std::to_string(offset) + " " + std::to_string(length) + " " + wait + " " + mode);
  }
  std::string unlock(std::uint64_t offset, std::uint64_t length) {
    return dialogue_.ask("unlock " + std::to_string(offset) + " " + std::to_string(length));
  }

  // For a command whose answer comes later (a lock that waits).
  LineDialogue& dialogue() { return dialogue_; }

  static std::uint64_t record_offset(std::uint32_t record) {
    return record_lock_range(lock_schemes::kScheme1, record, 0, 0).offset;
  }

 private:
  LineDialogue dialogue_;
  bool ready_ = false;
};

}  // namespace jq::test
