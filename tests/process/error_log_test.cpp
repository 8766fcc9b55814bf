// The error log: which file, replaced or extended, and its lines.
#include "process/error_log.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "../job/job_fixture.hpp"
#include "console/screen.hpp"
#include "job/jq.hpp"
#include "runtime/call_stack.hpp"
#include "support/error_log_settings.hpp"
#include "support/file_calls.hpp"
#include "support/local_clock.hpp"
#include "support/number_texts.hpp"

namespace jq {
namespace {

// Checks the error log made by LOGERROR and write_error_log: the position of each report line,
// which file it goes to, whether that file is replaced or extended, and what is left when writing
// fails. log_lines splits the file on CR LF and fails a test whose text does not end with one, so
// checks can index report lines by position. ProcFrame objects supply the trace section, SET with
// setting 119 chooses the file name and the append flag, and test::FileCalls makes writes fail to
// show that a cut-short report is taken back.
class ErrorLogTest : public test::JobTest {
 protected:
  // Splits on CR LF only, so "a\r\nb" gives ["a"] and a failure, because bytes are left after the
  // last CR LF.
  std::vector<std::string> log_lines(const std::string& name = "error.log") const {
    std::vector<std::string> lines;
    std::string text = read_file(name);
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
      lines.push_back(text.substr(start, end - start));
    }
    // start reaches text.size() only when the last line was ended by CR LF, and an empty file
    // passes with no lines.
    EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
    return lines;
  }
  // The open error of a missing jq.dbf with Retry and Default allowed, and its layout is the one
  // that TheReportOfAMissingTableLineByLine fixes line by line.
  static ErrorObject missing_table_error() {
    return new_runtime_error({.gencode = 21,
                              .subcode = 1001,
                              .subsystem = "DBFNTX",
                              .filename = "jq.dbf",
                              .oscode = 2,
                              .flags = kCanRetry | kCanDefault});
  }
};

TEST_F(ErrorLogTest, CentringAndTheLinePicture) {
  // The odd fill character goes to the right: 79 - 16 = 63 stars split 31 left and 32 right. A
  // width below the text's length cuts it, so "abc" in 2 gives "ab".
  EXPECT_EQ(centred(" Error log file ", 79, '*'), std::string(31, '*') + " Error log file " + std::string(32, '*'));
  EXPECT_EQ(centred("abc", 2, '-'), "ab");
  EXPECT_EQ(centred("abc", 3, '-'), "abc");
  // line_picture right-aligns to 7 characters with a comma every three digits, so 1234 becomes "
  // 1,234" and 999999 fills all seven.
  const std::pair<int, const char*> pictures[] = {
      {0, "      0"}, {47, "     47"}, {999, "    999"}, {1234, "  1,234"}, {999999, "999,999"}};
  for (auto [line, text] : pictures) EXPECT_EQ(line_picture(line), text) << line;
}

TEST_F(ErrorLogTest, TheReportOfAMissingTableLineByLine) {
  // The screen is cleared and text put at row 3, column 5, so the dump below can be checked at a
  // known place.
  SCROLL();
  DISPOUTAT(3, 5, "visible text");
  ProcFrame main_frame("MAIN", "JQ");
  main_frame.at(8);
  ProcFrame inner("INIT_DBF", "JQ");
  inner.at(2);
  ProcFrame raiser("DBUSEAREA", "dbcmd");
  const ErrorObject error = missing_table_error();
  LOGERROR(error);
  const std::vector<std::string> lines = log_lines();
  // Checked first so that the indexing below cannot run past the end.
  ASSERT_GE(lines.size(), 100u);

  EXPECT_EQ(lines[0], std::string(31, '*') + " Error log file " + std::string(32, '*'));
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2].substr(0, 19), "Date ............: ");
  // The 19-character label is followed by an 8-character date.
  EXPECT_EQ(lines[2].size(), 19u + 8u);  // mm/dd/yy
  EXPECT_EQ(lines[3].substr(0, 19), "Time ............: ");
  // Index 21 is the first colon of hh:mm:ss, two digits after the 19-character label.
  EXPECT_EQ(lines[3][21], ':');
  EXPECT_EQ(lines[4].substr(0, 19), "Available Memory : ");
  EXPECT_EQ(lines[5], "Multi Threading  : No");
  EXPECT_EQ(lines[6], "VM Optimization  : 0");
  EXPECT_EQ(lines[7].substr(0, 19), "Application      : ");
  EXPECT_EQ(lines[12], "");
  EXPECT_EQ(lines[13].size(), 79u);
  // 26 + 27 + 26 = 79, the width shared by every rule line of the report.
  EXPECT_EQ(lines[13], std::string(26, '-') + " Environmental Information " + std::string(26, '-'));

  const std::vector<std::string>& settings = test::start_settings_lines();
  // The settings block starts at index 15, and the message counts lines from 1, hence 16 + i.
  for (std::size_t i = 0; i < settings.size(); ++i) EXPECT_EQ(lines[15 + i], settings[i]) << "line " << 16 + i;

  EXPECT_EQ(lines[48], "");
  // 27 + 24 + 28 = 79, with no blanks around the title.
  EXPECT_EQ(lines[49], std::string(27, '=') + "Detailed Work Area Items" + std::string(28, '='));
  // 20 + 38 + 21 = 79; the title carries one blank before it and two after.
  EXPECT_EQ(lines[52], std::string(20, '+') + " Internal Error Handling Information  " + std::string(21, '+'));
  EXPECT_EQ(lines[54], "Subsystem Call ..: DBFNTX");
  EXPECT_EQ(lines[55], "System Code .....: 1001");
  EXPECT_EQ(lines[56], "Default Status ..: True");
  EXPECT_EQ(lines[57], "Description .....: Open error");
  EXPECT_EQ(lines[58], "Operation .......: ");
  EXPECT_EQ(lines[59], "Arguments .......: ");
  EXPECT_EQ(lines[60], "Involved File ...: jq.dbf");
  EXPECT_EQ(lines[61], "Dos Error Code ..: 2");
  EXPECT_EQ(lines[62], "");
  EXPECT_EQ(lines[63], " Trace Through:");
  EXPECT_EQ(lines[64], "----------------");
  EXPECT_EQ(lines[65], "DBUSEAREA             :       0 in Module: dbcmd");
  EXPECT_EQ(lines[66], "INIT_DBF              :       2 in Module: JQ");
  EXPECT_EQ(lines[67], "MAIN                  :       8 in Module: JQ");
  EXPECT_EQ(lines[68], "");
  EXPECT_EQ(lines[69], "");
  // 30 + 19 + 30 = 79.
  EXPECT_EQ(lines[70], std::string(30, '#') + " Video Screen Dump " + std::string(30, '#'));
  EXPECT_EQ(lines[71], "");
  // The border is at index 72, the 25 screen rows take 73 to 97, and the bottom border sits at 73
  // + 25 = 98.
  EXPECT_EQ(lines[72], "+" + std::string(80, '-') + "+");
  // "visible text" starts 5 blanks after the '|', matching column 5: 5 + 12 + 63 = 80 columns
  // between the bars.
  EXPECT_EQ(lines[73 + 3], "|     visible text" + std::string(63, ' ') + "|");
  EXPECT_EQ(lines[73 + 25], "+" + std::string(80, '-') + "+");
  EXPECT_EQ(lines[99], "");
  EXPECT_EQ(lines[100], "");
  // Two empty lines after the bottom border end the report at 101 lines.
  EXPECT_EQ(lines.size(), 101u);
}

