// The whole job as the user runs it: jqjob started in a folder with a
// 1,000,000-record jq.dbf (half the records to change) on a terminal of
// its own, against the hand-written pass of bench_pass (the system calls
// the locking protocol needs and nothing else) run as a process of its
// own, in one run. Prints the time ratio and jqjob's peak memory.
//
// jqjob runs on a pseudo-terminal with a key typed ahead: the key waits in
// the terminal's input until the job's console takes it, stays in the
// type-ahead through the pass, and the result window's INKEY(5) takes it
// at once, so the run ends as soon as the window is drawn. (Without a
// terminal the window would still wait its five seconds: a limited wait
// does not depend on a keyboard being there.)
//
// Usage: bench_job [--records N] [--runs R] [--jqjob PATH]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "one_processor.hpp"
#include "pass_table.hpp"

namespace {

using namespace bench;

constexpr double kTimeTarget = 1.10;
constexpr double kCpuTarget = 1.10;
constexpr long kMemoryTargetKb = 4 * 1024;
// The argument that makes this program the baseline's process (see
// run_baseline): bench_job --baseline-pass TABLE EXPECTED_CHANGES.
constexpr const char* kBaselineChild = "--baseline-pass";

long count_from_size(int fd) {
  struct stat st {};
  ::fstat(fd, &st);
  return (st.st_size - kHeaderLength) / kRecordLength;
}

// The baseline: bench_pass's hand-written pass, whole, in this process.
// Opens shared (the read lock on the share byte), reads each record, and
// for KOPIE 1 or less locks its byte, reads it again, and if KOPIE still
// holds 1 or less writes it with KOPIE 2, then unlocks; re-counts from the
// size past the known end; commits and closes. Returns the number of records taken on.
long baseline_pass(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0 || !os_lock(fd, F_RDLCK, kShareByte)) std::abort();
  long count = count_from_size(fd);
  long changed = 0;
  char record[kRecordLength];
  for (long n = 1;; ++n) {
    if (n > count) {
      count = count_from_size(fd);
      if (n > count) break;
    }
    const off_t offset = kHeaderLength + (n - 1) * kRecordLength;
    if (::pread(fd, record, kRecordLength, offset) != kRecordLength) std::abort();
    if (kopie_of(record) > 1) continue;
    ++changed;
    const std::uint64_t lock_byte = kRecordLockBase + static_cast<std::uint64_t>(n);
    if (!os_lock(fd, F_WRLCK, lock_byte)) continue;
    update_locked_record(fd, offset);
    os_lock(fd, F_UNLCK, lock_byte);
  }
  ::fsync(fd);
  ::close(fd);
  return changed;
}

struct ProcessRun {
  double seconds = 0;
  double cpu_seconds = 0;  // user + system
  double user_seconds = 0;
  long peak_kb = 0;
  int exit_code = -1;
  std::string terminal_output;  // jqjob only
};

double seconds_of(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

void finish(pid_t pid, ProcessRun& run) {
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.user_seconds = seconds_of(usage.ru_utime);
  run.cpu_seconds = run.user_seconds + seconds_of(usage.ru_stime);
  run.peak_kb = usage.ru_maxrss;
}

using Clock = std::chrono::steady_clock;

// jqjob in `folder` on a fresh 80x25 pseudo-terminal, one key typed ahead.
// Everything it sends to the terminal is read (and kept) as it comes, so
// it never waits on a full terminal.
ProcessRun run_job(const std::string& jqjob, const std::string& folder) {
  ProcessRun run;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  int slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) std::abort();
  if (::write(master, "x", 1) != 1) std::abort();
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(master);
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, 0);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    if (slave > 2) ::close(slave);
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    ::setenv("TERM", "xterm-256color", 1);
    ::execl(jqjob.c_str(), jqjob.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(slave);
  char buffer[4096];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 1000) < 0) break;
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the job and its terminal are gone
    run.terminal_output.append(buffer, static_cast<std::size_t>(n));
  }
  finish(pid, run);
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  ::close(master);
  return run;
}

// The baseline as a program started for the run, as jqjob is: this
// program again, told to make the pass. A forked copy of this process would
// keep its address layout for every run of an invocation, and the layout
// (where the stack and the buffers fall on pages) moves the baseline's time
// by a few per cent: the runs' median would be five samples of one layout.
ProcessRun run_baseline(const std::string& self, const std::string& table, long expected_changes) {
  ProcessRun run;
  const std::string expected = std::to_string(expected_changes);
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl(self.c_str(), self.c_str(), kBaselineChild, table.c_str(), expected.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  finish(pid, run);
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return run;
}

std::string file_bytes(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return {};
  std::string out;
  char buffer[1 << 16];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  std::fclose(f);
  return out;
}

std::filesystem::path own_path() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec);
}

