// The job's pass over a large shared table, through the table engine,
// against a hand-written loop that makes the system calls of the locking
// protocol directly (pread, lock, pread, pwrite, unlock per changed record,
// one pread per unchanged one), in one run. Prints the time ratio, the system calls per
// record of each (counted by the wrappers below, which stand in front of
// the C library for the whole program), and the peak memory of the pass
// for 1,000,000 and, with --large, 10,000,000 records.
//
// Usage: bench_pass [--records N] [--runs R] [--large] [--only engine|baseline]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "one_processor.hpp"
#include "pass_table.hpp"
#include "runtime/compare.hpp"
#include "runtime/raise.hpp"
#include "runtime/settings.hpp"
#include "table/dbcmd.hpp"

// ---------------------------------------------------------------------------
// System-call counters (the program has one thread). Defining these functions in the program puts them in
// front of the C library's for every caller in it, the engine's file layer
// included; each one counts and then makes the system call itself.
namespace {
struct Counters {
  long pread = 0, pwrite = 0, lock = 0, unlock = 0, fstat = 0, fsync = 0, other_fcntl = 0;
  long total() const { return pread + pwrite + lock + unlock + fstat + fsync + other_fcntl; }
  void reset() { pread = pwrite = lock = unlock = fstat = fsync = other_fcntl = 0; }
};
Counters g_calls;

int counted_fcntl(int fd, int cmd, void* arg) {
  if (cmd == F_OFD_SETLK || cmd == F_OFD_SETLKW || cmd == F_SETLK || cmd == F_SETLKW) {
    const auto* request = static_cast<const struct flock*>(arg);
    (request->l_type == F_UNLCK ? g_calls.unlock : g_calls.lock)++;
  } else {
    g_calls.other_fcntl++;
  }
  return static_cast<int>(::syscall(SYS_fcntl, fd, cmd, arg));
}
}  // namespace

extern "C" {
ssize_t pread(int fd, void* buf, size_t n, off_t offset) {
  g_calls.pread++;
  return ::syscall(SYS_pread64, fd, buf, n, offset);
}
ssize_t pread64(int fd, void* buf, size_t n, off_t offset) { return pread(fd, buf, n, offset); }
ssize_t pwrite(int fd, const void* buf, size_t n, off_t offset) {
  g_calls.pwrite++;
  return ::syscall(SYS_pwrite64, fd, buf, n, offset);
}
ssize_t pwrite64(int fd, const void* buf, size_t n, off_t offset) { return pwrite(fd, buf, n, offset); }
int fcntl(int fd, int cmd, ...) {
  va_list ap;
  va_start(ap, cmd);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  return counted_fcntl(fd, cmd, arg);
}
int fcntl64(int fd, int cmd, ...) {
  va_list ap;
  va_start(ap, cmd);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  return counted_fcntl(fd, cmd, arg);
}
int fstat(int fd, struct stat* st) {
  g_calls.fstat++;
  return static_cast<int>(::syscall(SYS_fstat, fd, st));
}
int fstat64(int fd, struct stat64* st) {
  g_calls.fstat++;
  return static_cast<int>(::syscall(SYS_fstat, fd, st));
}
int fsync(int fd) {
  g_calls.fsync++;
  return static_cast<int>(::syscall(SYS_fsync, fd));
}
}