// Date and time are those of the local clock when the report is written:
// the date in the date-format setting (mm/dd/yy at start), the time on the
// 24-hour clock. The time-zone runs repeat this test far from UTC.
TEST_F(ErrorLogTest, TheDateAndTimeAreTheLocalOnes) {
  // The local time is taken before and after the write, and the report must match one of them,
  // which covers a write across midnight.
  const test::LocalSpan span = test::local_span_of([&] { LOGERROR(missing_table_error()); });
  const std::vector<std::string> lines = log_lines();
  ASSERT_GE(lines.size(), 4u);
  // The last two decimal digits of n, zero-padded, so 2024 % 100 gives "24" and 7 gives "07".
  auto two = [](int n) {
    return std::string(1, static_cast<char>('0' + n / 10 % 10)) + static_cast<char>('0' + n % 10);
  };
  auto date_line = [&](const test::LocalMoment& m) {
    return "Date ............: " + two(m.month) + "/" + two(m.day) + "/" + two(m.year % 100);
  };
  EXPECT_TRUE(lines[2] == date_line(span.before) || lines[2] == date_line(span.after))
      << lines[2] << " is not the local day of " << (std::getenv("TZ") ? std::getenv("TZ") : "this machine");
  // The time after the label must be hh:mm:ss, and its three numbers must fall inside the measured
  // span.
  const std::string time = lines[3].substr(std::string("Time ............: ").size());
  ASSERT_EQ(time.size(), 8u) << lines[3];
  ASSERT_TRUE(time[2] == ':' && time[5] == ':') << lines[3];
  EXPECT_TRUE(span.holds_time(std::stoi(time.substr(0, 2)), std::stoi(time.substr(3, 2)), std::stoi(time.substr(6))))
      << lines[3] << " is not the local time of " << (std::getenv("TZ") ? std::getenv("TZ") : "this machine");
}

