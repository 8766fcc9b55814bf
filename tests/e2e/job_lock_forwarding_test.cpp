// The job on a FUSE mount (bindfs) of the table's folder, run without a
// terminal. With lock forwarding the FUSE daemon takes every lock of the
// mount as its own, so no lock taken through the mount keeps anybody out:
// the job finds that out when it opens the table and refuses it with the
// lock failure (exit code 1, the error log, the line on standard error),
// whether another program holds the table or a record through the mount or
// nobody does, and changes nothing. Without forwarding the kernel keeps
// the locks of the mount apart: the job works there as anywhere, and a
// table held elsewhere is refused quietly as anywhere.
//
// The mount needs bindfs, /dev/fuse, and root or fusermount; where the
// machine cannot mount, the test skips with the reason.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "support/file_read.hpp"
#include "support/job_screens.hpp"
#include "support/job_tables.hpp"
#include "support/job_terminal.hpp"
#include "support/subprocess.hpp"
#include "support/table_lock_holder.hpp"
#include "support/temp_dir.hpp"

namespace jq {
namespace {

using test::DbfBuilder;
using test::job_record;

// A bindfs mount of `source` on `point` for the object's life.
class BindfsMount {
 public:
  BindfsMount(const std::filesystem::path& source, const std::filesystem::path& point, bool forward_locks)
      : point_(point) {
    if (!std::filesystem::exists("/usr/bin/bindfs")) {
      why_not_ = "bindfs is not installed (scripts/setup.sh installs it)";
      return;
    }
    if (!std::filesystem::exists("/dev/fuse")) {
      why_not_ = "there is no /dev/fuse";
      return;
    }
    std::vector<std::string> argv = {"/usr/bin/bindfs"};
    // Lock forwarding asks for the daemon's threaded mode.
    if (forward_locks) argv.insert(argv.end(), {"--multithreaded", "--enable-lock-forwarding"});
    argv.insert(argv.end(), {source.string(), point.string()});
    const test::RunResult run = test::run_program(argv);
    // bindfs returns once the mount is there (the daemon goes on alone).
    if (run.exit_code != 0 || !mounted()) {
      why_not_ = "bindfs could not mount here: " + run.err;
      return;
    }
    mounted_ = true;
  }
  ~BindfsMount() {
    if (mounted_ && test::run_program({"/usr/bin/fusermount", "-u", point_.string()}).exit_code != 0) {
      test::run_program({"/usr/bin/fusermount", "-u", "-z", point_.string()});
    }
  }
  BindfsMount(const BindfsMount&) = delete;
  BindfsMount& operator=(const BindfsMount&) = delete;

  // Why the mount is not there; empty when it is.
  const std::string& unavailable() const { return why_not_; }

 private:
  // A mount point lies on another device than its parent.
  bool mounted() const {
    struct stat at {};
    struct stat parent {};
    return ::stat(point_.c_str(), &at) == 0 && ::stat(point_.parent_path().c_str(), &parent) == 0 &&
           at.st_dev != parent.st_dev;
  }

  std::filesystem::path point_;
  bool mounted_ = false;
  std::string why_not_;
};

enum class Other { nobody, holds_the_table, holds_record_one };

struct MountCase {
  const char* name;
  bool forward_locks;
  Other other;
  int exit_code;
  // The error stream, "@" standing for the mount point's path.
  const char* err;
  bool changed;  // KOPIE set to 2 in both records
};

void PrintTo(const MountCase& c, std::ostream* out) { *out << c.name; }

class JobOnAFuseMountTest : public ::testing::TestWithParam<MountCase> {};

std::string with_folder(std::string text, const std::string& folder) {
  for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, folder);
  return text;
}

TEST_P(JobOnAFuseMountTest, RefusesTheTableWhereLocksAreNotKeptApart) {
  const MountCase& c = GetParam();
  test::TempDir outer;
  const std::filesystem::path source = outer.path() / "source";
  const std::filesystem::path point = outer.path() / "mount";
  std::filesystem::create_directory(source);
  std::filesystem::create_directory(point);
  DbfBuilder table = test::job_table();
  table.record(job_record(' ', "a", "  0")).record(job_record(' ', "b", "  1"));
  const std::string before = table.bytes();
  std::ofstream(source / "jq.dbf", std::ios::binary) << before;

  const BindfsMount mount(source, point, c.forward_locks);
  if (!mount.unavailable().empty()) GTEST_SKIP() << mount.unavailable();

  // Another program through the same mount.
  std::optional<test::TableLockHolder> other;
  if (c.other != Other::nobody) {
    other.emplace((point / "jq.dbf").string());
    ASSERT_TRUE(other->open_shared());
    if (c.other == Other::holds_the_table) {
      ASSERT_TRUE(other->open_exclusive());
    }
    if (c.other == Other::holds_record_one) {
      ASSERT_TRUE(other->lock_record(1));
    }
  }

  const std::string folder = std::filesystem::canonical(point).string();
  const test::RunResult run = test::run_program({test::job_program()}, test::RunOptions{.folder = folder});
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, c.exit_code);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, with_folder(c.err, folder));
  std::string expected = before;
  if (c.changed) {
    for (std::uint32_t n : {1u, 2u}) expected = test::with_kopie(expected, table, n, "  2");
  }
  EXPECT_EQ(test::read_file(source / "jq.dbf"), expected);
  if (c.exit_code == 1) {
    const std::string log = test::read_file(source / "error.log");
    EXPECT_NE(log.find("\r\nSystem Code .....: 1023\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\r\nDescription .....: Locks not kept apart\r\n"), std::string::npos) << log;
  } else {
    EXPECT_EQ(test::folder_names(source), std::set<std::string>{"jq.dbf"});
  }
}

const char* const kLockFailure = "Error DBFNTX/1023  Locks not kept apart: jq.dbf; report written to @/error.log\n";

INSTANTIATE_TEST_SUITE_P(
    Mounts, JobOnAFuseMountTest,
    ::testing::Values(MountCase{"ForwardedNobodyElse", true, Other::nobody, 1, kLockFailure, false},
                      MountCase{"ForwardedTheTableHeldExclusively", true, Other::holds_the_table, 1, kLockFailure,
                                false},
                      MountCase{"ForwardedARecordHeld", true, Other::holds_record_one, 1, kLockFailure, false},
                      MountCase{"KeptApartNobodyElse", false, Other::nobody, 0, "", true},
                      MountCase{"KeptApartTheTableHeldExclusively", false, Other::holds_the_table, 0,
                                "@/jq.dbf: in use elsewhere (DOS Error 32); not opened, nothing was changed\n", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jq
