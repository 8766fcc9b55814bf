// Taking back a side file that a write did not get through to: only an
// empty plain file that no other program has open is removed; anything
// else under that name stays as it was. And which names are taken by
// something other than a folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/file.hpp"
#include "platform/fs.hpp"
#include "support/temp_dir.hpp"

namespace jq::platform {
namespace {

TEST(SideFileRemovalTest, OnlyAnEmptyPlainFileNobodyHasOpenGoes) {
  struct Case {
    const char* what;
    std::function<void(const test::TempDir&)> make;  // makes "error.log"
    bool removed;
  };
  const Case cases[] = {
      {"an empty file", [](const test::TempDir& f) { f.write("error.log", ""); }, true},
      {"a file with bytes in it", [](const test::TempDir& f) { f.write("error.log", "a report\r\n"); }, false},
      {"a folder", [](const test::TempDir& f) { std::filesystem::create_directory(f.path() / "error.log"); }, false},
      {"nothing", [](const test::TempDir&) {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir folder;
    c.make(folder);
    const bool was_there = std::filesystem::exists(folder.path() / "error.log");
    EXPECT_EQ(remove_empty_side_file(folder.file("error.log")), c.removed);
    EXPECT_EQ(std::filesystem::exists(folder.path() / "error.log"), was_there && !c.removed);
  }
}

TEST(SideFileRemovalTest, AnEmptyFileAnotherProgramHasOpenStays) {
  for (Share share : {Share::shared, Share::exclusive}) {
    test::TempDir folder;
    folder.write("error.log", "");
    File other;
    ASSERT_TRUE(other.open(folder.file("error.log"), Access::read_write, share).ok());
    EXPECT_FALSE(remove_empty_side_file(folder.file("error.log")));
    EXPECT_TRUE(folder.exists("error.log"));
    other.close();
    EXPECT_TRUE(remove_empty_side_file(folder.file("error.log")));
    EXPECT_FALSE(folder.exists("error.log"));
  }
}

TEST(SideFileRemovalTest, NamesTakenByAnythingButAFolder) {
  test::TempDir folder;
  folder.write("file", "x");
  std::filesystem::create_directory(folder.path() / "folder");
  EXPECT_TRUE(names_non_folder(folder.file("file")));
  EXPECT_FALSE(names_non_folder(folder.file("folder")));
  EXPECT_FALSE(names_non_folder(folder.file("nothing")));
}

}  // namespace
}  // namespace jq::platform