namespace {

using namespace bench;

using Clock = std::chrono::steady_clock;
constexpr long kBlock = 2000;
constexpr double kRatioTarget = 1.10;
constexpr long kMemoryTargetKb = 4 * 1024;

double cpu_seconds(bool user) {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  const timeval& t = user ? u.ru_utime : u.ru_stime;
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

struct PassResult {
  double seconds = 0;
  double user = 0;  // CPU time in the program and in the kernel
  double system = 0;
  long changed = 0;
  long records = 0;
  Counters calls;
};

// The job's pass, through the engine's operations, a block of records at a
// time. The passes of both sides advance in small alternating blocks, so a
// change of machine load (the machine is shared) falls on both alike.
class EnginePass {
 public:
  explicit EnginePass(const std::string& name) {
    jq::DBUSEAREA(jq::Item(false), jq::Item(), jq::Item(name), jq::Item("jq"), jq::Item(true), jq::Item(false));
    if (jq::NETERR().as_logical()) std::abort();
    if (jq::FIELDPOS(jq::Item("KOPIE")).as_int64() == 0) std::abort();
  }
  ~EnginePass() { jq::DBCLOSEAREA(); }
  // False at the end of the table.
  bool step(long records, PassResult& result) {
    for (long i = 0; i < records; ++i) {
      if (jq::EOF().as_logical()) return false;
      if (!jq::item_greater(jq::field_get("KOPIE"), one_)) {
        if (jq::RLOCK().as_logical()) {
          if (!jq::item_greater(jq::field_get("KOPIE"), one_)) jq::field_put("KOPIE", two_);
          jq::DBUNLOCK();
        }
        ++result.changed;
      }
      ++result.records;
      jq::DBSKIP(one_);
    }
    return true;
  }

 private:
  const jq::Item one_{1};
  const jq::Item two_{2};
};

// The same pass written by hand: the system calls the protocol needs and
// nothing else.
class BaselinePass {
 public:
  explicit BaselinePass(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {
    if (fd_ < 0 || !os_lock(fd_, F_RDLCK, kShareByte)) std::abort();
    count_ = count_from_size();
  }
  ~BaselinePass() {
    ::fsync(fd_);  // the engine's hard commit at close
    ::close(fd_);
  }
  bool step(long records, PassResult& result) {
    char record[kRecordLength];
    for (long i = 0; i < records; ++i, ++n_) {
      if (n_ > count_) {  // past the known end: others may have appended
        count_ = count_from_size();
        if (n_ > count_) return false;
      }
      const off_t offset = kHeaderLength + (n_ - 1) * kRecordLength;
      if (::pread(fd_, record, kRecordLength, offset) != kRecordLength) std::abort();
      ++result.records;
      if (kopie_of(record) > 1) continue;
      ++result.changed;
      const std::uint64_t lock_byte = kRecordLockBase + static_cast<std::uint64_t>(n_);
      if (!os_lock(fd_, F_WRLCK, lock_byte)) continue;
      update_locked_record(fd_, offset);
      os_lock(fd_, F_UNLCK, lock_byte);
    }
    return true;
  }

 private:
  long count_from_size() const {
    struct stat st {};
    ::fstat(fd_, &st);
    return (st.st_size - kHeaderLength) / kRecordLength;
  }
  int fd_;
  long count_ = 0;
  long n_ = 1;
};

// Runs `pass` to the end in blocks, adding its time, CPU time and system
// calls to `result`.
template <class Pass>
bool timed_step(Pass& pass, long block, PassResult& result) {
  Counters saved = g_calls;
  g_calls.reset();
  const double user0 = cpu_seconds(true);
  const double system0 = cpu_seconds(false);
  const auto start = Clock::now();
  const bool more = pass.step(block, result);
  result.seconds += std::chrono::duration<double>(Clock::now() - start).count();
  result.user += cpu_seconds(true) - user0;
  result.system += cpu_seconds(false) - system0;
  result.calls.pread += g_calls.pread;
  result.calls.pwrite += g_calls.pwrite;
  result.calls.lock += g_calls.lock;
  result.calls.unlock += g_calls.unlock;
  result.calls.fstat += g_calls.fstat;
  result.calls.fsync += g_calls.fsync;
  result.calls.other_fcntl += g_calls.other_fcntl;
  g_calls = saved;
  return more;
}

// One run: fresh copies of the table for both sides, passes interleaved.
void run_both(const std::string& folder, long records, long block, PassResult& engine, PassResult& baseline) {
  build_table(folder + "/jq.dbf", records);
  build_table(folder + "/base.dbf", records);
  EnginePass e("jq");
  BaselinePass b(folder + "/base.dbf");
  bool more_e = true;
  bool more_b = true;
  for (long turn = 0; more_e || more_b; ++turn) {
    // Which side goes first alternates too.
    if (turn % 2 == 0) {
      if (more_e) more_e = timed_step(e, block, engine);
      if (more_b) more_b = timed_step(b, block, baseline);
    } else {
      if (more_b) more_b = timed_step(b, block, baseline);
      if (more_e) more_e = timed_step(e, block, engine);
    }
  }
}

void start_engine() {
  jq::create_settings();
  jq::install_error_handler([](jq::ErrorObject& e) -> jq::Item {
    std::fprintf(stderr, "unexpected error %d/%d %s\n", e.gencode, e.subcode, e.filename.c_str());
    std::abort();
  });
  jq::start_table_drivers();
}

// Peak resident memory of a pass run in a child process, in kilobytes.
long peak_kb_of(const std::string& folder, bool engine) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    PassResult ignored;
    if (engine) {
      EnginePass pass("jq");
      while (pass.step(100000, ignored)) {
      }
    } else {
      BaselinePass pass(std::string(folder) + "/jq.dbf");
      while (pass.step(100000, ignored)) {
      }
    }
    ::_exit(0);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  return usage.ru_maxrss;
}

void print_calls(const char* what, const PassResult& r) {
  const double n = static_cast<double>(r.records);
  std::printf(
      "%-9s %7.3f s (user %.3f, system %.3f)  system calls/record %.4f  (pread %.3f, pwrite %.3f, lock %.3f, "
      "unlock %.3f, fstat %ld)\n",
      what, r.seconds, r.user, r.system, static_cast<double>(r.calls.total()) / n,
      static_cast<double>(r.calls.pread) / n, static_cast<double>(r.calls.pwrite) / n,
      static_cast<double>(r.calls.lock) / n, static_cast<double>(r.calls.unlock) / n, r.calls.fstat);
}

}  // namespace

int main(int argc, char** argv) {
  long records = 1000000;
  int runs = 3;
  bool large = false;
  std::string only;  // "engine" or "baseline": one pass alone, for a profiler
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--records" && i + 1 < argc) records = std::atol(argv[++i]);
    if (arg == "--runs" && i + 1 < argc) runs = std::atoi(argv[++i]);
    if (arg == "--large") large = true;
    if (arg == "--only" && i + 1 < argc) only = argv[++i];
  }
  bench::stay_on_one_processor();
  char folder_template[] = "/tmp/jq_bench_XXXXXX";
  const char* folder = ::mkdtemp(folder_template);
  if (folder == nullptr) return 1;
  const std::string table = std::string(folder) + "/jq.dbf";
  if (::chdir(folder) != 0) return 1;
  start_engine();

