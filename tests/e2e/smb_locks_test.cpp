// The table engine on the file server's own folder, as jqjob runs there,
// and a workstation reaching the same table over SMB through Samba
// ("posix locking = yes"): the record locks the engine takes as the job
// takes them (RLOCK on the current record) are open-file-description locks
// on the server's file, and Samba, asked for an SMB byte-range lock, takes
// the same POSIX lock; so each side is refused the other's record, at
// exactly its byte, and a lock the client waits for is granted when the
// engine lets go. The SMB client is support/smb_workstation.hpp.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "runtime/settings.hpp"
#include "support/error_recorder.hpp"
#include "support/job_tables.hpp"
#include "support/samba_server.hpp"
#include "support/smb_workstation.hpp"
#include "table/dbcmd.hpp"
#include "table/lock_layout.hpp"
#include "table/work_areas.hpp"

namespace jq {
namespace {

using test::SmbWorkstation;

constexpr LockRange kFileLock = file_lock_range(lock_schemes::kScheme1);
constexpr std::uint64_t kShareByte = SmbWorkstation::kShareByte;

class SmbLocksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    JQ_REQUIRE_SAMBA(server_);
    folder_ = std::make_unique<test::ShareFolder>(server_);
    folder_->write("jq.dbf", test::three_record_table().bytes());
    create_settings();
    reset_table_state();
    start_table_drivers();
    client_ = std::make_unique<SmbWorkstation>(server_);
    ASSERT_TRUE(client_->opened(folder_->share_path("jq.dbf")));
  }
  void TearDown() override { reset_table_state(); }

  // The table opened on the server as the job opens it (shared, in the
  // current area), standing on record n.
  void engine_opens(bool shared) {
    DBUSEAREA(Item(false), Item(), Item(folder_->file("jq.dbf")), Item("jq"), Item(shared), Item(false));
  }
  void engine_on_record(std::uint32_t n) {
    engine_opens(true);
    ASSERT_FALSE(NETERR().as_logical());
    DBSKIP(Item(static_cast<int>(n) - 1));
    ASSERT_EQ(RECNO().as_double(), n);
  }
  bool engine_locks() { return RLOCK().as_logical(); }

  test::SambaServer server_;
  std::unique_ptr<test::ShareFolder> folder_;
  test::ErrorRecorder errors_;
  std::unique_ptr<SmbWorkstation> client_;
};

TEST_F(SmbLocksTest, ARecordTheEngineHoldsIsRefusedToTheClientOnExactlyThatByte) {
  engine_on_record(2);
  ASSERT_TRUE(engine_locks());

  EXPECT_EQ(client_->lock_record(2), SmbWorkstation::kLockConflict);
  // Its neighbours, the header/append byte and a shared lock elsewhere are
  // free; the whole table is not.
  for (std::uint64_t free_byte :
       {SmbWorkstation::record_offset(1), SmbWorkstation::record_offset(3), SmbWorkstation::header_offset()}) {
    EXPECT_EQ(client_->lock(free_byte, 1), "ok") << free_byte;
    ASSERT_EQ(client_->unlock(free_byte, 1), "ok");
  }
  EXPECT_EQ(client_->lock(kFileLock.offset, kFileLock.length), SmbWorkstation::kLockConflict);
  // A shared lock on the record's byte is refused as well: the engine's
  // record lock is exclusive.
  EXPECT_EQ(client_->lock(SmbWorkstation::record_offset(2), 1, "now", "shared"), SmbWorkstation::kLockConflict);

  DBUNLOCK();
  EXPECT_EQ(client_->lock_record(2), "ok");
  EXPECT_TRUE(errors_.empty());
}

TEST_F(SmbLocksTest, AClientWaitingForTheRecordGetsItWhenTheEngineLetsGo) {
  engine_on_record(2);
  ASSERT_TRUE(engine_locks());

  ASSERT_TRUE(client_->dialogue().send("lock " + std::to_string(SmbWorkstation::record_offset(2)) + " 1 wait"));
  // The server has queued the request: only now does the engine let go.
  ASSERT_EQ(client_->dialogue().read_line(test::kPatienceMs).value_or(""), "pending");
  DBUNLOCK();
  EXPECT_EQ(client_->dialogue().read_line(test::kPatienceMs).value_or(""), "ok");
  // The record is the client's now.
  EXPECT_FALSE(engine_locks());
}

TEST_F(SmbLocksTest, ARecordTheClientHoldsIsRefusedToTheEngine) {
  ASSERT_EQ(client_->lock_record(2), "ok");
  engine_on_record(1);
  EXPECT_TRUE(engine_locks());
  DBSKIP(Item(1));
  EXPECT_FALSE(engine_locks());
  DBSKIP(Item(1));
  EXPECT_TRUE(engine_locks());

  ASSERT_EQ(client_->unlock_record(2), "ok");
  DBSKIP(Item(-1));
  EXPECT_TRUE(engine_locks());
  EXPECT_TRUE(errors_.empty());
}

TEST_F(SmbLocksTest, ShareModesStayInsideSambaWhileTheShareByteCrosses) {
  // The engine's shared open on the server does not keep an exclusive SMB
  // open out: Samba's share modes are its own.
  engine_opens(true);
  ASSERT_FALSE(NETERR().as_logical());
  ASSERT_EQ(client_->close(), "ok");
  EXPECT_EQ(client_->open(folder_->share_path("jq.dbf"), SmbWorkstation::kShareNone), "ok");
  // The share byte does cross: the engine's open holds it shared, so a
  // workstation's exclusive open that follows the same rule (jqjob.exe)
  // is refused, and a shared one goes along.
  EXPECT_EQ(client_->lock(kShareByte, 1), SmbWorkstation::kLockConflict);
  EXPECT_EQ(client_->lock(kShareByte, 1, "now", "shared"), "ok");
  DBCLOSEAREA();
  ASSERT_EQ(client_->unlock(kShareByte, 1), "ok");

  // Held exclusively by the workstation, it refuses the engine's open as
  // a sharing violation: the quiet path (default answer, NETERR).
  ASSERT_EQ(client_->lock(kShareByte, 1), "ok");
  engine_opens(true);
  EXPECT_TRUE(NETERR().as_logical());
  ASSERT_EQ(errors_.errors().size(), 1u);
  EXPECT_EQ(errors_.last().gencode, 21);
  EXPECT_EQ(errors_.last().oscode, 32);
}

}  // namespace
}  // namespace jq
