// What only the Windows process services have: the whole 32-bit exit code,
// writes to a handle given by its number, a stale standard handle held on
// NUL, and the OS line of the system that runs the test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdint>
#include <regex>
#include <string>

#include "platform/process.hpp"
#include "platform/win32/os_version.hpp"
#include "platform/win32/windows_api.hpp"
#include "support/temp_dir.hpp"

namespace jq::platform {
namespace {

using ProcessWin32DeathTest = ::testing::Test;

TEST(ProcessWin32DeathTest, ExitCodeKeepsAll32Bits) {
  // 256 and 300 would come out as 0 and 44 if anything cut them to a byte.
  for (int code : {256, 300, 65536, 0x7FFFFFFF}) {
    EXPECT_EXIT(exit_process(code), ::testing::ExitedWithCode(code), "") << code;
  }
}

TEST(ProcessWin32Test, WritesReachAHandleGivenByItsNumber) {
  test::TempDir dir;
  std::string name = dir.file("stream.txt");
  int fd = _open(name.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
  ASSERT_GE(fd, 0);
  std::intptr_t handle = _get_osfhandle(fd);
  ASSERT_NE(handle, -1);
  // Handle values are small multiples of 4: the number an //STDERR:n
  // switch would carry.
  ASSERT_LE(handle, 0x7FFFFFFF);
  std::string bytes = "line one\r\n" + std::string(300000, 'z') + "\x1a\r\nend";
  write_handle(static_cast<int>(handle), bytes);
  _close(fd);
  EXPECT_EQ(dir.read("stream.txt"), bytes);
}

TEST(ProcessWin32Test, AStandardHandleThatIsNotOpenIsHeldOnNul) {
  // A parent can hand down a standard handle value that this process does
  // not have, and Windows gives closed values to later opens: the table
  // could come to bear it, and the error stream would write into it.
  test::TempDir dir;
  const HANDLE saved = GetStdHandle(STD_ERROR_HANDLE);
  HANDLE stale = CreateFileA(dir.file("closed").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(stale, INVALID_HANDLE_VALUE);
  CloseHandle(stale);
  SetStdHandle(STD_ERROR_HANDLE, stale);
  EXPECT_FALSE(handle_open(2));

  // Held on NUL (which may well take the closed value itself, as the
  // next open would have).
  hold_standard_handles();
  EXPECT_TRUE(handle_open(2));
  HANDLE table = CreateFileA(dir.file("jq.dbf").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(table, INVALID_HANDLE_VALUE);
  write_handle(2, "\r\nCancelled at: MAIN (1)\r\n");
  CloseHandle(table);
  EXPECT_EQ(dir.read("jq.dbf"), "");

  CloseHandle(GetStdHandle(STD_ERROR_HANDLE));
  SetStdHandle(STD_ERROR_HANDLE, saved);
}

TEST(ProcessWin32Test, OsLineOfTheRunningSystem) {
  win32::OsVersion v = win32::current_os_version();
  EXPECT_EQ(v.platform, win32::kPlatformNt);
  EXPECT_GE(v.major, 5u);
  std::string line = os_description();
  EXPECT_EQ(line, win32::os_line(v));
  EXPECT_TRUE(std::regex_match(line, std::regex(R"(Windows( [A-Za-z0-9.]+)+ \d+\.\d\d\.\d{4,}( .+)?)"))) << line;
}

}  // namespace
}  // namespace jq::platform