  if (!only.empty()) {
    build_table(table, records);
    PassResult r;
    if (only == "engine") {
      EnginePass pass("jq");
      while (timed_step(pass, records, r)) {
      }
    } else {
      BaselinePass pass(table);
      while (timed_step(pass, records, r)) {
      }
    }
    print_calls(only.c_str(), r);
    std::filesystem::remove_all(folder);
    return 0;
  }
  std::printf(
      "table: %ld records of %d bytes, half of them with KOPIE 0; %d runs, passes interleaved in blocks of %ld\n",
      records, kRecordLength, runs, kBlock);
  std::vector<double> ratios;
  std::vector<double> cpu_ratios;
  PassResult total_engine;
  PassResult total_baseline;
  for (int run = 0; run < runs; ++run) {
    PassResult e;
    PassResult b;
    run_both(folder, records, kBlock, e, b);
    if (e.changed != records / 2 + records % 2 || b.changed != e.changed || e.records != records) {
      std::fprintf(stderr, "passes disagree: engine %ld, baseline %ld changed\n", e.changed, b.changed);
      return 1;
    }
    std::printf("run %d: engine %.3f s (cpu %.3f s), baseline %.3f s (cpu %.3f s), ratio %.3f, cpu ratio %.3f\n",
                run + 1, e.seconds, e.user + e.system, b.seconds, b.user + b.system, e.seconds / b.seconds,
                (e.user + e.system) / (b.user + b.system));
    ratios.push_back(e.seconds / b.seconds);
    cpu_ratios.push_back((e.user + e.system) / (b.user + b.system));
    if (run == 0) {
      total_engine = e;
      total_baseline = b;
    }
  }
  print_calls("engine", total_engine);
  print_calls("baseline", total_baseline);
  std::sort(ratios.begin(), ratios.end());
  std::sort(cpu_ratios.begin(), cpu_ratios.end());
  const double median = ratios[ratios.size() / 2];
  const double cpu_median = cpu_ratios[cpu_ratios.size() / 2];
  std::printf("ratio engine/baseline (median of %d runs): %.3f (target at most %.2f): %s\n", runs, median,
              kRatioTarget, median <= kRatioTarget ? "met" : "NOT met");
  std::printf("ratio of CPU time (user + system), median: %.3f (target at most %.2f): %s\n", cpu_median, kRatioTarget,
              cpu_median <= kRatioTarget ? "met" : "NOT met");
  const bool calls_met = total_engine.calls.total() == total_baseline.calls.total();
  std::printf("system calls: engine %ld, baseline %ld: %s\n", total_engine.calls.total(),
              total_baseline.calls.total(), calls_met ? "the same" : "NOT the same");

  build_table(table, 1000000);
  const long engine_1m = peak_kb_of(folder, true);
  build_table(table, 1000000);
  const long baseline_1m = peak_kb_of(folder, false);
  std::printf("peak memory of the pass, 1,000,000 records: engine %ld KB, baseline %ld KB\n", engine_1m, baseline_1m);
  long peak_kb = engine_1m;
  if (large) {
    build_table(table, 10000000);
    const long engine_10m = peak_kb_of(folder, true);
    std::printf("peak memory of the pass, 10,000,000 records: engine %ld KB (%+ld KB against 1,000,000)\n", engine_10m,
                engine_10m - engine_1m);
    peak_kb = std::max(peak_kb, engine_10m);
  }
  std::printf("peak memory of the engine's pass: %ld KB (target at most %ld KB): %s\n", peak_kb, kMemoryTargetKb,
              peak_kb <= kMemoryTargetKb ? "met" : "NOT met");
  std::filesystem::remove_all(folder);
  return median <= kRatioTarget && cpu_median <= kRatioTarget && calls_met && peak_kb <= kMemoryTargetKb ? 0 : 1;
}
