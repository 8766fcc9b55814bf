// On POSIX there are no drive letters: a path naming one is reported as a
// drive that is not ready, with the alarm window, and nothing is created.
#include <gtest/gtest.h>

#include <filesystem>

#include "job/folder.hpp"
#include "job_fixture.hpp"
#include "runtime/disk.hpp"

namespace jq {
namespace {

using FolderPosixTest = test::JobTest;

TEST_F(FolderPosixTest, ADriveLetterIsNotReady) {
  EXPECT_FALSE(DISKREADY(Item("C")).as_logical());
  EXPECT_FALSE(DISKREADY(Item("c:\\")).as_logical());
  device_->play_when_waiting('k');  // ends the two-second window early
  EXPECT_FALSE(FUN_FOLDER(Item("C:\\DANE\\ROK 2024\\")).as_logical());
  const ScreenBuffer& shown = record_->shown_at_key.at(0);
  EXPECT_EQ(test::row_text(shown, 17, 43, 59), "Dysk C nie gotowy");
  EXPECT_EQ(test::attribute_at(shown, 15, 30), 0x4F);  // the alarm colours of a two-second window
  EXPECT_EQ(test::attribute_at(shown, 17, 43), 0x0C);
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

}  // namespace
}  // namespace jq
