// The console's start and stop: line breaks, the error stream by the
// STDERR switch, the INFO line, NOMOUSE, the setting hooks, and a stop
// that can be called twice.
#include <gtest/gtest.h>

#include "console/colour.hpp"
#include "console/console.hpp"
#include "console/console_state.hpp"
#include "console/screen.hpp"
#include "runtime/error_stream.hpp"
#include "runtime/run_state.hpp"
#include "runtime/settings.hpp"
#include "runtime/switches.hpp"
#include "support/memory_console.hpp"

namespace jq {
namespace {

class ConsoleStartTest : public ::testing::Test {
 protected:
  void start(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "prog");
    set_argument_vector(arguments);
    create_settings();
    auto device = std::make_unique<test::MemoryConsole>(30, 100, CursorPosition{4, 9});
    record_ = device->record();
    start_console(std::move(device));
  }
  void TearDown() override {
    stop_console();
    set_argument_vector({"prog"});
    set_error_stream(nullptr);
  }
  std::shared_ptr<test::MemoryConsole::Record> record_;
};

TEST_F(ConsoleStartTest, StartsTheDeviceAndTakesItsSizeAndCursor) {
  start({});
  EXPECT_TRUE(record_->started);
  EXPECT_TRUE(record_->options.mouse);
  EXPECT_EQ(record_->options.error_handle, 2);
  EXPECT_STREQ(console_line_break(), "\r\n");
  EXPECT_EQ(SET(args(118)).as_string(), "\r\n");  // the line-break setting reads it back
  EXPECT_EQ(MAXROW().as_int64(), 29);
  EXPECT_EQ(MAXCOL().as_int64(), 99);
  EXPECT_EQ(ROW().as_int64(), 4);
  EXPECT_EQ(COL().as_int64(), 9);
  EXPECT_EQ(SETCURSOR().as_int64(), 1);
  write_error_stream("through the device");
  EXPECT_EQ(record_->standard_error, "through the device");
  EXPECT_EQ(record_->standard_output, "");  // nothing written at start without INFO
}

TEST_F(ConsoleStartTest, SwitchesChooseTheErrorHandleMouseAndInfoLine) {
  start({"//STDERR:0", "//NOMOUSE", "//INFO"});
  EXPECT_EQ(record_->options.error_handle, 1);
  EXPECT_FALSE(record_->options.mouse);
  EXPECT_EQ(record_->standard_error, "Memory console\r\n");
  stop_console();
  start({"//STDERR:1"});
  EXPECT_EQ(record_->options.error_handle, 1);
  stop_console();
  // A number the process does not have open would be given to the next
  // file it opens: the stream stays on standard error.
  start({"//STDERR:1000001"});
  EXPECT_EQ(record_->options.error_handle, 2);
}

TEST_F(ConsoleStartTest, StopGivesTheConsoleBackOnce) {
  start({});
  DISPBEGIN();
  DISPOUTAT(Item(0), Item(0), Item("held back"));
  EXPECT_EQ(test::row_text(record_->shown, 0, 0, 8), "         ");
  stop_console();
  EXPECT_TRUE(record_->stopped);
  EXPECT_EQ(test::row_text(record_->shown, 0, 0, 8), "held back");  // the batch was shown
  EXPECT_STREQ(console_line_break(), "\n");
  EXPECT_EQ(SET(args(118)).as_string(), "\n");
  stop_console();                      // a second stop does nothing
  EXPECT_EQ(MAXROW().as_int64(), -1);  // no screen after stop
}

TEST_F(ConsoleStartTest, SettingHooksReadAndChangeTheConsole) {
  start({});
  SETCURSOR(Item(3));
  EXPECT_EQ(SET(args(Set::cursor)).as_int64(), 3);
  SET(args(Set::cursor, 0));
  EXPECT_EQ(SETCURSOR().as_int64(), 0);
  SETCOLOR(Item("R/G"));
  EXPECT_EQ(SET(args(Set::color)).as_string(), "R/G,N/W,N/N,N/N,N/W");
}

}  // namespace
}  // namespace jq
