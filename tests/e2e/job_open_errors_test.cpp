// The job when its table cannot be opened: the error dialog with its
// choices and what each one leads to. Retry (and Escape) bring the dialog
// back while the file is missing; Default goes on with a count of 0; Quit
// ends the run with exit code 1, the error lines on the screen and an
// error.log. A corrupt table shows the corruption dialog.
#include <gtest/gtest.h>

#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "support/error_log_check.hpp"
#include "support/job_screens.hpp"
#include "support/job_tables.hpp"
#include "support/job_terminal.hpp"
#include "support/job_window_close.hpp"
#include "support/temp_dir.hpp"

namespace jq {
namespace {

using test::DbfBuilder;
using test::job_record;
using test::JobInTerminal;

const std::vector<std::string> kMissingLines = {"Error DBFNTX/1001  Open error: jq.dbf", "(DOS Error 2)"};
const std::vector<std::string> kAllChoices = {"Quit", "Retry", "Default"};

// The dialog is drawn piece by piece, its choices last: a test waits for
// all of it, then looks.
::testing::AssertionResult shows_dialog_soon(JobInTerminal& job, const std::vector<std::string>& lines) {
  job.wait_for_screen([&](const test::TerminalScreen& s) { return test::shows_dialog(s, lines, kAllChoices); });
  return test::shows_dialog(job.screen(), lines, kAllChoices);
}

std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(JobOpenErrorTest, AMissingTableAsksAndRetryOrEscapeAskAgainUntilTheTableIsThere) {
  test::TempDir folder;
  JobInTerminal job(folder.path());
  ASSERT_TRUE(shows_dialog_soon(job, kMissingLines));

  // Each Retry tries the open again, which fails again and draws the
  // dialog anew; Escape cannot dismiss it either.
  job.record_output();
  std::size_t drawn = 0;
  for (const std::string key : {"r", "Escape", "R"}) {
    job.terminal().send_keys({key});
    ASSERT_TRUE(
        test::eventually([&] { return occurrences(job.recorded_output(), "Open error") > drawn; }, test::kPatienceMs))
        << "no new dialog after " << key;
    drawn = occurrences(job.recorded_output(), "Open error");
    EXPECT_TRUE(shows_dialog_soon(job, kMissingLines)) << "after " << key;
    EXPECT_TRUE(job.running());
  }

  // Once the table is there, Retry opens it and the job goes on.
  DbfBuilder table = test::job_table();
  table.record(job_record(' ', "jeden", "  0"));
  folder.write("jq.dbf", table.bytes());
  job.terminal().send_keys({"r"});
  EXPECT_TRUE(test::a_key_closes_the_window(job, 1));
  EXPECT_EQ(folder.read("jq.dbf"), test::with_kopie(table.bytes(), table, 1, "  2"));
  EXPECT_EQ(test::folder_names(folder.path()), std::set<std::string>{"jq.dbf"});
}

TEST(JobOpenErrorTest, DefaultGoesOnWithACountOfZero) {
  test::TempDir folder;
  JobInTerminal job(folder.path());
  ASSERT_TRUE(job.wait_for_text("(DOS Error 2)")) << job.terminal().plain();
  job.terminal().send_keys({"d"});
  EXPECT_TRUE(test::a_key_closes_the_window(job, 0));
  // No table is made and no error log written.
  EXPECT_TRUE(test::folder_names(folder.path()).empty());
}

TEST(JobOpenErrorTest, QuitEndsWithExitCodeOneTheErrorLinesAndAnErrorLog) {
  test::TempDir folder;
  JobInTerminal job(folder.path());
  ASSERT_TRUE(job.wait_for_text("(DOS Error 2)")) << job.terminal().plain();
  const std::time_t started = std::time(nullptr);
  job.terminal().send_keys({"q"});
  auto end = job.wait_for_end();
  const std::time_t ended = std::time(nullptr);
  ASSERT_TRUE(end.has_value()) << job.terminal().plain();
  EXPECT_EQ(end->exit_code, 1);
  EXPECT_EQ(job.error_output(), "");
  EXPECT_TRUE(job.terminal_given_back());
  EXPECT_EQ(test::folder_names(folder.path()), std::set<std::string>{"error.log"});

  // On the screen: the message with its OS part, an empty line, where the
  // error was raised and one line per calling routine out to MAIN.
  const test::TerminalScreen s = job.screen();
  std::vector<std::string> rows;
  for (int r = 0; r < 25; ++r) rows.push_back(s.text(r));
  auto trimmed = [&](int r) { return rows[static_cast<std::size_t>(r)].substr(0, rows[r].find_last_not_of(' ') + 1); };
  EXPECT_EQ(trimmed(0), "");
  EXPECT_EQ(trimmed(1), "Error DBFNTX/1001  Open error: jq.dbf (DOS Error 2)");
  EXPECT_EQ(trimmed(2), "");
  std::smatch m;
  const std::string raised = trimmed(3);
  ASSERT_TRUE(std::regex_match(raised, m, std::regex(R"(Error at \.\.\.: DBUSEAREA\(0\) in Module: (\S+))"))) << raised;
  std::vector<test::TraceEntry> trace = {{"DBUSEAREA", 0, m[1].str()}};
  const char* const callers[] = {"NET_USE", "INIT_DBF", "MAIN"};
  for (int k = 0; k < 3; ++k) {
    const std::string line = trimmed(4 + k);
    ASSERT_TRUE(std::regex_match(line, m, std::regex(R"(Called from : (\w+)\((\d+)\) in Module: (\S+))"))) << line;
    EXPECT_EQ(m[1].str(), callers[k]);
    trace.push_back({m[1].str(), std::stoi(m[2].str()), m[3].str()});
  }
  for (int r = 7; r < 25; ++r) EXPECT_EQ(trimmed(r), "") << "row " << r;

  // The error log: the values of the open error, the same routines as the
  // screen, and the screen itself as the handler left it.
  test::ErrorLogExpectation expected{
      .application = test::job_program(),
      .subsystem = "DBFNTX",
      .subcode = "1001",
      .can_default = "True",
      .description = "Open error",
      .operation = "",
      .file = "jq.dbf",
      .os_code = "2",
      .trace = trace,
      .screen = rows,
      .started = started,
      .ended = ended,
  };
  test::expect_error_log(folder.read("error.log"), expected);
}

struct CorruptCase {
  std::string name;
  std::string bytes;
  // A header that cannot be read is read again on Retry; a field list
  // that makes no sense is refused once, whatever the answer.
  bool retry_reads_again;
};

void PrintTo(const CorruptCase& c, std::ostream* out) { *out << c.name; }

std::vector<CorruptCase> corrupt_cases() {
  DbfBuilder bad_version = test::job_table();
  bad_version.version(0x07).record(job_record(' ', "a", "  0"));
  DbfBuilder bad_type({{"NAZWA", 'C', 10, 0}, {"KOPIE", 'n', 3, 0}});
  bad_type.record(" a           0");
  DbfBuilder no_fields(std::vector<test::FieldSpec>{});
  DbfBuilder blank_name({{"NAZWA", 'C', 10, 0}, {"   ", 'N', 3, 0}});
  // Header lengths that cut into the field list: record 1 would start on
  // top of the descriptors, and the pass would write records over them.
  auto with_header_length = [](unsigned length) {
    DbfBuilder table = test::job_table();
    std::string bytes = table.record(job_record(' ', "a", "  0")).bytes();
    bytes[8] = static_cast<char>(length & 0xFF);
    bytes[9] = static_cast<char>(length >> 8);
    return bytes;
  };
  return {
      {"UnknownVersionByte", bad_version.bytes(), true},
      {"ShorterThanAHeader", std::string("\x03\x7c\x01\x01\x00\x00", 6), true},
      {"LowerCaseTypeLetter", bad_type.bytes(), false},
      {"NoFields", no_fields.bytes(), false},
      {"BlankFieldName", blank_name.bytes(), false},
      {"HeaderLengthHoldsTwoOfThreeFields", with_header_length(32 + 2 * 32 + 1), false},
      {"HeaderLengthWithoutRoomForTheEndByte", with_header_length(32 + 3 * 32), false},
  };
}

class JobCorruptTableTest : public ::testing::TestWithParam<CorruptCase> {};

TEST_P(JobCorruptTableTest, ShowsTheCorruptionDialogAndGoesOnWithZero) {
  const std::vector<std::string> lines = {"Error DBFNTX/1012  Corruption detected: jq.dbf"};
  test::TempDir folder;
  folder.write("jq.dbf", GetParam().bytes);
  JobInTerminal job(folder.path());
  ASSERT_TRUE(shows_dialog_soon(job, lines));
  job.record_output();
  job.terminal().send_keys({"r"});
  if (GetParam().retry_reads_again) {
    ASSERT_TRUE(test::eventually([&] { return occurrences(job.recorded_output(), "Corruption detected") > 0; },
                                 test::kPatienceMs))
        << "Retry did not read the header again";
    EXPECT_TRUE(shows_dialog_soon(job, lines));
    job.terminal().send_keys({"d"});
  }
  // Either way the open has failed: one second later the count is 0.
  EXPECT_TRUE(test::a_key_closes_the_window(job, 0));
  EXPECT_EQ(occurrences(job.recorded_output(), "Corruption detected"), GetParam().retry_reads_again ? 1u : 0u);
  EXPECT_EQ(folder.read("jq.dbf"), GetParam().bytes);
  EXPECT_EQ(test::folder_names(folder.path()), std::set<std::string>{"jq.dbf"});
}

INSTANTIATE_TEST_SUITE_P(Tables, JobCorruptTableTest, ::testing::ValuesIn(corrupt_cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace jq
