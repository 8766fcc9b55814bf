// The line a run without a screen leaves on the error stream: the error as
// the dialog showed it, then where its report went, for each way the
// report can go.
#include "process/unattended_notice.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace jq {
namespace {

using Where = ErrorLogOutcome::Where;

struct NoticeCase {
  const char* name;
  ErrorLogOutcome report;
  std::optional<std::string> absolute_name;
  std::string expected;
};

void PrintTo(const NoticeCase& c, std::ostream* out) { *out << c.name; }

const std::string kError = "Error DBFNTX/1001  Open error: jq.dbf (DOS Error 2)";

class UnattendedNoticeTest : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(UnattendedNoticeTest, NamesTheErrorAndWhereItsReportWent) {
  const NoticeCase& c = GetParam();
  EXPECT_EQ(unattended_notice(kError, c.report, c.absolute_name), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Reports, UnattendedNoticeTest,
    ::testing::ValuesIn(std::vector<NoticeCase>{
        {"WrittenToAFileItsFullName",
         {Where::file, "error.log", 0},
         "/srv/jq/error.log",
         kError + "; report written to /srv/jq/error.log"},
        {"WrittenToAFileWhoseFolderHasNoPath",
         {Where::file, "error.log", 0},
         std::nullopt,
         kError + "; report written to error.log in the current folder"},
        {"RefusedItsFullNameAndTheOsCode",
         {Where::nowhere, "error.log", 5},
         "/srv/jq/error.log",
         kError + "; no report written: /srv/jq/error.log could not be created (DOS Error 5)"},
        {"RefusedInARemovedFolder",
         {Where::nowhere, "error.log", 2},
         std::nullopt,
         kError + "; no report written: error.log could not be created in the current folder, whose path is gone "
                  "(DOS Error 2)"},
        {"RefusedWithoutAnOsCode",
         {Where::nowhere, "error.log", 0},
         "/srv/jq/error.log",
         kError + "; no report written: /srv/jq/error.log could not be created"},
        {"NoHandleLeftTheReportIsOnTheStream",
         {Where::error_stream, "error.log", 4},
         "/srv/jq/error.log",
         kError + "; report written to the error stream above, no handle being left for error.log"},
    }),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jq
