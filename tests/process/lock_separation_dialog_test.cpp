// The job on a table whose file system does not keep locks apart, on a
// screen: the open's lock failure is shown with Quit its only choice (no
// Default that would let the run end with a count, as if the records had
// been protected), and Quit ends the run with level 1 and the error log.
#include <gtest/gtest.h>

#include "../job/job_fixture.hpp"
#include "job/jq.hpp"
#include "support/file_calls.hpp"
#include "support/job_tables.hpp"

namespace jq {
namespace {

class LockSeparationDialogTest : public test::JobTest {};

TEST_F(LockSeparationDialogTest, QuitIsTheOnlyWayOut) {
  test::DbfBuilder table = test::job_table();
  table.record(test::job_record(' ', "a", "  0"));
  write_table("jq.dbf", table);
  device_->play_when_shown(" Quit ", 27);  // Escape asks again
  device_->play_when_shown(" Quit ", 'q');
  {
    test::FileCalls forwarding;
    forwarding.grant_every_lock();
    EXPECT_THROW(MAIN(), test::HandlerQuit);
  }
  ASSERT_EQ(record_->shown_at_key.size(), 2u);
  const ScreenBuffer& shown = record_->shown_at_key[0];
  std::string text;
  for (int row = 0; row < 25; ++row) text += test::row_text(shown, row) + "\n";
  EXPECT_NE(text.find("Error DBFNTX/1023  Locks not kept apart: jq.dbf"), std::string::npos) << text;
  EXPECT_NE(text.find(" Quit "), std::string::npos);
  EXPECT_EQ(text.find("Retry"), std::string::npos);
  EXPECT_EQ(text.find("Default"), std::string::npos);
  EXPECT_EQ(error_level(), 1);
  EXPECT_EQ(read_file("jq.dbf"), table.bytes());
  const std::string log = read_file("error.log");
  EXPECT_NE(log.find("\r\nSystem Code .....: 1023\r\n"), std::string::npos);
  EXPECT_NE(log.find("\r\nDescription .....: Locks not kept apart\r\n"), std::string::npos);
}

}  // namespace
}  // namespace jq