std::string default_jqjob() { return (own_path().parent_path().parent_path() / "jqjob").string(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], kBaselineChild) == 0) {
    return baseline_pass(argv[2]) == std::atol(argv[3]) ? 0 : 1;
  }
  long records = 1000000;
  int runs = 5;
  std::string jqjob = default_jqjob();
  const std::string self = own_path().string();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--records" && i + 1 < argc) records = std::atol(argv[++i]);
    if (arg == "--runs" && i + 1 < argc) runs = std::atoi(argv[++i]);
    if (arg == "--jqjob" && i + 1 < argc) jqjob = argv[++i];
  }
  bench::stay_on_one_processor();
  char folder_template[] = "/tmp/jq_bench_job_XXXXXX";
  const char* root = ::mkdtemp(folder_template);
  if (root == nullptr) return 1;
  const std::string job_folder = std::string(root) + "/job";
  const std::string base_folder = std::string(root) + "/base";
  std::filesystem::create_directories(job_folder);
  std::filesystem::create_directories(base_folder);
  const long expected_changes = records / 2 + records % 2;
  char count_text[32];
  std::snprintf(count_text, sizeof count_text, "%6ld", expected_changes);
  const std::string window_text = expected_changes > 999999 ? "******" : count_text;

  std::printf("jqjob: %s\n", jqjob.c_str());
  std::printf("table: %ld records of %d bytes, half of them with KOPIE 0; %d runs, the two sides alternating\n",
              records, kRecordLength, runs);
  bool ok = true;
  std::vector<double> ratios;
  std::vector<double> cpu_ratios;
  long peak_kb = 0;
  for (int run = 0; run < runs; ++run) {
    build_table(job_folder + "/jq.dbf", records);
    build_table(base_folder + "/jq.dbf", records);
    ProcessRun job;
    ProcessRun base;
    // Which side goes first alternates, so a change of load on the shared
    // machine does not always fall on the same side.
    if (run % 2 == 0) {
      job = run_job(jqjob, job_folder);
      base = run_baseline(self, base_folder + "/jq.dbf", expected_changes);
    } else {
      base = run_baseline(self, base_folder + "/jq.dbf", expected_changes);
      job = run_job(jqjob, job_folder);
    }
    // Both sides must have done the same work: the same bytes in the end.
    if (job.exit_code != 0 || base.exit_code != 0) {
      std::fprintf(stderr, "run %d: jqjob exit %d, baseline exit %d\n", run + 1, job.exit_code, base.exit_code);
      ok = false;
    }
    if (file_bytes(job_folder + "/jq.dbf") != file_bytes(base_folder + "/jq.dbf")) {
      std::fprintf(stderr, "run %d: the tables differ after the two passes\n", run + 1);
      ok = false;
    }
    if (job.terminal_output.find("Zmienielem" + window_text + " pozycji") == std::string::npos) {
      std::fprintf(stderr, "run %d: the result window with the count %s was not drawn\n", run + 1, window_text.c_str());
      ok = false;
    }
    const double ratio = job.seconds / base.seconds;
    ratios.push_back(ratio);
    cpu_ratios.push_back(job.cpu_seconds / base.cpu_seconds);
    peak_kb = std::max(peak_kb, job.peak_kb);
    std::printf(
        "run %d: jqjob %.3f s (cpu %.3f s, user %.3f s, peak %ld KB), baseline %.3f s (cpu %.3f s, user %.3f s, peak "
        "%ld KB), ratio %.3f, cpu ratio %.3f\n",
        run + 1, job.seconds, job.cpu_seconds, job.user_seconds, job.peak_kb, base.seconds, base.cpu_seconds,
        base.user_seconds, base.peak_kb, ratio, job.cpu_seconds / base.cpu_seconds);
  }
  std::sort(ratios.begin(), ratios.end());
  std::sort(cpu_ratios.begin(), cpu_ratios.end());
  const double median = ratios[ratios.size() / 2];
  rusage children{};
  ::getrusage(RUSAGE_CHILDREN, &children);
  std::printf("ratio jqjob/baseline (median of %d runs): %.3f (target at most %.2f): %s\n", runs, median, kTimeTarget,
              median <= kTimeTarget ? "met" : "NOT met");
  // CPU time is less moved by other programs on the machine than the
  // elapsed time: a second view of the same comparison.
  const double cpu_median = cpu_ratios[cpu_ratios.size() / 2];
  std::printf("ratio of CPU time (user + system), median: %.3f (target at most %.2f): %s\n", cpu_median, kCpuTarget,
              cpu_median <= kCpuTarget ? "met" : "NOT met");
  std::printf("peak memory of jqjob: %ld KB (target at most %ld KB): %s\n", peak_kb, kMemoryTargetKb,
              peak_kb <= kMemoryTargetKb ? "met" : "NOT met");
  std::printf("peak memory of any child (RUSAGE_CHILDREN): %ld KB\n", children.ru_maxrss);
  std::filesystem::remove_all(root);
  return ok && median <= kTimeTarget && cpu_median <= kCpuTarget && peak_kb <= kMemoryTargetKb ? 0 : 1;
}
