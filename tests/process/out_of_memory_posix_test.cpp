// Memory exhausted anywhere in start-up and shutdown: every failed
// allocation ends the run through unrecoverable error 9006 with exit code
// 1, and a terminal that was put in raw mode gets its modes back. Shown by
// failing one allocation after another in a real run on a pseudo-terminal
// (build/e2e/e2e_failing_allocator), and by the real jqjob under a sweep of
// address-space limits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/subprocess.hpp"
#include "support/temp_dir.hpp"

extern char** environ;

namespace jq {
namespace {

constexpr const char* kReport = "Unrecoverable error 9006: Memory allocation failed";

struct PtyRun {
  int exit_code = -1;  // -1 when it did not exit normally
  int signal = 0;
  std::string output;  // standard output and error together
  bool modes_given_back = false;
};

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag;
}

// Runs the program with a fresh pseudo-terminal as its controlling
// terminal and standard input, its standard output and error in one pipe,
// until it ends. What it draws on the terminal is read and dropped, so it
// never blocks on a full terminal.
PtyRun run_in_pty(const std::vector<std::string>& argv, const std::string& setting, const std::string& folder) {
  int master = -1;
  int slave = -1;
  winsize size{25, 80, 0, 0};
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return {};
  termios before{};
  tcgetattr(slave, &before);
  int out[2];
  if (pipe(out) != 0) return {};

  std::vector<std::string> strings = argv;
  std::vector<char*> args;
  for (std::string& s : strings) args.push_back(s.data());
  args.push_back(nullptr);
  std::vector<std::string> env_strings{setting};
  for (char** e = environ; *e != nullptr; ++e) env_strings.emplace_back(*e);
  std::vector<char*> env;
  for (std::string& s : env_strings) env.push_back(s.data());
  env.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(out[1], 1);
    dup2(out[1], 2);
    for (int fd : {master, slave, out[0], out[1]}) close(fd);
    if (chdir(folder.c_str()) == 0) execve(args[0], args.data(), env.data());
    _exit(127);
  }
  close(out[1]);
  PtyRun run;
  // The pipe's end is the program's end; the deadline only guards a run
  // that hangs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (bool open = true; open;) {
    pollfd p[2] = {{out[0], POLLIN, 0}, {master, POLLIN, 0}};
    poll(p, 2, 200);
    char buffer[4096];
    if (p[1].revents & POLLIN) (void)!read(master, buffer, sizeof buffer);
    if (p[0].revents & (POLLIN | POLLHUP)) {
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n > 0) run.output.append(buffer, static_cast<std::size_t>(n));
      open = n > 0;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      open = false;
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  termios after{};
  run.modes_given_back = tcgetattr(slave, &after) == 0 && same_modes(before, after);
  for (int fd : {master, slave, out[0]}) close(fd);
  return run;
}

std::string failing_allocator() { return test::build_dir() + "/e2e/e2e_failing_allocator"; }

// Far more than a run makes: a sweep that gets this far never ended.
constexpr unsigned kMostAllocations = 20000;

TEST(OutOfMemoryTest, EveryFailedAllocationOfARunInATerminalEndsWith9006AndGivesTheTerminalBack) {
  test::TempDir folder;
  // One allocation failing, and every one from the Nth on: then the
  // console's release cannot allocate either.
  for (const std::string rule : {"JQ_FAIL_ALLOCATION=", "JQ_FAIL_FROM="}) {
    unsigned n = 1;
    for (;; ++n) {
      ASSERT_LT(n, kMostAllocations) << rule << ": the run never got through";
      const PtyRun run = run_in_pty({failing_allocator()}, rule + std::to_string(n), folder.path().string());
      ASSERT_TRUE(run.modes_given_back) << rule << n << "\n" << run.output;
      ASSERT_EQ(run.signal, 0) << rule << n << "\n" << run.output;
      if (run.exit_code == 0 && run.output == "main\n") break;  // n is past the run's last allocation
      ASSERT_EQ(run.exit_code, 1) << rule << n << "\n" << run.output;
      ASSERT_NE(run.output.find(kReport), std::string::npos) << rule << n << "\n" << run.output;
    }
    RecordProperty(rule.substr(0, rule.find('=')), static_cast<int>(n - 1));
    // The terminal's start alone allocates more than this.
    EXPECT_GT(n, 50u) << rule;
  }
}

TEST(OutOfMemoryTest, TheJobUnderASweepOfAddressSpaceLimitsNeverDiesBySignal) {
  // From a limit too small for the loader to map the libraries up to one
  // under which the job gets to the end of its run (here the open error of
  // a missing table, with an error log). In between, every run that the
  // loader lets start ends with exit code 1: through 9006 or at that end.
  constexpr int kStartKb = 2048;
  constexpr int kStepKb = 32;
  constexpr int kLastKb = 1 << 20;
  int out_of_memory_runs = 0;
  for (int kb = kStartKb;; kb += kStepKb) {
    ASSERT_LT(kb, kLastKb) << "the job never got through";
    test::TempDir folder;
    const test::RunResult run = test::run_program(
        {"/bin/sh", "-c", "ulimit -v " + std::to_string(kb) + " && exec " + test::build_dir() + "/jqjob"},
        folder.path().string());
    ASSERT_EQ(run.signal, 0) << kb << " KB\n" << run.err;
    // The loader's own failures (shared libraries that cannot be mapped,
    // no room for thread-local data, with words that vary by version) end
    // with 127, which the job never uses: the program did not start.
    if (run.exit_code == 127) continue;
    ASSERT_EQ(run.exit_code, 1) << kb << " KB\n" << run.err;
    if (folder.exists("error.log")) break;
    ASSERT_NE(run.err.find(kReport), std::string::npos) << kb << " KB\n" << run.err;
    ++out_of_memory_runs;
  }
  EXPECT_GT(out_of_memory_runs, 0) << "no limit fell between the loader's needs and the job's";
}

}  // namespace
}  // namespace jq
