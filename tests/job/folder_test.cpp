// FUN_FOLDER and DIRMAKE on the current folder: level by level, blanks left
// out, existing folders left alone.
#include "job/folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "job_fixture.hpp"
#include "runtime/disk.hpp"

namespace jq {
namespace {

namespace fs = std::filesystem;

class FolderTest : public test::JobTest {
 protected:
  // Paths in this helper are written with "\"; the separator setting makes
  // them folders on any system.
  FolderTest() { SET(args(107, std::string(1, static_cast<char>(fs::path::preferred_separator)))); }
  bool folder(const std::string& relative) const { return fs::is_directory(dir_.path() / relative); }
};

TEST_F(FolderTest, EmptyPathsCreateNothing) {
  for (const char* path : {"", "   ", "\t\r\n"}) {
    EXPECT_TRUE(FUN_FOLDER(Item(path)).as_logical());
    EXPECT_TRUE(fs::is_empty(dir_.path())) << '"' << path << '"';
  }
}

TEST_F(FolderTest, CreatesEachLevelWithoutBlanks) {
  EXPECT_TRUE(FUN_FOLDER(Item("\\DANE\\ROK 2024\\")).as_logical());
  EXPECT_TRUE(folder("DANE"));
  EXPECT_TRUE(folder("DANE/ROK2024"));
  EXPECT_FALSE(folder("DANE/ROK 2024"));
  // Existing levels are left alone, new ones added.
  EXPECT_TRUE(FUN_FOLDER(Item("DANE\\ROK 2024\\ARCHIWUM")).as_logical());
  EXPECT_TRUE(folder("DANE/ROK2024/ARCHIWUM"));
}

TEST_F(FolderTest, DirmakeReportsTheNegatedOsCode) {
  EXPECT_EQ(DIRMAKE(Item("one")).as_int64(), 0);
  EXPECT_EQ(DIRMAKE(Item("one")).as_int64(), -183);      // exists already
  EXPECT_EQ(DIRMAKE(Item("none\\two")).as_int64(), -3);  // parent missing
  SET(args(106, "LOWER"));
  SET(args(105, "LOWER"));
  EXPECT_EQ(DIRMAKE(Item("ONE\\SUB")).as_int64(), 0);  // the name conversion applies
  EXPECT_TRUE(folder("one/sub"));
}

TEST_F(FolderTest, DiskreadyOfTheCurrentDrive) {
  EXPECT_TRUE(DISKREADY(Item("")).as_logical());
  EXPECT_TRUE(DISKREADY(Item("1")).as_logical());  // not a letter: the current drive
}

}  // namespace
}  // namespace jq
