// Another workstation on the shared table, over SMB: the client of
// tests/support/smb_client.py (its opening comment has the line protocol)
// run by /usr/bin/python3 against the test run's Samba server
// (support/samba_server.hpp), spoken to line by line. Answers are the
// client's own lines: "ok" (with values), "refused STATUS" with the
// server's NT status name, "error TEXT". POSIX only, header-only.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/line_dialogue.hpp"
#include "support/samba_server.hpp"
#include "table/lock_layout.hpp"

namespace jq::test {

// The client program: JQ_SMB_CLIENT, else the one in the source tree.
inline std::string smb_client_program() {
  if (const char* path = std::getenv("JQ_SMB_CLIENT"); path != nullptr && *path != '\0') return path;
  return std::string(JQ_SOURCE_DIR) + "/tests/support/smb_client.py";
}

class SmbWorkstation {
 public:
  static constexpr const char* kPython = "/usr/bin/python3";
  // The status of a byte-range lock refused because another open holds
  // the bytes (a lock that does not wait).
  static constexpr const char* kLockConflict = "refused STATUS_LOCK_NOT_GRANTED";
  static constexpr const char* kSharingViolation = "refused STATUS_SHARING_VIOLATION";
  // Share access of an open: what others may do with the file meanwhile.
  static constexpr int kShareReadWrite = 3;
  static constexpr int kShareNone = 0;
  // The byte whose lock stands for the share mode of every jqjob open, on
  // both systems: read lock shared, write lock exclusive.
  static constexpr std::uint64_t kShareByte = 0x7FFFFFFFFFFFFFFEull;

  // Connects to the server's share; ready() tells whether it came up
  // (start_answer() holds its first line otherwise).
  explicit SmbWorkstation(const SambaServer& server)
      : dialogue_({kPython, smb_client_program(), std::to_string(server.port())}, server.folder()) {
    // A loaded machine starts Python and its SMB library slowly.
    start_answer_ = dialogue_.read_line(kPatienceMs).value_or("");
  }

  bool ready() const { return start_answer_ == "ready"; }
  const std::string& start_answer() const { return start_answer_; }

  std::string open(const std::string& share_path, int share_access) {
    return ask("open " + share_path + " " + std::to_string(share_access));
  }
  // Came up and opened the file; else what went wrong.
  ::testing::AssertionResult opened(const std::string& share_path, int share_access = kShareReadWrite) {
    if (!ready()) return ::testing::AssertionFailure() << start_answer_ << dialogue_.error_output();
    const std::string answer = open(share_path, share_access);
    if (answer != "ok") return ::testing::AssertionFailure() << "open " << share_path << ": " << answer;
    return ::testing::AssertionSuccess();
  }
  std::string close() { return ask("close"); }

  // wait: "now" or "wait" (see wait_lock for a lock that must wait);
  // mode: "exclusive" or "shared".
  std::string lock(std::uint64_t offset, std::uint64_t length, const std::string& wait = "now",
                   const std::string& mode = "exclusive") {
    return ask("lock " + std::to_string(offset) + " " + std::to_string(length) + " " + wait + " " + mode);
  }
  std::string unlock(std::uint64_t offset, std::uint64_t length) {
    return ask("unlock " + std::to_string(offset) + " " + std::to_string(length));
  }

  // The record lock and the header/append byte of the default scheme, as
  // every program sharing the table takes them: exclusive.
  static std::uint64_t record_offset(std::uint32_t record) {
    return record_lock_range(lock_schemes::kScheme1, record, 0, 0).offset;
  }
  static std::uint64_t header_offset() { return header_lock_range(lock_schemes::kScheme1).offset; }
  std::string lock_record(std::uint32_t record) { return lock(record_offset(record), 1); }
  std::string unlock_record(std::uint32_t record) { return unlock(record_offset(record), 1); }

  // The bytes read; nothing when the client refused.
  std::optional<std::string> read(std::uint64_t offset, std::uint64_t length) {
    const std::string answer = ask("read " + std::to_string(offset) + " " + std::to_string(length));
    if (answer.rfind("ok", 0) != 0) return std::nullopt;
    return from_hex(answer.size() > 3 ? answer.substr(3) : "");
  }
  // The whole file as the client sees it.
  std::optional<std::string> read_all() {
    const std::optional<std::uint64_t> bytes = size();
    if (!bytes) return std::nullopt;
    return read(0, *bytes);
  }
  std::string write(std::uint64_t offset, const std::string& bytes) {
    return ask("write " + std::to_string(offset) + " " + to_hex(bytes));
  }
  std::optional<std::uint64_t> size() {
    const std::string answer = ask("size");
    if (answer.rfind("ok ", 0) != 0) return std::nullopt;
    return std::stoull(answer.substr(3));
  }
  // Appends a record under the table's append protocol; "ok N" with the
  // new record's number.
  std::string append(const std::string& record) { return ask("append " + to_hex(record)); }

  // For a command whose answer comes later (a lock that waits: "pending"
  // first once the server has queued it, then its answer).
  LineDialogue& dialogue() { return dialogue_; }

  static std::string to_hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
      out += digits[c >> 4];
      out += digits[c & 0xF];
    }
    return out;
  }
  static std::string from_hex(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
      out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    }
    return out;
  }

 private:
  // The server may take its time on a loaded machine; a minute before a
  // missing answer counts as none.
  std::string ask(const std::string& line) { return dialogue_.ask(line, 60000); }

  LineDialogue dialogue_;
  std::string start_answer_;
};

}  // namespace jq::test
