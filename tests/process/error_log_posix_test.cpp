// The error log when its file is made but cannot be emptied (a full disk
// refuses even that on some systems): the create fails with the file made
// and open, and nothing of it may stay; an error.log that was there before
// is another's and stays.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "../job/job_fixture.hpp"
#include "platform/posix/file_syscalls.hpp"
#include "process/error_log.hpp"

namespace jq {
namespace {

namespace sys = platform::posix;

class ErrorLogCreateTest : public test::JobTest {};

TEST_F(ErrorLogCreateTest, AFileMadeButNotEmptiedIsRemovedAgain) {
  for (bool there_before : {false, true}) {
    SCOPED_TRACE(there_before ? "an error.log there before" : "no error.log before");
    std::filesystem::remove(dir_.path() / "error.log");
    if (there_before) dir_.write("error.log", "");
    ErrorLogOutcome outcome;
    {
      const sys::FileSyscallsGuard guard;
      sys::file_syscalls().ftruncate = [](int, std::int64_t) {
        errno = ENOSPC;
        return -1;
      };
      outcome = write_error_log(new_runtime_error({.gencode = 21, .subcode = 1001, .oscode = 2}));
    }
    EXPECT_EQ(outcome.where, ErrorLogOutcome::Where::nowhere);
    EXPECT_EQ(outcome.os_code, 112);
    EXPECT_EQ(outcome.failed, there_before ? ErrorLogOutcome::Failed::write : ErrorLogOutcome::Failed::create);
    EXPECT_EQ(dir_.exists("error.log"), there_before);
  }
}

}  // namespace
}  // namespace jq
