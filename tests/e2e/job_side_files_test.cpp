// The files the job writes besides the table, trace.log (emptied at
// start-up) and error.log (the report of a quit), lie in a folder other
// workstations share. Whatever a neighbour put there under those names, a
// link to a file elsewhere or a FIFO, the job neither writes through it
// nor waits on it: it leaves the name as it found it and goes on. Run as a
// scheduler runs it, without a terminal, on a folder without jq.dbf, so
// the run ends on the quit path with exit code 1.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/job_terminal.hpp"
#include "support/subprocess.hpp"
#include "support/temp_dir.hpp"

namespace jq {
namespace {

enum class Planted { link_to_a_file_elsewhere, link_to_nothing, fifo };

struct SideFileCase {
  std::string name;
  std::string file;  // trace.log or error.log
  Planted planted;
};

void PrintTo(const SideFileCase& c, std::ostream* out) { *out << c.name; }

constexpr const char* kElsewhere = "the runner's own file\n";

class JobSideFileTest : public ::testing::TestWithParam<SideFileCase> {};

TEST_P(JobSideFileTest, IsNeitherWrittenThroughNorWaitedOn) {
  const SideFileCase& c = GetParam();
  test::TempDir folder;
  test::TempDir elsewhere;
  const std::filesystem::path planted = folder.path() / c.file;
  const std::filesystem::path target = elsewhere.path() / "target";
  switch (c.planted) {
    case Planted::link_to_a_file_elsewhere:
      elsewhere.write("target", kElsewhere);
      std::filesystem::create_symlink(target, planted);
      break;
    case Planted::link_to_nothing: std::filesystem::create_symlink(target, planted); break;
    case Planted::fifo: ASSERT_EQ(mkfifo(planted.c_str(), 0666), 0); break;
  }

  // Killed at the deadline if it waits on the FIFO.
  const test::RunResult run =
      test::run_program({test::job_program()}, test::RunOptions{.folder = folder.path().string()});
  EXPECT_FALSE(run.timed_out) << "the job waited until it was killed";
  EXPECT_EQ(run.exit_code, 1);

  const auto status = std::filesystem::symlink_status(planted);
  if (c.planted == Planted::fifo) {
    EXPECT_EQ(status.type(), std::filesystem::file_type::fifo);
  } else {
    EXPECT_EQ(status.type(), std::filesystem::file_type::symlink);
    EXPECT_EQ(std::filesystem::read_symlink(planted), target);
  }
  if (c.planted == Planted::link_to_a_file_elsewhere) {
    EXPECT_EQ(elsewhere.read("target"), kElsewhere);
  } else {
    EXPECT_FALSE(elsewhere.exists("target"));
  }
  // A trace.log of that kind does not stop the report of the quit.
  if (c.file == "trace.log") {
    EXPECT_NE(folder.read("error.log").find("Open error"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Planted, JobSideFileTest,
    ::testing::Values(SideFileCase{"TraceLogLinkedElsewhere", "trace.log", Planted::link_to_a_file_elsewhere},
                      SideFileCase{"TraceLogLinkedToNothing", "trace.log", Planted::link_to_nothing},
                      SideFileCase{"TraceLogFifo", "trace.log", Planted::fifo},
                      SideFileCase{"ErrorLogLinkedElsewhere", "error.log", Planted::link_to_a_file_elsewhere},
                      SideFileCase{"ErrorLogLinkedToNothing", "error.log", Planted::link_to_nothing},
                      SideFileCase{"ErrorLogFifo", "error.log", Planted::fifo}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace jq
