// The lines a run without a screen leaves on the error stream: after an
// error, the error as the dialog showed it, then where its report went,
// for each way the report can go; at the end of a run that did without a
// table the system refused, which table, why, and that it was not opened.
#include "process/unattended_notice.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "console/null_device.hpp"
#include "platform/process.hpp"
#include "runtime/error_stream.hpp"
#include "runtime/settings.hpp"
#include "support/memory_console.hpp"
#include "support/temp_dir.hpp"
#include "table/open_refusals.hpp"

namespace jq {
namespace {

using Where = ErrorLogOutcome::Where;
using Failed = ErrorLogOutcome::Failed;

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
         {Where::nowhere, "error.log", 5, Failed::create},
         "/srv/jq/error.log",
         kError + "; no report written: /srv/jq/error.log could not be created (DOS Error 5)"},
        {"RefusedInARemovedFolder",
         {Where::nowhere, "error.log", 2, Failed::create},
         std::nullopt,
         kError + "; no report written: error.log could not be created in the current folder, whose path is gone "
                  "(DOS Error 2)"},
        {"RefusedWithoutAnOsCode",
         {Where::nowhere, "error.log", 0, Failed::create},
         "/srv/jq/error.log",
         kError + "; no report written: /srv/jq/error.log could not be created"},
        // A file of that name that could not be replaced, or a disk that
        // took the file but not the report (which was removed again).
        {"NotReplacedOrFullItsFullNameAndTheOsCode",
         {Where::nowhere, "error.log", 112, Failed::write},
         "/srv/jq/error.log",
         kError + "; no report written: /srv/jq/error.log could not be written (DOS Error 112)"},
        {"NotWrittenInARemovedFolder",
         {Where::nowhere, "error.log", 5, Failed::write},
         std::nullopt,
         kError + "; no report written: error.log could not be written in the current folder, whose path is gone "
                  "(DOS Error 5)"},
        {"NoHandleLeftTheReportIsOnTheStream",
         {Where::error_stream, "error.log", 4},
         "/srv/jq/error.log",
         kError + "; report written to the error stream above, no handle being left for error.log"},
    }),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
  const char* name;
  RefusedTable table;
  std::optional<std::string> absolute_name;
  std::string expected;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class RefusalNoticeTextTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalNoticeTextTest, NamesTheTableTheReasonAndThatNothingChanged) {
  const RefusalCase& c = GetParam();
  EXPECT_EQ(refusal_notice(c.table, c.absolute_name), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Reasons, RefusalNoticeTextTest,
                         ::testing::ValuesIn(std::vector<RefusalCase>{
                             {"InUseElsewhere",
                              {"jq.dbf", 32},
                              "/srv/jq/jq.dbf",
                              "/srv/jq/jq.dbf: in use elsewhere (DOS Error 32); not opened, nothing was changed"},
                             {"AccessDenied",
                              {"jq.dbf", 5},
                              "/srv/jq/jq.dbf",
                              "/srv/jq/jq.dbf: access denied (DOS Error 5); not opened, nothing was changed"},
                             {"NoAbsoluteNameTheNameAsOpened",
                              {"jq.dbf", 32},
                              std::nullopt,
                              "jq.dbf: in use elsewhere (DOS Error 32); not opened, nothing was changed"},
                         }),
                         [](const auto& info) { return std::string(info.param.name); });

// write_refusal_notices at the end of a run, on a console with or without
// a screen, after what the opens of the run noted.
class RefusalNoticeTest : public ::testing::Test {
 protected:
  RefusalNoticeTest() : dir_(true) {
    create_settings();
    forget_open_refusals();
  }
  ~RefusalNoticeTest() override {
    stop_console();
    set_error_stream(nullptr);
    forget_open_refusals();
  }

  // Starts the console, with a 25 x 80 screen or none, and collects what
  // reaches the error stream from then on.
  void start(bool screen) {
    if (screen) {
      start_console(std::make_unique<test::MemoryConsole>(25, 80));
    } else {
      start_console(std::make_unique<NullConsoleDevice>());
    }
    set_error_stream([this](std::string_view bytes) { written_ += bytes; });
  }

  std::string line_for(const std::string& file, const char* reason, int code) const {
    return (std::filesystem::current_path() / file).string() + ": " + reason + " (DOS Error " + std::to_string(code) +
           "); not opened, nothing was changed" + platform::text_line_end();
  }

  test::TempDir dir_;
  std::string written_;
};

TEST_F(RefusalNoticeTest, WithoutAScreenALineForEachTableNeverOpened) {
  struct Step {
    bool opened;
    const char* file;
    int os_code;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::pair<const char*, int>> refused;  // the lines, in order
  };
  const Case cases[] = {
      {"in use elsewhere", {{false, "jq.dbf", 32}}, {{"jq.dbf", 32}}},
      {"access denied", {{false, "jq.dbf", 5}}, {{"jq.dbf", 5}}},
      {"refused twice, the last reason", {{false, "jq.dbf", 32}, {false, "jq.dbf", 5}}, {{"jq.dbf", 5}}},
      {"refused, then opened", {{false, "jq.dbf", 32}, {true, "jq.dbf", 0}}, {}},
      {"opened, then refused", {{true, "jq.dbf", 0}, {false, "jq.dbf", 32}}, {}},
      {"another table opened", {{false, "jq.dbf", 32}, {true, "inne.dbf", 0}}, {{"jq.dbf", 32}}},
      {"two tables, in the order tried",
       {{false, "b.dbf", 5}, {false, "a.dbf", 32}, {false, "b.dbf", 32}},
       {{"b.dbf", 32}, {"a.dbf", 32}}},
      {"nothing refused", {{true, "jq.dbf", 0}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start(false);
    for (const Step& step : c.steps) {
      if (step.opened) {
        note_table_opened(step.file);
      } else {
        note_table_refused(step.file, step.os_code);
      }
    }
    std::string expected;
    for (const auto& [file, code] : c.refused) {
      expected += line_for(file, code == 32 ? "in use elsewhere" : "access denied", code);
    }
    write_refusal_notices();
    EXPECT_EQ(written_, expected);
    // A second end of the same run (a quit during the shutdown) adds nothing.
    write_refusal_notices();
    EXPECT_EQ(written_, expected);
    stop_console();
    written_.clear();
  }
}

TEST_F(RefusalNoticeTest, OnAScreenNothingAndTheRecordIsEmptied) {
  start(true);
  note_table_refused("jq.dbf", 32);
  write_refusal_notices();
  EXPECT_EQ(written_, "");
  // Nothing is left for an end that finds the console already given back.
  stop_console();
  start(false);
  write_refusal_notices();
  EXPECT_EQ(written_, "");
}

}  // namespace
}  // namespace jq
