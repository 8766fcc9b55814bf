// The shared device half: cells written past a row's end, rectangles
// limited to the screen, the changed rectangle a flush sends, and the
// cursor rules of a flush.
#include <gtest/gtest.h>

#include "support/memory_console.hpp"

namespace jq {
namespace {

using test::MemoryConsole;
using test::row_text;

class BufferedDeviceTest : public ::testing::Test {
 protected:
  BufferedDeviceTest() : device_(5, 10) { device_.start(DeviceOptions{}); }
  MemoryConsole device_;
  std::shared_ptr<MemoryConsole::Record> record_ = device_.record();
};

TEST_F(BufferedDeviceTest, TextContinuesOnTheNextRowAndStopsAtTheEnd) {
  device_.put_text(0, 8, 0x1E, "abcd");
  EXPECT_EQ(row_text(device_.screen(), 0, 8, 9), "ab");
  EXPECT_EQ(row_text(device_.screen(), 1, 0, 1), "cd");
  // Two rows touched: the flush sent both rows whole.
  EXPECT_EQ(record_->cells_sent, 20);
  device_.put_text(4, 8, 0x07, "xyz");
  EXPECT_EQ(row_text(device_.screen(), 4, 8, 9), "xy");
  device_.put_repeated(2, 3, 0x70, '*', 3);
  EXPECT_EQ(row_text(record_->shown, 2), "   ***    ");
  EXPECT_EQ(record_->shown.at(2, 4).attribute, 0x70);
  device_.put_text(5, 0, 0x07, "off");  // outside: nothing
  device_.put_text(-1, 0, 0x07, "off");
}

TEST_F(BufferedDeviceTest, OneRowSendsOnlyTheCellsWritten) {
  int before = record_->cells_sent;
  device_.put_text(3, 2, 0x07, "abc");
  EXPECT_EQ(record_->cells_sent - before, 3);
}

TEST_F(BufferedDeviceTest, RectanglesAreLimitedToTheScreen) {
  device_.put_text(0, 0, 0x07, "0123456789ABCDEFGHIJ");
  EXPECT_EQ(device_.read_rectangle(0, 8, 1, 12), std::string("8\x07"
                                                             "9\x07"
                                                             "I\x07"
                                                             "J\x07"));
  EXPECT_EQ(device_.read_rectangle(3, 2, 2, 4), "");
  // Written with the width given: cells beyond the right edge are skipped.
  device_.write_rectangle(3, 8, 4, 11,
                          "a\x01"
                          "b\x01"
                          "c\x01"
                          "d\x01"
                          "e\x01"
                          "f\x01"
                          "g\x01"
                          "h\x01");
  EXPECT_EQ(row_text(record_->shown, 3, 8, 9), "ab");
  EXPECT_EQ(row_text(record_->shown, 4, 8, 9), "ef");
}

TEST_F(BufferedDeviceTest, TheCursorIsSentOnlyWhileShownAndOutsideBatches) {
  device_.set_cursor_position({2, 3});
  EXPECT_EQ(record_->position_sent, (CursorPosition{2, 3}));
  device_.batch_begin();
  device_.set_cursor_position({4, 4});
  EXPECT_EQ(record_->position_sent, (CursorPosition{2, 3}));
  device_.batch_end();
  EXPECT_EQ(record_->position_sent, (CursorPosition{4, 4}));
  device_.set_cursor_shape(0);
  device_.set_cursor_position({1, 1});
  EXPECT_EQ(record_->position_sent, (CursorPosition{4, 4}));  // hidden: not sent
  device_.set_cursor_shape(2);
  EXPECT_EQ(record_->position_sent, (CursorPosition{1, 1}));
  EXPECT_EQ(record_->shape_sent, 2);
  int presents = record_->presents;
  device_.set_cursor_position({1, 1});
  device_.flush();
  EXPECT_EQ(record_->presents, presents);  // nothing new: nothing sent
}

}  // namespace
}  // namespace jq
