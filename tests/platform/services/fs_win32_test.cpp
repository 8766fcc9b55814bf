// Drive letters, which only Windows has: a drive is ready when it can be
// made the current drive, and the test leaves the current folder as it was.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/fs.hpp"

namespace jq::platform {
namespace {

TEST(DriveWin32Test, ReadyWhenItCanBeMadeCurrent) {
  const std::filesystem::path before = std::filesystem::current_path();
  const char current = before.string()[0];
  struct Case {
    char letter;
    bool ready;
  };
  // C: exists on every Windows; the wine prefix of the tests maps only C:
  // and Z:, so Q: names no drive there.
  const Case cases[] = {{current, true}, {'C', true}, {'c', true}, {'Q', false}};
  for (const Case& c : cases) {
    EXPECT_EQ(drive_ready(c.letter), c.ready) << c.letter;
    EXPECT_EQ(std::filesystem::current_path(), before) << c.letter;
  }
}

}  // namespace
}  // namespace jq::platform
