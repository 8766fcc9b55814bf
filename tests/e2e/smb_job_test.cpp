// jqjob on the file server's own folder (a terminal of the server, or a
// scheduled run there) while other workstations work on the same jq.dbf
// over SMB through Samba: SMB clients (support/smb_workstation.hpp) hold
// records, the header/append byte or the whole file, and append records,
// and the job is watched from outside (its screen in tmux, the table's
// bytes, the clients' own view of the file).
//
// Samba ("posix locking = yes") takes an SMB client's byte-range lock as
// a POSIX lock on the server's file as well, so the job and the clients
// see each other's record locks. Share modes do not cross: Samba keeps
// them to itself, so a plain exclusive SMB open does not keep the job
// out; what does is the share byte that jqjob takes at every open, on
// Windows too (there as an SMB lock).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/job_screens.hpp"
#include "support/job_tables.hpp"
#include "support/job_terminal.hpp"
#include "support/job_window_run.hpp"
#include "support/samba_server.hpp"
#include "support/smb_workstation.hpp"

namespace jq {
namespace {

using test::DbfBuilder;
using test::job_record;
using test::SmbWorkstation;

class SmbJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    JQ_REQUIRE_SAMBA(server_);
    folder_ = std::make_unique<test::ShareFolder>(server_);
  }

  // A workstation with jq.dbf of this test's folder open.
  std::unique_ptr<SmbWorkstation> workstation(int share_access = SmbWorkstation::kShareReadWrite) {
    auto client = std::make_unique<SmbWorkstation>(server_);
    EXPECT_TRUE(client->opened(folder_->share_path("jq.dbf"), share_access));
    return client;
  }

  test::SambaServer server_;
  std::unique_ptr<test::ShareFolder> folder_;
};

std::string with_kopie_two(std::string bytes, const DbfBuilder& table, const std::vector<std::uint32_t>& records) {
  for (std::uint32_t n : records) bytes = test::with_kopie(bytes, table, n, "  2");
  return bytes;
}

TEST_F(SmbJobTest, ARecordAWorkstationHoldsIsLeftUnchangedButCounted) {
  const DbfBuilder table = test::three_record_table();
  folder_->write("jq.dbf", table.bytes());
  auto client = workstation();
  ASSERT_EQ(client->lock_record(2), "ok");

  const test::WindowRun run = test::run_to_window(*folder_, table, 3);
  EXPECT_TRUE(test::ended_cleanly(run));
  const std::string expected = with_kopie_two(table.bytes(), table, {1, 3});
  EXPECT_EQ(folder_->read("jq.dbf"), expected);
  // The workstation sees the same bytes through the server.
  EXPECT_EQ(client->read_all(), expected);
  // Its second of retries on record 2 lies between the writes of records
  // 1 and 3.
  ASSERT_TRUE(run.first_to_third_ms.has_value()) << "the writes of records 1 and 3 were not seen apart";
  const std::int64_t retries = *run.first_to_third_ms;
  EXPECT_GE(retries, 800) << "gave the locked record up too soon";
  EXPECT_LE(retries, 4000) << "kept trying the locked record too long";
  // The workstation still holds its record: the job let go of its own
  // locks only.
  auto other = workstation();
  EXPECT_EQ(other->lock_record(2), SmbWorkstation::kLockConflict);
}

TEST_F(SmbJobTest, TheHeaderByteAWorkstationHoldsDoesNotHoldUpThePass) {
  // The pass appends nothing, so it never asks for the header/append
  // byte: a workstation holding it for the whole run (as during a long
  // append) delays nothing. A wait on it would never end.
  const DbfBuilder table = test::three_record_table();
  folder_->write("jq.dbf", table.bytes());
  auto client = workstation();
  ASSERT_EQ(client->lock(SmbWorkstation::header_offset(), 1), "ok");

  const test::WindowRun run = test::run_to_window(*folder_, table, 3);
  EXPECT_TRUE(test::ended_cleanly(run));
  const std::string expected = with_kopie_two(table.bytes(), table, {1, 2, 3});
  EXPECT_EQ(folder_->read("jq.dbf"), expected);
  EXPECT_EQ(client->read_all(), expected);
  // No gap for retries between the records either: where the watcher saw
  // the writes of records 1 and 3 apart at all, they came close together.
  if (run.first_to_third_ms) {
    EXPECT_LT(*run.first_to_third_ms, 800);
  }
}

// A workstation that opens jq.dbf with share access 0 (exclusive).
struct ExclusiveOpen {
  const char* name;
  bool share_byte;  // also locks the share byte, as jqjob.exe does
  long count;       // the count in the job's window
};

void PrintTo(const ExclusiveOpen& c, std::ostream* out) { *out << c.name; }

const ExclusiveOpen kExclusiveOpens[] = {
    // Samba refuses other SMB opens, but its share modes never reach the
    // server's own file system: the job opens the table and takes every
    // record on under the workstation's exclusive open.
    {"APlainExclusiveOpenDoesNotKeepTheJobOut", false, 3},
    // The share byte, locked over SMB, is a POSIX lock on the server's
    // file: the job's open is refused as a sharing violation and it takes
    // the quiet path (one second, the count 0, nothing changed).
    {"AnExclusiveOpenWithTheShareByteKeepsTheJobOut", true, 0},
};

class SmbExclusiveOpenTest : public SmbJobTest, public ::testing::WithParamInterface<ExclusiveOpen> {};

TEST_P(SmbExclusiveOpenTest, WhatTheJobOnTheServerDoes) {
  const ExclusiveOpen& c = GetParam();
  const DbfBuilder table = test::three_record_table();
  folder_->write("jq.dbf", table.bytes());
  auto holder = workstation(SmbWorkstation::kShareNone);
  if (c.share_byte) {
    ASSERT_EQ(holder->lock(SmbWorkstation::kShareByte, 1), "ok");
  }
  // The exclusive open is real among SMB clients.
  auto other = std::make_unique<SmbWorkstation>(server_);
  ASSERT_TRUE(other->ready()) << other->start_answer();
  EXPECT_EQ(other->open(folder_->share_path("jq.dbf"), SmbWorkstation::kShareReadWrite),
            SmbWorkstation::kSharingViolation);

  const test::WindowRun run = test::run_to_window(*folder_, table, c.count);
  EXPECT_TRUE(test::ended_cleanly(run));
  const std::string expected = c.count == 0 ? table.bytes() : with_kopie_two(table.bytes(), table, {1, 2, 3});
  EXPECT_EQ(folder_->read("jq.dbf"), expected);
  EXPECT_EQ(holder->read_all(), expected);
  if (c.count == 0) {
    EXPECT_GE(run.window_after_ms, 1000) << "gave the open up too soon";
  }
}

INSTANTIATE_TEST_SUITE_P(Opens, SmbExclusiveOpenTest, ::testing::ValuesIn(kExclusiveOpens),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jq
