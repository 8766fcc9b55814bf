// The job under a file-size limit: `ulimit -f 1` in sh (512 bytes, the
// unit being 512-byte blocks) and a job table long enough to reach past it,
// its header padded so that the limit falls where a case wants it. What
// the job must leave behind when the limit stops a write: every record
// before the stopped one done as usual, the stopped one whole as it was
// (the limit must not tear it), the ones after it untouched.
#pragma once

#include <cstdint>
#include <string>

#include "support/job_screens.hpp"
#include "support/job_tables.hpp"
#include "support/tmux_session.hpp"

namespace jq::test {

inline constexpr std::uint64_t kFileSizeLimit = 512;

// `command` (a shell command line) run under the limit. The job ignores
// SIGXFSZ itself; a Windows program under wine cannot, so for one the shell
// ignores it first, and the ignored disposition passes to wine across exec:
// the write then fails with an error, as a full disk fails it on Windows.
inline std::string under_file_size_limit(const std::string& command, bool shell_ignores_the_signal = false) {
  const std::string ignore = shell_ignores_the_signal ? "trap '' XFSZ; " : "";
  return "sh -c " + shell_quote(ignore + "ulimit -f 1 && exec " + command);
}

class LimitedTable {
 public:
  static constexpr std::uint32_t kRecords = 20;

  // `extra_header_bytes` after the end-of-fields byte move every record.
  explicit LimitedTable(std::size_t extra_header_bytes) : table_(job_table()) {
    table_.extra_header_bytes(extra_header_bytes);
    const std::uint64_t start = table_.record_offset(1);
    stopped_ = static_cast<std::uint32_t>((kFileSizeLimit - start) / table_.record_length()) + 1;
    for (std::uint32_t n = 1; n <= kRecords; ++n) table_.record(job_record(' ', "r" + std::to_string(n), kopie(n)));
  }

  const DbfBuilder& table() const { return table_; }
  std::string bytes() const { return table_.bytes(); }
  // The record the limit falls in, and how many of its bytes lie before it.
  std::uint32_t stopped() const { return stopped_; }
  std::uint64_t bytes_before_limit() const { return kFileSizeLimit - table_.record_offset(stopped_); }

  // The records before the stopped one with KOPIE 0 changed to 2.
  std::string after_the_run() const {
    std::string expected = bytes();
    for (std::uint32_t n = 1; n < stopped_; ++n) {
      if (kopie(n) == "  0") expected = with_kopie(expected, table_, n, "  2");
    }
    return expected;
  }

 private:
  // Before the limit 0 and 7 in turn; the stopped record -5, which a torn
  // write of 2 over it would turn into 5; 0 after it.
  std::string kopie(std::uint32_t n) const {
    if (n < stopped_) return n % 2 == 1 ? "  0" : "  7";
    return n == stopped_ ? " -5" : "  0";
  }

  DbfBuilder table_;
  std::uint32_t stopped_ = 0;
};

}  // namespace jq::test
