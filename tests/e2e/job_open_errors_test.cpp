// The Linux job on a table it cannot use: a corrupt table shows the
// corruption dialog; a header that cannot be read is read again on Retry,
// a field list that makes no sense is refused whatever the answer, and
// the run goes on with a count of 0. The missing table's dialog, for the
// Linux job and the Windows one alike, is office_console_errors_test.cpp.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/job_launcher.hpp"
#include "support/job_screens.hpp"
#include "support/job_tables.hpp"
#include "support/job_terminal.hpp"
#include "support/temp_dir.hpp"

namespace jq {
namespace {

using test::BeforeTheWindow;
using test::DbfBuilder;
using test::job_record;
using test::JobInTerminal;
using test::JobKind;

std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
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
  ASSERT_TRUE(test::shows_dialog_soon(JobKind::linux_in_terminal, job, lines));
  job.record_output();
  job.terminal().send_keys({"r"});
  if (GetParam().retry_reads_again) {
    ASSERT_TRUE(test::eventually([&] { return occurrences(job.recorded_output(), "Corruption detected") > 0; },
                                 test::kPatienceMs))
        << "Retry did not read the header again";
    EXPECT_TRUE(test::shows_dialog_soon(JobKind::linux_in_terminal, job, lines));
    job.terminal().send_keys({"d"});
  }
  // Either way the open has failed: one second later the count is 0.
  EXPECT_TRUE(test::a_key_closes_the_window(JobKind::linux_in_terminal, job, 0, BeforeTheWindow::an_answered_dialog));
  EXPECT_EQ(occurrences(job.recorded_output(), "Corruption detected"), GetParam().retry_reads_again ? 1u : 0u);
  EXPECT_EQ(folder.read("jq.dbf"), GetParam().bytes);
  EXPECT_EQ(test::folder_names(folder.path()), std::set<std::string>{"jq.dbf"});
}

INSTANTIATE_TEST_SUITE_P(Tables, JobCorruptTableTest, ::testing::ValuesIn(corrupt_cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace jq
