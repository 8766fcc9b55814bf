// Tables for the job's end-to-end tests, built from bytes: the layout the
// job's users have (NAZWA C(10), KOPIE N(3,0), DATA D(8)) with records
// written out field by field, and what is in a folder after a run.
#pragma once

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "table/dbf_builder.hpp"

namespace jq::test {

inline DbfBuilder job_table() { return DbfBuilder({{"NAZWA", 'C', 10, 0}, {"KOPIE", 'N', 3, 0}, {"DATA", 'D', 8, 0}}); }

// One record of job_table(): the deletion flag (' ' or '*') and the
// fields' bytes; the name is padded to its 10 bytes, KOPIE must be exactly
// its 3 bytes.
inline std::string job_record(char flag, std::string name, const std::string& kopie,
                              const std::string& date = "20260105") {
  name.resize(10, ' ');
  return std::string(1, flag) + name + kopie + date;
}

// Three records, the first and last with KOPIE 0, the middle one 1: the
// table of the sharing tests, where another program holds record 2.
inline DbfBuilder three_record_table() {
  DbfBuilder table = job_table();
  table.record(job_record(' ', "pierwszy", "  0"));
  table.record(job_record(' ', "drugi", "  1"));
  table.record(job_record(' ', "trzeci", "  0"));
  return table;
}

// The names in a folder, sorted.
inline std::set<std::string> folder_names(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

}  // namespace jq::test
