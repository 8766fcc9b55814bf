// The fault tests' table (faults_test.cpp on both systems,
// faults_posix_test.cpp for what only POSIX can do): three records, KOPIE
// 0, 5 and 1, in the engine tests' layout.
#pragma once

#include <string>
#include <vector>

#include "support/error_recorder.hpp"
#include "support/file_calls.hpp"
#include "table/dbcmd.hpp"
#include "table_fixture.hpp"

namespace jq::test {

class FaultsTest : public TableTest {
 protected:
  void SetUp() override {
    write("jq.dbf", jq_table().record(jq_record("A", "0")).record(jq_record("B", "5")).record(jq_record("C", "1")));
  }
  std::size_t header_length() const { return jq_table().header_length(); }

  // Record 1 locked and changed, and its write-back at DBUNLOCK failed as on
  // a full disk: the error raised (the test handler escapes, as a Quit
  // would end the run), the record still changed and locked.
  void fail_the_write_back_at_the_unlock(FileCalls& calls) {
    ASSERT_TRUE(RLOCK().as_logical());
    field_put("KOPIE", Item(2));
    calls.fail(FileCall::write, FileFault::disk_full);
    EXPECT_THROW(DBUNLOCK(), EscapedError);
  }

  // What closing a file's handle costs after the engine's last call on it:
  // the Windows binding gives back the byte that stands for its share mode
  // itself before it closes.
  static std::vector<std::string> handle_release() {
#ifdef _WIN32
    return {"unlock", "close"};
#else
    return {"close"};
#endif
  }
  static std::vector<std::string> then_released(std::vector<std::string> calls) {
    for (const std::string& c : handle_release()) calls.push_back(c);
    return calls;
  }
};

}  // namespace jq::test
