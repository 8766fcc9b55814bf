// A side file with one name can still be the table: when the table's own
// name is a symbolic link to it. Its device and file number give it away.
// (Windows makes symbolic links only with a privilege, so this case is
// POSIX only; the hard-link cases run on both builds.)
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/fs.hpp"
#include "support/temp_dir.hpp"

namespace jq::platform {
namespace {

constexpr const char* kTableBytes = "\x03the table, behind a link\x1a";

class SideFileIsTheTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.write("trace.log", kTableBytes);
    std::filesystem::create_symlink("trace.log", folder_.path() / "jq.dbf");
  }
  void TearDown() override { keep_side_files_off(""); }
  test::TempDir folder_;
};

TEST_F(SideFileIsTheTableTest, IsLeftAsItIs) {
  keep_side_files_off(folder_.file("jq.dbf"));
  EXPECT_FALSE(truncate_if_exists(folder_.file("trace.log")));
  EXPECT_NE(replace_plain_file(folder_.file("trace.log"), "report"), 0);
  EXPECT_EQ(folder_.read("jq.dbf"), kTableBytes);
}

// The same file with no table named: only the count of names is looked at,
// and the file is emptied. This shows that it is the comparison with the
// table that refused above.
TEST_F(SideFileIsTheTableTest, IsEmptiedWhenNoTableIsNamed) {
  EXPECT_TRUE(truncate_if_exists(folder_.file("trace.log")));
  EXPECT_EQ(folder_.read("trace.log"), "");
}

}  // namespace
}  // namespace jq::platform
