// Every table test starts with fresh settings, an empty table layer with
// its drivers registered, its own temporary folder as the current folder,
// and a recording error handler.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "runtime/settings.hpp"
#include "support/error_recorder.hpp"
#include "support/job_tables.hpp"
#include "support/temp_dir.hpp"
#include "table/dbcmd.hpp"
#include "table/work_areas.hpp"

namespace jq::test {

class TableTest : public ::testing::Test {
 protected:
  TableTest() : dir_(true) {
    create_settings();
    reset_table_state();
    start_table_drivers();
  }
  ~TableTest() override { reset_table_state(); }

  void write(const std::string& name, const DbfBuilder& table) { dir_.write(name, table.bytes()); }
  std::string read(const std::string& name) const { return dir_.read(name); }
  // Whether the test can look at a file that the table holds exclusively:
  // POSIX lets another open read it; Windows refuses every other open of a
  // file opened with share mode 0, so there such a look cannot be made.
  bool can_look_at_held(const std::string& name) const {
    return std::ifstream(dir_.path() / name, std::ios::binary).is_open();
  }

  // DBUSEAREA as the open helper calls it, in the current area.
  void use(const std::string& name, const std::string& alias, bool shared, bool read_only = false) {
    DBUSEAREA(Item(false), Item(), Item(name), Item(alias), Item(shared), Item(read_only));
  }
  // The same file again in a new area: another program.
  void use_new(const std::string& name, const std::string& alias, bool shared) {
    DBUSEAREA(Item(true), Item(), Item(name), Item(alias), Item(shared), Item(false));
  }

  WorkArea& area() { return *current_area(); }

  TempDir dir_;
  ErrorRecorder errors_;
};

}  // namespace jq::test
