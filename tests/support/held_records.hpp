// A job table in a folder of its own and another program sharing it that
// holds some of its records for as long as the object lives: the job's
// pass lingers about a second on each held record (its three tries with
// their pauses), which gives a test time to act during the pass however
// slowly a busy machine lets it see the pass begin. POSIX only,
// header-only.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "support/file_read.hpp"
#include "support/job_screens.hpp"
#include "support/job_tables.hpp"
#include "support/table_lock_holder.hpp"
#include "support/temp_dir.hpp"

namespace jq::test {

class HeldRecords {
 public:
  // `records` records r1, r2... of job_table(), KOPIE 0 in each; records
  // `first` to `last` held.
  HeldRecords(std::uint32_t records, std::uint32_t first, std::uint32_t last)
      : table_(numbered(records)), before_(table_.bytes()), other_(written(folder_, before_)) {
    held_ = other_.open_shared();
    for (std::uint32_t n = first; held_ && n <= last; ++n) held_ = other_.lock_record(n);
  }

  // Whether the other program opened the table and holds every one.
  bool held() const { return held_; }

  const TempDir& folder() const { return folder_; }
  const DbfBuilder& table() const { return table_; }
  // The table's bytes before the run.
  const std::string& before() const { return before_; }
  TableLockHolder& other() { return other_; }

  // The bytes before the run with KOPIE 2 in each of `records`.
  std::string with_two_in(std::initializer_list<std::uint32_t> records) const {
    std::string bytes = before_;
    for (std::uint32_t n : records) bytes = with_kopie(std::move(bytes), table_, n, "  2");
    return bytes;
  }

  // KOPIE of record n as the file holds it now: three bytes read, however
  // long the table.
  std::string kopie(std::uint32_t n) const {
    return file_bytes(folder_.path() / "jq.dbf", table_.record_offset(n) + table_.field_offset("KOPIE"), 3);
  }

 private:
  static DbfBuilder numbered(std::uint32_t records) {
    DbfBuilder table = job_table();
    for (std::uint32_t n = 1; n <= records; ++n) table.record(job_record(' ', "r" + std::to_string(n), "  0"));
    return table;
  }
  static std::string written(const TempDir& folder, const std::string& bytes) {
    folder.write("jq.dbf", bytes);
    return folder.file("jq.dbf");
  }

  TempDir folder_;
  DbfBuilder table_;
  std::string before_;
  TableLockHolder other_;
  bool held_ = false;
};

}  // namespace jq::test