TEST_F(ErrorLogTest, ArgumentsAndLongRoutineNames) {
  ProcFrame frame("A_ROUTINE_NAME_LONGER_THAN_21", "m");
  frame.at(1234);
  ErrorObject error = new_runtime_error(
      {.gencode = 1, .subcode = 1075, .operation = ">", .args = std::vector<Item>{Item("x"), Item(1)}});
  LOGERROR(error);
  const auto lines = log_lines();
  EXPECT_EQ(lines[58], "Operation .......: >");
  // Arguments are written as ARGUMENTS gives them, with the number keeping its padding.
  EXPECT_EQ(lines[59], "Arguments .......:  [ 1] = Type: C Val: x [ 2] = Type: N Val:          1");
  EXPECT_EQ(lines[65], "A_ROUTINE_NAME_LONGER :   1,234 in Module: m");
}

// STRVALUE shows a number as STR does, without its blanks; the Arguments
// line as ARGUMENTS does, blanks kept.
TEST_F(ErrorLogTest, NumbersAsStrShowsThem) {
  for (const test::NumberText& n : test::number_texts()) {
    SCOPED_TRACE(n.what);
    // STRVALUE strips the leading blanks of the padded text and keeps the rest.
    EXPECT_EQ(STRVALUE(n.value).as_string(), n.text.substr(n.text.find_first_not_of(' ')));
    LOGERROR(new_runtime_error({.gencode = 1, .subcode = 1075, .args = std::vector<Item>{n.value}}));
    EXPECT_EQ(log_lines()[59], "Arguments .......:  [ 1] = Type: N Val: " + n.text);
  }
}

TEST_F(ErrorLogTest, ReplacedEachTimeUnlessTheAppendFlagIsSet) {
  const ErrorObject error = missing_table_error();
  LOGERROR(error);
  const std::size_t one = read_file("error.log").size();
  // Without the append flag the second report replaces the first, so the size stays at one report.
  LOGERROR(error);
  EXPECT_EQ(read_file("error.log").size(), one);
  SET(args(119, "error.log", true));
  // With append set the third report is added to the one already there, giving twice the size.
  LOGERROR(error);
  EXPECT_EQ(read_file("error.log").size(), 2 * one);

  SET(args(119, "other.log", true));  // a new file is created in append mode too
  LOGERROR(error);
  EXPECT_EQ(read_file("other.log").size(), one);
}

TEST_F(ErrorLogTest, ANameThatCannotBeCreatedFallsBackToErrorLog) {
  dir_.write("error.log", "old report\r\n");
  // A file in a folder that does not exist cannot be created, so the report goes to error.log and
  // replaces the old one even though append is set.
  SET(args(119, "missing_folder/x.log", true));
  LOGERROR(missing_table_error());
  EXPECT_NE(read_file("error.log").find("Error log file"), std::string::npos);
  EXPECT_EQ(read_file("error.log").find("old report"), std::string::npos) << "the fallback replaces";
}

TEST_F(ErrorLogTest, AFileInUseByAnotherProgramIsSkippedQuietly) {
  dir_.write("error.log", "another report being written\r\n");
  platform::File other;
  ASSERT_TRUE(other.open(dir_.file("error.log"), platform::Access::read_write, platform::Share::exclusive).ok());
  // The other program's exclusive open makes LOGERROR return .F., and the file keeps its bytes.
  EXPECT_FALSE(LOGERROR(missing_table_error()).as_logical());
  other.close();
  EXPECT_EQ(read_file("error.log"), "another report being written\r\n");
}

