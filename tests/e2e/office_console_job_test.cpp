// The whole job in a real terminal, for every kind of job that has a
// screen: the Linux jqjob, and jqjob.exe on wine's console (the binding
// draws with WriteConsoleOutputA, wine renders it in the terminal). On
// tables built from bytes: the result window as the user sees it (place,
// frame, colours, the count), a key closing it or its five seconds
// passing, the blank screen it leaves, Alt+C while it waits, a break
// while the error dialog waits, and the table's bytes afterwards: KOPIE 2 where it held 1 or less, every other
// byte as it was. The Windows job skips where there is no Windows build
// or no wine.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "support/cancel_report.hpp"
#include "support/job_launcher.hpp"
#include "support/job_screens.hpp"
#include "support/job_tables.hpp"
#include "support/job_terminal.hpp"
#include "support/temp_dir.hpp"

namespace jq {
namespace {

using test::DbfBuilder;
using test::FieldSpec;
using test::job_record;
using test::JobInTerminal;
using test::JobKind;
using test::kJobsWithAScreen;
using test::shows_result_window_soon;

// A table before and after the job: whole records (deletion flag and
// fields), and how many records the job must count.
struct TableCase {
  std::string name;
  std::vector<FieldSpec> fields;
  std::vector<std::string> before;
  std::vector<std::string> after;
  long count;

