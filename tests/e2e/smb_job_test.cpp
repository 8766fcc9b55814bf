// jqjob on the file server's own folder (a terminal of the server, or a
// scheduled run there) while an SMB client (support/smb_workstation.hpp)
// works on the same jq.dbf through Samba, where SMB differs from the other
// kinds of workstation. The job is watched from outside (its screen in
// tmux, the table's bytes, the client's own view of the file). What the
// job does beside every kind of other program, SMB clients among them
// (held records, the header byte, exclusive opens), is office_job_test.cpp.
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
#include <string>

#include "support/job_launcher.hpp"
#include "support/job_screens.hpp"
#include "support/job_tables.hpp"
#include "support/samba_server.hpp"
#include "support/smb_workstation.hpp"

namespace jq {
namespace {

using test::DbfBuilder;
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

TEST_F(SmbJobTest, APlainExclusiveOpenDoesNotKeepTheJobOut) {
  // A workstation opens jq.dbf with share access 0 and nothing more. Samba
  // refuses other SMB opens, but its share modes never reach the server's
  // own file system: the job opens the table and takes every record on
  // under the workstation's exclusive open. (With the share byte locked
  // as well, as jqjob.exe does, the job is kept out: office_job_test.cpp.)
  const DbfBuilder table = test::three_record_table();
  folder_->write("jq.dbf", table.bytes());
  auto holder = workstation(SmbWorkstation::kShareNone);
  // The exclusive open is real among SMB clients.
  auto other = std::make_unique<SmbWorkstation>(server_);
  ASSERT_TRUE(other->ready()) << other->start_answer();
  EXPECT_EQ(other->open(folder_->share_path("jq.dbf"), SmbWorkstation::kShareReadWrite),
            SmbWorkstation::kSharingViolation);

  EXPECT_TRUE(test::start_job(test::JobKind::linux_in_terminal, folder_->path())->ends_cleanly_showing(3));
  std::string expected = table.bytes();
  for (std::uint32_t n : {1u, 2u, 3u}) expected = test::with_kopie(expected, table, n, "  2");
  EXPECT_EQ(folder_->read("jq.dbf"), expected);
  EXPECT_EQ(holder->read_all(), expected);
}

}  // namespace
}  // namespace jq