// A report whose bytes do not all reach the disk is taken back, so that no
// file claims to hold it: a file made or emptied for it is removed, one it
// was to be added to keeps what it held. Where it went says so.
TEST_F(ErrorLogTest, AReportThatDoesNotFitIsTakenBack) {
  struct Case {
    const char* what;
    // With 10, the write fails partway through the report, and with 0, on the first line.
    int writes_allowed;       // lines written before the disk is full
    const char* old_content;  // nullptr: no file before
    bool append;
  };
  const Case cases[] = {
      {"a new file, not a line written", 0, nullptr, false},
      {"a new file, cut short", 10, nullptr, false},
      {"an old report replaced, cut short", 10, "old report\r\n", false},
      {"added to an old report, not a line written", 0, "old report\r\n", true},
      {"added to an old report, cut short", 10, "old report\r\n", true},
      {"appending to a file that was not there", 10, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from its own error.log, removed and then remade only when old_content is
    // set.
    std::filesystem::remove(dir_.path() / "error.log");
    if (c.old_content != nullptr) dir_.write("error.log", c.old_content);
    SET(args(119, "error.log", c.append));
    ErrorLogOutcome outcome;
    {
      test::FileCalls disk;
      // Writes after the first writes_allowed fail as a full disk.
      disk.fail(test::FileCall::write, test::FileFault::disk_full, c.writes_allowed);
      outcome = write_error_log(missing_table_error());
      EXPECT_EQ(disk.failures(test::FileCall::write), 1) << "no write is tried after the first that failed";
    }
    EXPECT_EQ(outcome.where, ErrorLogOutcome::Where::nowhere);
    EXPECT_EQ(outcome.failed, ErrorLogOutcome::Failed::write);
    EXPECT_EQ(outcome.os_code, 112);
    EXPECT_EQ(outcome.name, "error.log");
    // Only appending to a file that was already there keeps the old bytes; a file made or emptied
    // for the report is removed, including one made in append mode.
    if (c.append && c.old_content != nullptr) {
      EXPECT_EQ(read_file("error.log"), c.old_content);
    } else {
      EXPECT_FALSE(dir_.exists("error.log"));
    }
  }
  // With room on the disk again the report is written whole.
  SET(args(119, "error.log", false));
  // Without FileCalls in scope writes go through again, and the file holds a whole report.
  const ErrorLogOutcome outcome = write_error_log(missing_table_error());
  EXPECT_EQ(outcome.where, ErrorLogOutcome::Where::file);
  const std::vector<std::string> lines = log_lines();
  ASSERT_GE(lines.size(), 3u);
  // lines.size() - 3 is the bottom screen border, since two empty lines end the report.
  EXPECT_EQ(lines[lines.size() - 3], "+" + std::string(80, '-') + "+") << "the report ends with the screen dump";
}

// A report that could not be written at all tells whether a file of that
// name was there: one that could not be replaced is not one that could
// not be created.
TEST_F(ErrorLogTest, WhereAnUnwrittenReportFailed) {
  // A folder under the name makes the create fail, and it counts as Failed::create because it is
  // not a file that was there.
  std::filesystem::create_directory(dir_.path() / "error.log");
  ErrorLogOutcome outcome = write_error_log(missing_table_error());
  EXPECT_EQ(outcome.where, ErrorLogOutcome::Where::nowhere);
  EXPECT_EQ(outcome.failed, ErrorLogOutcome::Failed::create) << "a folder is no file that was there";
  EXPECT_EQ(outcome.os_code, 5);
  std::filesystem::remove(dir_.path() / "error.log");

  dir_.write("error.log", "another report being written\r\n");
  platform::File other;
  ASSERT_TRUE(other.open(dir_.file("error.log"), platform::Access::read_write, platform::Share::exclusive).ok());
  // A file held exclusively by another program counts as Failed::write, since a file of that name
  // was there, and its bytes stay.
  outcome = write_error_log(missing_table_error());
  other.close();
  EXPECT_EQ(outcome.where, ErrorLogOutcome::Where::nowhere);
  EXPECT_EQ(outcome.failed, ErrorLogOutcome::Failed::write);
  EXPECT_EQ(outcome.os_code, 32);
  EXPECT_EQ(read_file("error.log"), "another report being written\r\n");
}

TEST_F(ErrorLogTest, WithoutAScreenTheTitlesStandAloneAndThereIsNoDump) {
  const ErrorObject error = missing_table_error();
  // Without a screen the rule titles keep their text but lose their fill, and the last line says
  // that no dump is available.
  const std::vector<std::string> lines = error_log_lines(error, std::nullopt);
  EXPECT_EQ(lines[49], "Detailed Work Area Items ");
  EXPECT_EQ(lines[52], " Internal Error Handling Information  ");
  EXPECT_EQ(lines.back(), " Video Screen Dump not available");
  // Index 0 and index 13 stay 79 wide, because centring still applies to them.
  EXPECT_EQ(lines[0].size(), 79u);
  EXPECT_EQ(lines[13].size(), 79u);
}

}  // namespace
}  // namespace jq
