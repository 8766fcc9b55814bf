// Whole-file services: existence, emptying, small writes, folders, and the
// OS codes of their failures in the Windows numbering on every target.
#include "platform/fs.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/os_code.hpp"
#include "support/temp_dir.hpp"

namespace jq::platform {
namespace {

// Each test gets a fresh temporary folder, and at() turns a bare name into a full path inside it,
// so every name handed to the fs services lies under that folder.
class FsTest : public ::testing::Test {
 protected:
  test::TempDir dir_;
  std::string at(const std::string& name) const { return dir_.file(name); }
};

// file_exists and is_directory split names three ways: a plain file answers only file_exists, a
// folder only is_directory, and a missing name answers neither.
TEST_F(FsTest, ExistenceTellsFilesFromFolders) {
  dir_.write("table.dbf", "x");
  std::filesystem::create_directory(dir_.path() / "sub");
  EXPECT_TRUE(file_exists(at("table.dbf")));
  EXPECT_FALSE(is_directory(at("table.dbf")));
  EXPECT_TRUE(is_directory(at("sub")));
  EXPECT_FALSE(file_exists(at("sub")));
  EXPECT_FALSE(file_exists(at("missing.dbf")));
  EXPECT_FALSE(is_directory(at("missing")));
}

// truncate_if_exists returns true only when the name was already there; on a missing name it
// returns false and leaves no file behind.
TEST_F(FsTest, TruncateIfExistsEmptiesButNeverCreates) {
  dir_.write("trace.log", "old trace lines\r\n");
  EXPECT_TRUE(truncate_if_exists(at("trace.log")));
  EXPECT_TRUE(dir_.exists("trace.log"));
  EXPECT_EQ(dir_.read("trace.log"), "");

  EXPECT_FALSE(truncate_if_exists(at("absent.log")));
  EXPECT_FALSE(dir_.exists("absent.log"));
}

// The last argument chooses append (true) or replace (false), and 0 means success: "first\r\n"
// with "second\r\n" appended reads back as both lines, then replacing with "third" drops both.
TEST_F(FsTest, WriteFileReplacesOrAppends) {
  EXPECT_EQ(write_file(at("error.log"), "first\r\n", false), 0);
  EXPECT_EQ(dir_.read("error.log"), "first\r\n");
  EXPECT_EQ(write_file(at("error.log"), "second\r\n", true), 0);
  EXPECT_EQ(dir_.read("error.log"), "first\r\nsecond\r\n");
  EXPECT_EQ(write_file(at("error.log"), "third", false), 0);
  EXPECT_EQ(dir_.read("error.log"), "third");
  // Appending creates a missing file; bytes go through unchanged.
  std::string bytes("a\0b\n\x1a\xff", 6);
  EXPECT_EQ(write_file(at("new.log"), bytes, true), 0);
  EXPECT_EQ(dir_.read("new.log"), bytes);
}

// A shorter replacement leaves no tail: "second" written over the 19 bytes before it reads back as
// exactly its 6 bytes.
TEST_F(FsTest, ReplacePlainFileCreatesOrReplacesButNeverAFolder) {
  EXPECT_EQ(replace_plain_file(at("error.log"), "first, and longer\r\n"), 0);
  EXPECT_EQ(dir_.read("error.log"), "first, and longer\r\n");
  EXPECT_EQ(replace_plain_file(at("error.log"), "second"), 0);
  EXPECT_EQ(dir_.read("error.log"), "second");
  std::filesystem::create_directory(dir_.path() / "folder");
  EXPECT_EQ(replace_plain_file(at("folder"), "x"), kOsAccessDenied);
  EXPECT_TRUE(is_directory(at("folder")));
}

// Append and replace must give the same code for each failure, in the Windows numbering that
// os_code.hpp names.
TEST_F(FsTest, WriteFileFailuresGiveTheirCodes) {
  std::filesystem::create_directory(dir_.path() / "folder");
  struct Case {
    const char* name;
    int code;
  };
  const Case cases[] = {
      {"missing/error.log", kOsPathNotFound},  // the folder is missing, not the file
      {"folder", kOsAccessDenied},             // a folder cannot be written as a file
  };
  for (const Case& c : cases) {
    EXPECT_EQ(write_file(at(c.name), "x", false), c.code) << c.name;
    EXPECT_EQ(write_file(at(c.name), "x", true), c.code) << c.name;
  }
}

// The cases run in order and build on each other: the second "made" fails because the first made
// it, and "made/inner" works only because "made" now exists.
TEST_F(FsTest, MakeDirectoryCodes) {
  struct Case {
    const char* name;
    int code;
  };
  const Case cases[] = {
      {"made", 0},
      {"made", kOsAlreadyExists},  // a second time
      {"made/inner", 0},
      {"missing/child", kOsPathNotFound},
  };
  for (const Case& c : cases) EXPECT_EQ(make_directory(at(c.name)), c.code) << c.name;
  EXPECT_TRUE(is_directory(at("made/inner")));
  // A make that fails on a missing parent creates no parent along the way.
  EXPECT_FALSE(dir_.exists("missing"));

  dir_.write("plain", "x");
  // A plain file also counts as an existing name to make_directory.
  EXPECT_EQ(make_directory(at("plain")), kOsAlreadyExists);  // a file of that name
}

// enter=true makes the temporary folder the current one, and comparing lexically normalised paths
// lets the result differ from here/name in separators or dot parts.
TEST(AbsoluteNameTest, ARelativeNameIsJoinedWithTheCurrentFolderAndAnAbsoluteOneKept) {
  test::TempDir folder(/*enter=*/true);
  const std::filesystem::path here = std::filesystem::current_path();
  for (const std::string name : {"error.log", "sub/error.log"}) {
    const std::optional<std::string> full = absolute_name(name);
    ASSERT_TRUE(full.has_value()) << name;
    EXPECT_EQ(std::filesystem::path(*full).lexically_normal(), (here / name).lexically_normal()) << *full;
  }
  const std::string elsewhere = (here / "x" / "report.txt").string();
  EXPECT_EQ(absolute_name(elsewhere), elsewhere);
}

// '\0' asks about the current drive, which must be ready wherever the tests run.
TEST(DriveTest, TheCurrentDriveIsReady) { EXPECT_TRUE(drive_ready('\0')); }

}  // namespace
}  // namespace jq::platform
