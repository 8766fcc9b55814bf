// Process services on every target: the environment, the standard error
// handle, the exit code, the memory figure and the OS line.
#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/env.hpp"

namespace jq::platform {
namespace {

TEST(ProcessTest, EnvironmentReadsWhatIsSet) {
  const std::string values[] = {
      "//INFO",
      "//F:50; //NOMOUSE,,\t//STDERR",  // separators and an "=" are plain bytes
      "a=b", std::string(1000, 'x'),    // longer than any first guess of a buffer
  };
  for (const std::string& value : values) {
    test::set_env("JQ_PLATFORM_TEST_VAR", value);
    auto read = environment("JQ_PLATFORM_TEST_VAR");
    ASSERT_TRUE(read.has_value()) << value;
    EXPECT_EQ(*read, value);
  }
  test::unset_env("JQ_PLATFORM_TEST_VAR");
  EXPECT_FALSE(environment("JQ_PLATFORM_TEST_VAR").has_value());
  EXPECT_FALSE(environment("JQ_PLATFORM_NEVER_SET_ANYWHERE").has_value());
}

TEST(ProcessTest, MemoryAndOsLineAreReported) {
  EXPECT_GT(available_memory_kb(), 0u);
  std::string line = os_description();
  EXPECT_FALSE(line.empty());
  EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
}

using ProcessDeathTest = ::testing::Test;

TEST(ProcessDeathTest, ExitCodeReachesTheParent) {
  for (int code : {0, 1, 7, 255}) {
    EXPECT_EXIT(exit_process(code), ::testing::ExitedWithCode(code), "") << code;
  }
}

TEST(ProcessDeathTest, ExitWritesWhatTheCLibraryStillHolds) {
  EXPECT_EXIT(
      {
        static char buffer[256];
        std::setvbuf(stderr, buffer, _IOFBF, sizeof(buffer));
        std::fputs("held in the buffer", stderr);
        exit_process(3);
      },
      ::testing::ExitedWithCode(3), "held in the buffer");
}

TEST(ProcessDeathTest, HandleTwoIsStandardError) {
  EXPECT_EXIT(
      {
        write_handle(2, "Unrecoverable error 9001: ");
        write_handle(2, std::string(100000, 'e') + "|end of a long write");
        exit_process(1);
      },
      ::testing::ExitedWithCode(1), "Unrecoverable error 9001: e+\\|end of a long write");
}

}  // namespace
}  // namespace jq::platform
