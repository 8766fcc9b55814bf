// The side files (trace.log, error.log) are emptied or replaced only when
// they have exactly one name and are not the table. A hard link is made
// with std::filesystem (link() on POSIX, CreateHardLinkW on Windows, where
// these tests run under wine), so the same cases run on both builds: a
// second name of the table, a second name of a file in another folder,
// and, as the contrast that shows the check refuses only those, a lone
// file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/file.hpp"
#include "platform/fs.hpp"
#include "platform/os_code.hpp"
#include "support/temp_dir.hpp"

namespace jq::platform {
namespace {

constexpr const char* kTableBytes = "\x03table bytes that must survive\x1a";
constexpr const char* kOtherBytes = "a file of another folder\n";
constexpr const char* kSideBytes = "old side file lines\r\n";
constexpr const char* kReport = "the new report\r\n";

enum class Planted { lone_file, second_name_of_table, second_name_of_other_file };

// What one way of writing a side file did: whether it wrote, and the file's
// bytes after it.
struct Outcome {
  bool wrote;
  std::string bytes_after;
};

using SideFileWrite = std::function<bool(const std::string& path)>;

struct SideFileWriteCase {
  const char* name;
  SideFileWrite write;
  std::string written;  // the side file's bytes when the write was allowed
};

const SideFileWriteCase kWrites[] = {
    {"TruncateIfExists", [](const std::string& path) { return truncate_if_exists(path); }, ""},
    {"ReplacePlainFile", [](const std::string& path) { return replace_plain_file(path, kReport) == 0; }, kReport},
    {"CreateReplacing",
     [](const std::string& path) {
       File file;
       if (!file.create(path, Share::exclusive, true).ok()) return false;
       std::size_t done = 0;
       return file.write_at(0, kReport, std::char_traits<char>::length(kReport), done).ok();
     },
     kReport},
    {"CreateAppending",
     [](const std::string& path) {
       File file;
       std::uint64_t end = 0;
       if (!file.create(path, Share::exclusive, false).ok() || !file.size(end).ok()) return false;
       std::size_t done = 0;
       return file.write_at(end, kReport, std::char_traits<char>::length(kReport), done).ok();
     },
     std::string(kSideBytes) + kReport},
};

struct Case {
  const SideFileWriteCase* write;
  Planted planted;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.write->name << "/" << static_cast<int>(c.planted); }

class SideFileLinksTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    folder_.write("jq.dbf", kTableBytes);
    elsewhere_.write("other.txt", kOtherBytes);
    keep_side_files_off(folder_.file("jq.dbf"));
  }
  void TearDown() override { keep_side_files_off(""); }

  // Puts the side file in place as the case plants it.
  void plant(Planted planted, const std::string& name) const {
    switch (planted) {
      case Planted::lone_file: folder_.write(name, kSideBytes); break;
      case Planted::second_name_of_table:
        std::filesystem::create_hard_link(folder_.path() / "jq.dbf", folder_.path() / name);
        break;
      case Planted::second_name_of_other_file:
        std::filesystem::create_hard_link(elsewhere_.path() / "other.txt", folder_.path() / name);
        break;
    }
  }

  test::TempDir folder_;
  test::TempDir elsewhere_;
};

TEST_P(SideFileLinksTest, WritesOnlyAFileWithOneNameThatIsNotTheTable) {
  const Case& c = GetParam();
  plant(c.planted, "side.log");

  const bool wrote = c.write->write(folder_.file("side.log"));

  EXPECT_EQ(folder_.read("jq.dbf"), kTableBytes);
  EXPECT_EQ(elsewhere_.read("other.txt"), kOtherBytes);
  switch (c.planted) {
    case Planted::lone_file:
      EXPECT_TRUE(wrote);
      EXPECT_EQ(folder_.read("side.log"), c.write->written);
      break;
    // Still the other file's name (hard_link_count cannot tell: the
    // Windows C library reports one name for every file).
    case Planted::second_name_of_table:
      EXPECT_FALSE(wrote);
      EXPECT_EQ(folder_.read("side.log"), kTableBytes);
      break;
    case Planted::second_name_of_other_file:
      EXPECT_FALSE(wrote);
      EXPECT_EQ(folder_.read("side.log"), kOtherBytes);
      break;
  }
}

std::vector<Case> all_cases() {
  std::vector<Case> cases;
  for (const SideFileWriteCase& write : kWrites) {
    for (Planted planted : {Planted::lone_file, Planted::second_name_of_table, Planted::second_name_of_other_file}) {
      cases.push_back({&write, planted});
    }
  }
  return cases;
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  static const char* const kPlanted[] = {"LoneFile", "SecondNameOfTable", "SecondNameOfOtherFile"};
  return std::string(info.param.write->name) + "_" + kPlanted[static_cast<int>(info.param.planted)];
}

INSTANTIATE_TEST_SUITE_P(Writes, SideFileLinksTest, ::testing::ValuesIn(all_cases()), case_name);

// The refusal is "access denied", as for a symbolic link or a FIFO, so the
// error log's writer treats it like any other file it may not write.
TEST(SideFileRefusal, IsAccessDenied) {
  test::TempDir folder;
  folder.write("jq.dbf", kTableBytes);
  std::filesystem::create_hard_link(folder.path() / "jq.dbf", folder.path() / "error.log");
  EXPECT_EQ(replace_plain_file(folder.file("error.log"), kReport), kOsAccessDenied);
  File file;
  const FileStatus status = file.create(folder.file("error.log"), Share::exclusive, true);
  EXPECT_EQ(status.kind, FileStatusKind::access_denied);
  EXPECT_EQ(status.os_code, kOsAccessDenied);
  EXPECT_EQ(folder.read("jq.dbf"), kTableBytes);
}

}  // namespace
}  // namespace jq::platform
