// What a run without a screen (a new session, no terminal, standard input
// from /dev/null, as cron and systemd start it) says about the runs that
// would otherwise look like a run with nothing to do, and about a report
// it could not leave:
//   - the table refused by the system (another program holds it for itself,
//     the job's user may not write it, it lies on a read-only mount): the
//     run ends with exit code 0 as on a screen, nothing changed, no
//     error.log, and one line on standard error naming the table, why, and
//     that nothing was changed;
//   - a disk with no room for the report (a file-size limit of 0, a full
//     64 KB tmpfs): the report is not left behind as an empty or partial
//     file, and the line says it could not be written;
//   - an error.log the user may not replace: the line says it could not be
//     written (it was there), not that it could not be created.
// The cases that need another user or a mount of their own need root here
// (without it, a file the user may not write is made by taking the write
// permission away, which binds root not at all) and skip with the reason
// where the machine refuses them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/job_tables.hpp"
#include "support/job_terminal.hpp"
#include "support/subprocess.hpp"
#include "support/table_lock_holder.hpp"
#include "support/temp_dir.hpp"

namespace jq {
namespace {

using test::DbfBuilder;
using test::job_record;

// The folder as the job's getcwd names it (the system's temporary folder
// may be reached through a link).
std::string real_folder(const std::filesystem::path& folder) { return std::filesystem::canonical(folder).string(); }

DbfBuilder two_records() {
  DbfBuilder table = test::job_table();
  table.record(job_record(' ', "a", "  0")).record(job_record(' ', "b", "  1"));
  return table;
}

void expect_ended_by_itself(const test::RunResult& run) {
  EXPECT_FALSE(run.timed_out) << "the job hung and was killed at the deadline";
  EXPECT_EQ(run.signal, 0);
}

bool is_root() { return ::geteuid() == 0; }

// The prefix of a shell command that runs it as a user other than the
// files' owner: root writes any file, so as root the job runs as nobody;
// anyone else is bound by the permissions taken away.
std::string as_a_user_bound_by_permissions() {
  return is_root() ? "setpriv --reuid=65534 --regid=65534 --clear-groups -- " : "";
}

// Why a mount of the test's own (in a mount namespace of its own, gone
// with the last process in it) cannot be made here; empty when it can.
std::string private_mounts_unavailable() {
  if (!is_root()) return "a mount of the test's own needs root (unshare -m)";
  test::TempDir point;
  const test::RunResult probe = test::run_program(
      {"/usr/bin/unshare", "-m", "--", "mount", "-t", "tmpfs", "-o", "size=64k", "none", point.path().string()});
  if (probe.exit_code != 0) return "this machine refuses a mount in a namespace of its own: " + probe.err;
  return "";
}

// A command line run in the folder, in a session of its own with no
// terminal; `script` may use "$0" (the folder) and "$1" (the job).
test::RunResult run_script(const test::TempDir& folder, const std::string& script) {
  return test::run_program({"/bin/sh", "-c", script, real_folder(folder.path()), test::job_program()},
                           test::RunOptions{.folder = folder.path().string()});
}

struct RefusedCase {
  std::string name;
  // Prepares the folder (and another program, where the case has one) and
  // returns the command line that runs the job there; nothing to skip,
  // with the reason in `skip`.
  std::function<std::optional<std::string>(const test::TempDir&, std::optional<test::TableLockHolder>& other,
                                           std::string& skip)>
      prepare;
  std::string reason;  // as the line gives it
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class JobRefusedTableWithoutTerminalTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(JobRefusedTableWithoutTerminalTest, EndsWithZeroAndOneLineThatNothingWasChanged) {
  const RefusedCase& c = GetParam();
  test::TempDir folder;
  const std::string before = two_records().bytes();
  folder.write("jq.dbf", before);
  std::optional<test::TableLockHolder> other;
  std::string skip;
  const std::optional<std::string> script = c.prepare(folder, other, skip);
  if (!script) GTEST_SKIP() << skip;

  const test::RunResult run = run_script(folder, *script);
  expect_ended_by_itself(run);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, real_folder(folder.path()) + "/jq.dbf: " + c.reason + "; not opened, nothing was changed\n");
  EXPECT_EQ(folder.read("jq.dbf"), before);
  EXPECT_EQ(test::folder_names(folder.path()), std::set<std::string>{"jq.dbf"});
}

std::vector<RefusedCase> refused_cases() {
  return {
      {"HeldExclusivelyByAnotherProgram",
       [](const test::TempDir& folder, std::optional<test::TableLockHolder>& other,
          std::string&) -> std::optional<std::string> {
         other.emplace(folder.file("jq.dbf"));
         if (!other->open_exclusive()) {
           ADD_FAILURE() << "another program could not hold the table";
           return std::nullopt;
         }
         return "exec \"$1\"";
       },
       "in use elsewhere (DOS Error 32)"},
      {"NotWritableByTheJobsUser",
       [](const test::TempDir& folder, std::optional<test::TableLockHolder>&,
          std::string&) -> std::optional<std::string> {
         std::filesystem::permissions(folder.path() / "jq.dbf", std::filesystem::perms::owner_read |
                                                                    std::filesystem::perms::group_read |
                                                                    std::filesystem::perms::others_read);
         return as_a_user_bound_by_permissions() + "\"$1\"";
       },
       "access denied (DOS Error 5)"},
      {"OnAReadOnlyMount",
       [](const test::TempDir&, std::optional<test::TableLockHolder>&,
          std::string& skip) -> std::optional<std::string> {
         skip = private_mounts_unavailable();
         if (!skip.empty()) return std::nullopt;
         // The folder mounted read-only over itself; the job started in
         // it afterwards (a folder entered before the mount is the old one).
         return "unshare -m -- sh -c 'mount --bind -o ro \"$0\" \"$0\" && cd \"$0\" && exec \"$1\"' \"$0\" \"$1\"";
       },
       "access denied (DOS Error 5)"},
  };
}

INSTANTIATE_TEST_SUITE_P(Refusals, JobRefusedTableWithoutTerminalTest, ::testing::ValuesIn(refused_cases()),
                         [](const auto& info) { return info.param.name; });

// With room for nothing at all (a file-size limit of 0): the record cannot
// be written, nor can the report; no empty error.log is left behind.
TEST(JobWithoutRoomForItsReportTest, AFileSizeLimitOfZero) {
  test::TempDir folder;
  const std::string before = two_records().bytes();
  folder.write("jq.dbf", before);
  // The limit binds the job alone: its standard error reaches the test's
  // capture file through a pipe and cat, which writes without the limit.
  const test::RunResult run =
      test::run_program({"/bin/bash", "-c", "(ulimit -f 0 && exec \"$1\") 2>&1 | cat >&2; exit ${PIPESTATUS[0]}",
                         real_folder(folder.path()), test::job_program()},
                        test::RunOptions{.folder = folder.path().string()});
  expect_ended_by_itself(run);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Error DBFNTX/1011  Write error: jq.dbf (DOS Error 112); no report written: " +
                         real_folder(folder.path()) + "/error.log could not be written (DOS Error 112)\n");
  EXPECT_EQ(folder.read("jq.dbf"), before);
  EXPECT_EQ(test::folder_names(folder.path()), std::set<std::string>{"jq.dbf"});
}

// A full 64 KB tmpfs, in a mount namespace of the test's own: the folder
// is looked at from inside before the mount goes (ls on standard output).
// The table is missing, so the run ends on the open error; the report gets
// a file but no room in it.
TEST(JobWithoutRoomForItsReportTest, AFullTmpfs) {
  if (const std::string why = private_mounts_unavailable(); !why.empty()) GTEST_SKIP() << why;
  test::TempDir folder;
  const test::RunResult run = run_script(
      folder,
      "unshare -m -- sh -c 'mount -t tmpfs -o size=64k none \"$0\" && cd \"$0\" && "
      "{ head -c 100000 /dev/zero > fill 2>/dev/null; true; } && \"$1\"; status=$?; ls -A; exit $status' \"$0\" "
      "\"$1\"");
  expect_ended_by_itself(run);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "fill\n") << "the folder as the run left it";
  EXPECT_EQ(run.err, "Error DBFNTX/1001  Open error: jq.dbf (DOS Error 2); no report written: " +
                         real_folder(folder.path()) + "/error.log could not be written (DOS Error 112)\n");
}

// An error.log of another user's that the job's user may not replace: the
// old report stays and the line says the report could not be written.
TEST(JobWithoutRoomForItsReportTest, AnErrorLogTheUserMayNotReplace) {
  test::TempDir folder;
  folder.write("error.log", "an old report\r\n");
  std::filesystem::permissions(folder.path() / "error.log", std::filesystem::perms::owner_read |
                                                                std::filesystem::perms::group_read |
                                                                std::filesystem::perms::others_read);
  // The folder open to everybody, as a shared folder is: the job's user
  // could make files there, only not this one.
  std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
  const test::RunResult run = run_script(folder, as_a_user_bound_by_permissions() + "\"$1\"");
  expect_ended_by_itself(run);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "Error DBFNTX/1001  Open error: jq.dbf (DOS Error 2); no report written: " +
                         real_folder(folder.path()) + "/error.log could not be written (DOS Error 5)\n");
  EXPECT_EQ(folder.read("error.log"), "an old report\r\n");
  EXPECT_EQ(test::folder_names(folder.path()), std::set<std::string>{"error.log"});
}

}  // namespace
}  // namespace jq
