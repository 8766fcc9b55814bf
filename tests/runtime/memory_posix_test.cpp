// An allocation that the system refuses ends the process through internal
// error 9006 while the call stack is still there to report.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <new>
#include <vector>

#include "runtime/call_stack.hpp"
#include "runtime/internal_error.hpp"

namespace jq {
namespace {

TEST(OutOfMemoryDeathTest, EndsWithUnrecoverableError9006) {
  EXPECT_EXIT(
      {
        install_out_of_memory_stop();
        ProcFrame frame("INIT_DBF", "JQ");
        frame.at(4);
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = 512UL * 1024 * 1024;
        setrlimit(RLIMIT_AS, &limit);
        std::vector<char*> blocks;
        for (;;) blocks.push_back(new char[64UL * 1024 * 1024]);
      },
      ::testing::ExitedWithCode(1),
      "Unrecoverable error 9006: Memory allocation failed\r?\nCalled from INIT_DBF\\(4\\)");
}

}  // namespace
}  // namespace jq
