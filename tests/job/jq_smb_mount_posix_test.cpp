// The job on a share mounted by the Linux kernel's SMB client while a
// Windows workstation holds jq.dbf exclusively. The client fails the open
// with EBUSY, or ETXTBSY on newer kernels, where a local file system says
// nothing of the kind; injected here through the system-call table. The
// job must take the quiet path of a table in use elsewhere, as on Windows:
// no dialog, its one second of waiting, the count 0, the table untouched.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "console/alert.hpp"
#include "pass_fixture.hpp"
#include "platform/posix/file_syscalls.hpp"
#include "runtime/switches.hpp"

namespace jq {
namespace {

class SmbMountPassTest : public test::PassTest, public ::testing::WithParamInterface<int> {
 protected:
  // An error dialog, which the quiet path never shows, would end the run
  // as a quit does (HandlerQuit) instead of waiting for a key.
  SmbMountPassTest() {
    set_argument_vector({"jqjob", "//NOALERT"});
    reset_alert_switch();
  }
  ~SmbMountPassTest() override { set_argument_vector({"jqjob"}); }

  static inline int injected_ = 0;
};

TEST_P(SmbMountPassTest, ATableHeldByAWindowsWorkstationGivesZeroWithoutADialog) {
  write_table("jq.dbf", test::kopie_table({"  0", "  1"}));
  const std::string before = read_file("jq.dbf");
  platform::posix::FileSyscallsGuard guard;
  injected_ = GetParam();
  platform::posix::file_syscalls().open = [](const char*, int, unsigned) {
    errno = injected_;
    return -1;
  };
  EXPECT_EQ(run(1), window_line(0));  // NET_USE's one-second pause takes a key
  EXPECT_EQ(record_->shown_at_key.size(), 2u) << "one pause and the result window read a key, no dialog";
  EXPECT_EQ(read_file("jq.dbf"), before);
  EXPECT_EQ(NETERR().as_logical(), true);
}

INSTANTIATE_TEST_SUITE_P(OpenRefusals, SmbMountPassTest, ::testing::Values(EBUSY, ETXTBSY),
                         [](const auto& info) { return std::string(info.param == EBUSY ? "EBUSY" : "ETXTBSY"); });

}  // namespace
}  // namespace jq
