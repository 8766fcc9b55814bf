// A workstation appends records over SMB, under the table's append
// protocol (support/smb_client.py: the header/append byte, the count from
// the file size, the new record's lock, the record, the header's count,
// the unlocks), while jqjob walks a large table on the file server's own
// folder. Every appended record must arrive whole, the header's count
// must match the records in the file, and the appended records the job
// reached (it re-counts the records from the file size when it passes the
// end it knew) must have been taken on, as its count says.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "support/job_screens.hpp"
#include "support/job_tables.hpp"
#include "support/job_terminal.hpp"
#include "support/samba_server.hpp"
#include "support/smb_workstation.hpp"

namespace jq {
namespace {

using test::DbfBuilder;
using test::job_record;
using test::SmbWorkstation;

// Large enough that the job walks it for a while; a second workstation
// holds the record in the middle and the last few, so the job also spends
// about a second on each before it reaches the end: time enough for the
// first append however slowly a busy machine lets the test go on.
constexpr std::uint32_t kRecords = 20000;
constexpr std::uint32_t kHeldMiddle = kRecords / 2;
constexpr std::uint32_t kHeldAtTheEnd = 5;
constexpr std::uint32_t kAppends = 20;

bool held(std::uint32_t n) { return n == kHeldMiddle || n > kRecords - kHeldAtTheEnd; }

DbfBuilder large_table() {
  DbfBuilder table = test::job_table();
  for (std::uint32_t n = 1; n <= kRecords; ++n) table.record(job_record(' ', "r" + std::to_string(n), "  0"));
  return table;
}

std::string appended_record(std::uint32_t i, const std::string& kopie) {
  return job_record(' ', "dopisany" + std::to_string(i), kopie);
}

// The count in the job's result window; -1 when none is shown.
long shown_count(const std::string& screen_text) {
  const std::string word = "Zmienielem";
  const std::size_t at = screen_text.find(word);
  if (at == std::string::npos) return -1;
  try {
    return std::stol(screen_text.substr(at + word.size(), 6));
  } catch (...) {
    return -1;
  }
}

// Where two table files first differ, as a record number and the bytes
// of that record in each; empty when they are the same. (The files are
// too large to print whole.)
std::string first_difference(const std::string& got, const std::string& wanted, const DbfBuilder& table) {
  if (got == wanted) return "";
  std::size_t at = 0;
  while (at < got.size() && at < wanted.size() && got[at] == wanted[at]) ++at;
  if (at < table.header_length()) return "header byte " + std::to_string(at);
  const std::size_t n = (at - table.header_length()) / table.record_length() + 1;
  const std::size_t start = table.record_offset(static_cast<std::uint32_t>(n));
  return "record " + std::to_string(n) + ": '" + got.substr(start, table.record_length()) + "', wanted '" +
         wanted.substr(start, table.record_length()) + "'";
}

TEST(SmbAppendTest, RecordsAppendedOverSmbDuringThePassAreWholeCountedAndTakenOn) {
  test::SambaServer server;
  JQ_REQUIRE_SAMBA(server);
  test::ShareFolder folder(server);
  const DbfBuilder table = large_table();
  folder.write("jq.dbf", table.bytes());
  const std::string path = folder.file("jq.dbf");
  auto kopie_on_server = [&](std::uint32_t n) {
    return test::file_bytes(path, table.record_offset(n) + table.field_offset("KOPIE"), 3);
  };

  SmbWorkstation holder(server);
  ASSERT_TRUE(holder.opened(folder.share_path("jq.dbf")));
  ASSERT_EQ(holder.lock_record(kHeldMiddle), "ok");
  for (std::uint32_t n = kRecords - kHeldAtTheEnd + 1; n <= kRecords; ++n) ASSERT_EQ(holder.lock_record(n), "ok");
  SmbWorkstation appender(server);
  ASSERT_TRUE(appender.opened(folder.share_path("jq.dbf")));

  test::JobInTerminal job(folder.path());
  ASSERT_TRUE(test::eventually([&] { return kopie_on_server(1) == "  2"; }, test::kPatienceMs))
      << job.terminal().plain();
  // Until the job has written the last record before the held ones, it has
  // not got to the end of the table: it will count the records again there
  // and see every record appended by then.
  bool first_before_the_end = false;
  for (std::uint32_t i = 1; i <= kAppends; ++i) {
    ASSERT_EQ(appender.append(appended_record(i, "  1")), "ok " + std::to_string(kRecords + i));
    if (i == 1) first_before_the_end = kopie_on_server(kRecords - kHeldAtTheEnd) == "  0";
  }
  const bool all_before_the_end = kopie_on_server(kRecords - kHeldAtTheEnd) == "  0";
  ASSERT_TRUE(first_before_the_end) << "the job reached the end of the table before the first append was done";

  ASSERT_TRUE(job.wait_for_text("pozycji")) << job.terminal().plain();
  const std::string screen_text = job.terminal().plain();
  EXPECT_EQ(screen_text.find("Error"), std::string::npos) << screen_text;
  const long count = shown_count(screen_text);
  EXPECT_TRUE(test::shows_result_window(job.screen(), count));
  job.terminal().send_keys({"x"});
  const auto end = job.wait_for_end();
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->exit_code, 0);
  EXPECT_EQ(job.error_output(), "");

  // Every record of the table counted (the held ones too), and the
  // appended ones the job reached: the first `reached` of them, all of
  // them when the appends were done before the job got to the end.
  const long reached = count - static_cast<long>(kRecords);
  EXPECT_GE(reached, 1);
  EXPECT_LE(reached, static_cast<long>(kAppends));
  if (all_before_the_end) {
    EXPECT_EQ(reached, static_cast<long>(kAppends));
  }

  // The file as the appending workstation sees it: the table's records
  // taken on except the held ones, the appended records whole, those the
  // job reached taken on, the end-of-file byte after the last, and the
  // header's count that of the records.
  const std::optional<std::string> seen = appender.read_all();
  ASSERT_TRUE(seen.has_value());
  std::string expected = table.bytes();
  expected.pop_back();  // the end-of-file byte, written again after the appended records
  for (std::uint32_t n = 1; n <= kRecords; ++n) {
    if (!held(n)) expected = test::with_kopie(expected, table, n, "  2");
  }
  for (std::uint32_t i = 1; i <= kAppends; ++i) {
    expected += appended_record(i, static_cast<long>(i) <= reached ? "  2" : "  1");
  }
  expected += '\x1A';
  expected.replace(4, 4, test::le32(kRecords + kAppends));
  ASSERT_EQ(seen->size(), expected.size());
  // The date of the last update is the appending workstation's today.
  expected.replace(1, 3, seen->substr(1, 3));
  EXPECT_EQ(first_difference(*seen, expected, table), "");
  EXPECT_EQ(first_difference(folder.read("jq.dbf"), *seen, table), "")
      << "the server's file and the workstation's view";
}

}  // namespace
}  // namespace jq
