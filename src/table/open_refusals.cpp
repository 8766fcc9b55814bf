/*
 * Keeps one entry per file name in a process-wide list, in the order names were first noted. Each
 * entry records whether any open succeeded and the OS code of the last refusal.
 * tables_never_opened filters this list, and forget_open_refusals empties it.
 */
#include "table/open_refusals.hpp"

#include <algorithm>

namespace jq {

namespace {

struct TableRecord {
  RefusedTable refused;
  bool opened = false;
};

// A handful of names in a run at most: a list searched from the start.
std::vector<TableRecord>& records() {
  static std::vector<TableRecord> list;
  return list;
}

TableRecord& record_of(const std::string& file) {
  auto& list = records();
  auto it = std::find_if(list.begin(), list.end(), [&](const TableRecord& r) { return r.refused.file == file; });
  if (it != list.end()) return *it;
  list.push_back(TableRecord{RefusedTable{file, 0}, false});
  return list.back();
}

}  // namespace

void note_table_opened(const std::string& file) { record_of(file).opened = true; }

void note_table_refused(const std::string& file, int os_code) { record_of(file).refused.os_code = os_code; }

std::vector<RefusedTable> tables_never_opened() {
  std::vector<RefusedTable> out;
  for (const TableRecord& r : records()) {
    // An entry with os_code 0 was only ever opened, never refused.
    if (!r.opened && r.refused.os_code != 0) out.push_back(r.refused);
  }
  return out;
}

void forget_open_refusals() { records().clear(); }

}  // namespace jq
