// The job's table built from bytes, in the layouts the tests use: the one
// the job's users have (NAZWA C(10), KOPIE N(3,0), DATA D(8)) with records
// written out field by field; the engine tests' NAZWA C(10), KOPIE N(3,0);
// the pass tests' NAZWA C(6), KOPIE N(3,0) made from a list of KOPIE
// values. And what is in a folder after a run.
#pragma once

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/dbf_builder.hpp"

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

// The engine tests' table: NAZWA C(10), KOPIE N(3,0); a record from its values.
inline DbfBuilder jq_table() { return DbfBuilder({{"NAZWA", 'C', 10, 0}, {"KOPIE", 'N', 3, 0}}); }
inline std::string jq_record(const std::string& name, const std::string& kopie, char flag = ' ') {
  std::string n = name;
  n.resize(10, ' ');
  std::string k = kopie;
  if (k.size() < 3) k = std::string(3 - k.size(), ' ') + k;
  return std::string(1, flag) + n + k;
}

// The pass tests' table: a name rec1, rec2... and the given KOPIE values (3
// bytes each); a '*' in `deleted` marks the record at its place deleted.
inline DbfBuilder kopie_table(const std::vector<std::string>& kopie_values, const std::string& deleted = "") {
  DbfBuilder table({{"NAZWA", 'C', 6, 0}, {"KOPIE", 'N', 3, 0}});
  for (std::size_t i = 0; i < kopie_values.size(); ++i) {
    const char flag = i < deleted.size() && deleted[i] == '*' ? '*' : ' ';
    std::string name = "rec" + std::to_string(i + 1);
    name.resize(6, ' ');
    table.record(std::string(1, flag) + name + kopie_values[i]);
  }
  return table;
}

// The names in a folder, sorted.
inline std::set<std::string> folder_names(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

}  // namespace jq::test