  std::string bytes(const std::vector<std::string>& records) const {
    DbfBuilder table(fields);
    for (const auto& r : records) table.record(r);
    return table.bytes();
  }
};

void PrintTo(const TableCase& c, std::ostream* out) { *out << c.name; }

const std::vector<FieldSpec> kJobFields = {{"NAZWA", 'C', 10, 0}, {"KOPIE", 'N', 3, 0}, {"DATA", 'D', 8, 0}};

std::vector<TableCase> table_cases() {
  return {
      {"JobTable",
       kJobFields,
       {job_record(' ', "Faktura 1", "  0"), job_record(' ', "Faktura 2", "  1"), job_record(' ', "Zamowienie", "  2"),
        job_record(' ', "Oferta", "  5"), job_record(' ', "Pusta", "   "), job_record('*', "Usuniety", "  1"),
        job_record(' ', "Korekta", " -3"), job_record(' ', "Duzo", "999")},
       {job_record(' ', "Faktura 1", "  2"), job_record(' ', "Faktura 2", "  2"), job_record(' ', "Zamowienie", "  2"),
        job_record(' ', "Oferta", "  5"), job_record(' ', "Pusta", "  2"), job_record('*', "Usuniety", "  2"),
        job_record(' ', "Korekta", "  2"), job_record(' ', "Duzo", "999")},
       5},
      // N(5,2): 1.50 and 1.01 are greater than 1; 1.00 is not.
      {"KopieWithDecimals",
       {{"NAZWA", 'C', 4, 0}, {"KOPIE", 'N', 5, 2}},
       {" A    1.50", " B    1.00", " C    0.99", " D    1.01", " E   -0.50", " F        ", " G   10.00"},
       {" A    1.50", " B    2.00", " C    2.00", " D    1.01", " E    2.00", " F    2.00", " G   10.00"},
       4},
      // Blank reads as 0, a negative value is 1 or less: both set and
      // counted, in deleted records as in others; the flag stays.
      {"BlankNegativeAndDeleted",
       kJobFields,
       {job_record('*', "a", "   "), job_record('*', "b", "-12"), job_record('*', "c", "  3"),
        job_record(' ', "d", " -1"), job_record(' ', "e", "   ")},
       {job_record('*', "a", "  2"), job_record('*', "b", "  2"), job_record('*', "c", "  3"),
        job_record(' ', "d", "  2"), job_record(' ', "e", "  2")},
       4},
      // KOPIE last and one digit wide.
      {"OneDigitKopieLast",
       {{"NAZWA", 'C', 3, 0}, {"DATA", 'D', 8, 0}, {"KOPIE", 'N', 1, 0}},
       {" abc202601011", " def202601020", " ghi202601033", " jkl20260104 "},
       {" abc202601012", " def202601022", " ghi202601033", " jkl202601042"},
       3},
      {"NoKopieField",
       {{"NAZWA", 'C', 10, 0}, {"ILOSC", 'N', 3, 0}},
       {" bez kopii   0", " bez kopii   1"},
       {" bez kopii   0", " bez kopii   1"},
       0},
      {"EmptyTable", kJobFields, {}, {}, 0},
  };
}

class ConsoleJobTableTest : public ::testing::TestWithParam<std::tuple<TableCase, JobKind>> {};

TEST_P(ConsoleJobTableTest, TheResultWindowShowsTheCountAndTheTableHoldsKopie2) {
  const auto& [c, kind] = GetParam();
  JQ_REQUIRE_JOB(kind);
  test::TempDir folder;
  folder.write("jq.dbf", c.bytes(c.before));

  auto job = test::job_in_terminal(kind, folder.path());
  ASSERT_TRUE(job->wait_for_text("pozycji", test::start_patience_ms(kind))) << job->terminal().plain();
  const std::int64_t seen_ns = test::uptime_ns();
  EXPECT_TRUE(shows_result_window_soon(kind, *job, c.count));
  EXPECT_TRUE(job->running()) << "the window must wait for a key";

  // A key closes the window at once: well before its five seconds, which
  // had begun when the window was seen. The margin is the key's way on a
  // busy machine.
  job->terminal().send_keys({"x"});
  auto end = job->wait_for_end();
  ASSERT_TRUE(end.has_value()) << "the run did not end";
  EXPECT_LT((end->end_ns - seen_ns) / 1000000, 4500) << "a key did not close the window";
  EXPECT_EQ(end->exit_code, 0);
  EXPECT_EQ(job->error_output(), "");

  // The window is gone and the screen is as MAIN cleared it, cursor home.
  const test::TerminalScreen s = job->screen();
  EXPECT_TRUE(test::is_blank(s));
  EXPECT_EQ(s.cursor_row, 0);
  EXPECT_EQ(s.cursor_column, 0);
  EXPECT_TRUE(s.cursor_visible);
  EXPECT_TRUE(job->terminal_given_back());

  // Changed records hold KOPIE 2; every other byte, the header included,
  // is as it was. Nothing else is left in the folder.
  EXPECT_EQ(folder.read("jq.dbf"), c.bytes(c.after));
  EXPECT_EQ(test::folder_names(folder.path()), std::set<std::string>{"jq.dbf"});
}

INSTANTIATE_TEST_SUITE_P(Tables, ConsoleJobTableTest,
                         ::testing::Combine(::testing::ValuesIn(table_cases()), ::testing::ValuesIn(kJobsWithAScreen)),
                         test::CaseAndJobName());

class ConsoleJobTest : public ::testing::TestWithParam<JobKind> {};

TEST_P(ConsoleJobTest, WithoutAKeyTheWindowClosesByItselfAfterFiveSeconds) {
  const JobKind kind = GetParam();
  JQ_REQUIRE_JOB(kind);
  test::TempDir folder;
  DbfBuilder table = test::job_table();
  table.record(job_record(' ', "jeden", "  1"));
  folder.write("jq.dbf", table.bytes());

  auto job = test::job_in_terminal(kind, folder.path());
  ASSERT_TRUE(job->wait_for_text("pozycji", test::start_patience_ms(kind))) << job->terminal().plain();
  const std::int64_t seen_ns = test::uptime_ns();
  EXPECT_TRUE(shows_result_window_soon(kind, *job, 1));
  auto end = job->wait_for_end();
  ASSERT_TRUE(end.has_value()) << "the window never closed";
  EXPECT_EQ(end->exit_code, 0);
  // It waits about five seconds, and ends. The whole run holds the five
  // seconds; from the moment the window was seen (after it appeared) the
  // end comes within them, with room for a busy machine (and for wine's
  // console, which is slower to show the window in full).
  EXPECT_GE(end->duration_ms, 4500);
  EXPECT_LE((end->end_ns - seen_ns) / 1000000, test::runs_under_wine(kind) ? 12000 : 10000);
  EXPECT_TRUE(test::is_blank(job->screen()));
  EXPECT_EQ(folder.read("jq.dbf"), test::with_kopie(table.bytes(), table, 1, "  2"));
}

TEST_P(ConsoleJobTest, AltCWhileTheWindowWaitsEndsTheRunWithTheCancelReport) {
  // Started with the INFO switch, so the binding names itself first.
  const JobKind kind = GetParam();
  JQ_REQUIRE_JOB(kind);
  test::TempDir folder;
  DbfBuilder table = test::job_table();
  table.record(job_record(' ', "a", "  1")).record(job_record(' ', "b", "  4"));
  folder.write("jq.dbf", table.bytes());

  auto job = test::job_in_terminal(kind, folder.path(), {"//INFO"});
  ASSERT_TRUE(job->wait_for_text("pozycji", test::start_patience_ms(kind))) << job->terminal().plain();
  job->terminal().send_keys({"M-c"});
  // What ended the run shows in the report and on the screen, so the wait
  // is only a guard.
  auto end = job->wait_for_end();
  ASSERT_TRUE(end.has_value()) << "Alt+C did not end the run";
  EXPECT_EQ(end->exit_code, 0);
  EXPECT_TRUE(job->terminal_given_back());
  const std::string err = job->error_output();
  EXPECT_EQ(err.substr(0, err.find('\n') + 1), test::console_driver_name(kind) + "\r\n") << err;
  const std::size_t report = err.find("\r\nCancelled at: ");
  ASSERT_NE(report, std::string::npos) << err;
  const std::vector<std::string> chain = test::cancel_chain(err.substr(report));
  EXPECT_EQ(test::outermost(chain, 3), (std::vector<std::string>{"_OKNO_", "INIT_DBF", "MAIN"})) << err;
  // Nothing runs after the cancel: the window is not taken away.
  EXPECT_TRUE(test::shows_result_window(test::screen_of(kind, *job), 1));
  EXPECT_EQ(folder.read("jq.dbf"), test::with_kopie(table.bytes(), table, 1, "  2"));
  EXPECT_EQ(test::folder_names(folder.path()), std::set<std::string>{"jq.dbf"});
}

// The break while the "Open error" dialog waits, whichever choice is
// highlighted: the run ends as a break, with exit code 0 and the cancel
// report, and no error log (the highlighted choice was never chosen).
struct DialogBreakCase {
  std::string name;
  int highlighted;  // 0 Quit, 1 Retry, 2 Default
  bool by_signal;   // SIGTERM, the terminal's close event; else Alt+C
  JobKind kind;
};

void PrintTo(const DialogBreakCase& c, std::ostream* out) { *out << c.name << test::name_of(c.kind); }

std::vector<DialogBreakCase> dialog_break_cases() {
  std::vector<DialogBreakCase> cases;
  for (JobKind kind : kJobsWithAScreen) {
    cases.push_back({"QuitHighlightedAltC", 0, false, kind});
    cases.push_back({"DefaultHighlightedAltC", 2, false, kind});
  }
  // Wine's console in a terminal has no close event to give the Windows
  // job (wine_console_keys_test.cpp says where that is tested instead).
  cases.push_back({"RetryHighlightedSigterm", 1, true, JobKind::linux_in_terminal});
  return cases;
}

class ConsoleJobDialogBreakTest : public ::testing::TestWithParam<DialogBreakCase> {};

TEST_P(ConsoleJobDialogBreakTest, EndsTheRunAsABreak) {
  const DialogBreakCase& c = GetParam();
  JQ_REQUIRE_JOB(c.kind);
  test::TempDir folder;
  auto job = test::job_in_terminal(c.kind, folder.path());
  ASSERT_TRUE(job->wait_for_text("(DOS Error 2)", test::start_patience_ms(c.kind))) << job->terminal().plain();
  for (int i = 0; i < c.highlighted; ++i) job->terminal().send_keys({"Right"});
  ASSERT_TRUE(test::eventually(
      [&] {
        return test::highlighted_choice(test::screen_of(c.kind, *job), test::kMissingTableLines) == c.highlighted;
      },
      test::kPatienceMs))
      << job->terminal().plain();
  if (c.by_signal) {
    ASSERT_TRUE(job->signal(SIGTERM));
  } else {
    job->terminal().send_keys({"M-c"});
  }
  auto end = job->wait_for_end();
  ASSERT_TRUE(end.has_value()) << "the break did not end the run";
  EXPECT_EQ(end->exit_code, 0);
  EXPECT_TRUE(job->terminal_given_back());
  EXPECT_EQ(job->error_output().rfind("\r\nCancelled at: ", 0), 0u) << job->error_output();
  EXPECT_TRUE(test::folder_names(folder.path()).empty()) << "an error log was written";
}

INSTANTIATE_TEST_SUITE_P(Choices, ConsoleJobDialogBreakTest, ::testing::ValuesIn(dialog_break_cases()),
                         [](const auto& info) { return info.param.name + test::name_of(info.param.kind); });

INSTANTIATE_TEST_SUITE_P(Jobs, ConsoleJobTest, ::testing::ValuesIn(kJobsWithAScreen),
                         [](const auto& info) { return std::string(test::name_of(info.param)); });

}  // namespace
}  // namespace jq
