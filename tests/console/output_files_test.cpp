// Console output copied to the alternate file, the extra file and the
// printer, and DEVPOS/DEVOUT sent to the printer by the device setting.
#include <gtest/gtest.h>

#include "console/screen.hpp"
#include "console_fixture.hpp"
#include "support/temp_dir.hpp"

namespace jq {
namespace {

// Files named by the settings are read back through dir_.
class OutputFilesTest : public test::ConsoleFixture {
 protected:
  test::TempDir dir_{true};
};

TEST_F(OutputFilesTest, TheAlternateFileGetsConsoleOutputWhileOn) {
  SET(args(Set::alternate_file, "alt.txt"));
  QOUT(args("not copied"));
  SET(args(Set::alternate, true));
  // QOUT starts with CR LF and puts one blank between values: 7 fills ten columns, so ten blanks
  // follow "copied", and false shows as .F.; the QOUT before the switch and the QQOUT after it
  // leave no trace.
  QOUT(args("copied", 7, false));
  SET(args(Set::alternate, false));
  QQOUT(args("after"));
  EXPECT_EQ(dir_.read("alt.txt"), "\r\ncopied          7 .F.");
}

TEST_F(OutputFilesTest, TheExtraFileAndTheConsoleSettingAreIndependent) {
  SET(args(Set::extra_file, "extra.txt"));
  SET(args(Set::extra, true));
  SET(args(Set::console, false));
  SETPOS(Item(0), Item(0));
  QQOUT(args("only in the file"));
  EXPECT_EQ(dir_.read("extra.txt"), "only in the file");
  EXPECT_EQ(test::row_text(shown(), 0, 0, 3), "    ");
}

TEST_F(OutputFilesTest, DevPosAndDevOutGoToThePrinterWhenItIsTheDevice) {
  SET(args(Set::printer_file, "printer.txt"));
  SET(args(Set::device, "printer"));
  // From the top of the page, row 2 column 3 takes two CR LF pairs and three blanks; going back to
  // column 1 gives a CR and one blank; a row above the current one gives a form feed.
  DEVPOS(Item(2), Item(3));
  DEVOUT(Item("abc"));
  DEVPOS(Item(2), Item(1));
  DEVOUT(Item("x"));
  DEVPOS(Item(0), Item(0));
  DEVOUT(Item("new page"));
  EXPECT_EQ(dir_.read("printer.txt"), "\r\n\r\n   abc\r x\fnew page");
  EXPECT_EQ(test::row_text(shown(), 2, 0, 5), "      ");  // nothing on the screen
  SET(args(Set::device, "SCREEN"));
  DEVPOS(Item(2), Item(3));
  DEVOUT(Item("abc"));
  EXPECT_EQ(test::row_text(shown(), 2, 3, 5), "abc");
}

TEST_F(OutputFilesTest, ThePrinterSwitchCopiesConsoleOutput) {
  SET(args(Set::printer_file, "lpt.txt"));
  SET(args(Set::printer, true));
  QQOUT(args("to paper"));
  EXPECT_EQ(dir_.read("lpt.txt"), "to paper");
}

// No printer file is open here, so DEVPOS and DEVOUT stay on the screen despite the setting.
TEST_F(OutputFilesTest, WithoutAnOpenPrinterTheDeviceSettingShowsOnTheScreen) {
  SET(args(Set::device, "PRINTER"));
  DEVPOS(Item(1), Item(1));
  DEVOUT(Item("screen"));
  EXPECT_EQ(test::row_text(shown(), 1, 1, 6), "screen");
}

}  // namespace
}  // namespace jq
