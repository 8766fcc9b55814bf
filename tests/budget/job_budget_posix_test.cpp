// What the job's pass costs per record, in figures that are the same on
// every run: the instructions callgrind counts, the system calls valgrind
// sees, and the pages of the program's code that a record runs. The job
// (budget_job.cpp) runs under valgrind on three tables: a base of kBase
// changed and kBase unchanged records, one with kBase more changed records
// and one with kBase more unchanged ones. A difference against the base,
// divided by kBase, is the cost of one more record of that kind; start-up,
// the open, the close and the result window are in every run alike and
// drop out.
//
// - System calls: the locking protocol's and nothing else. A changed
//   record is read, locked, read again under the lock, written and
//   unlocked; an unchanged one is read.
// - Instructions: within a budget a little above what the job takes
//   today, so that a change that makes every record dearer (an
//   allocation, a lost inline, a search) fails here instead of showing,
//   or not, in a benchmark on a busy machine.
// - Code pages: the functions a record runs are gathered in one stretch
//   of the program's text (platform/hot_path.hpp). After every system call
//   a kernel with page-table isolation and no process-context identifiers
//   (common in virtual machines) makes each page of code touched again
//   cost a page-table walk; spread over the program, the same functions
//   touch several times as many pages, and the benchmarks show the pass
//   slower (bench/README.md).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/dbf_builder.hpp"
#include "support/file_read.hpp"
#include "support/job_tables.hpp"
#include "support/subprocess.hpp"
#include "support/temp_dir.hpp"

namespace jq::test {
namespace {

constexpr int kBase = 1000;

// Instructions per record of the RelWithDebInfo build (-O2) by g++ 12 on
// x86-64: about 1,962 for a changed record and 501 for an unchanged one,
// with 2.5 % of room, for the C library's variants of memcpy and the like,
// which it picks by the processor.
constexpr double kChangedBudget = 2011;
constexpr double kUnchangedBudget = 514;
// From the first to the last byte of the program's code a record runs:
// about 11.5 KB today. Within 12 KB it lies in four pages of 4 KB wherever
// the linker puts it.
constexpr std::uint64_t kCodeSpan = 12 * 1024;
constexpr std::uint64_t kPageSize = 4096;

using CallCounts = std::map<std::string, long>;

struct Measurement {
  long instructions = 0;
  CallCounts calls;  // by system call, as valgrind names them
  // Each instruction of the program's own code that ran: how often, and
  // in which function.
  std::map<std::uint64_t, long> runs;
  std::map<std::uint64_t, std::string> function;
};

std::string valgrind_path() {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::filesystem::path candidate = std::filesystem::path(dir) / "valgrind";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

// A callgrind profile written with --dump-instr=yes and no compression:
// "summary: N" for the whole run, then per object ("ob=") and function
// ("fn=") lines "0xADDRESS LINE COUNT". The line after a "calls=" line is
// the cost of that call, not an instruction of the function.
void read_profile(const std::string& path, const std::string& program, Measurement& m) {
  std::ifstream in(path);
  bool own = false;
  bool call_cost = false;
  std::string function;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("summary: ", 0) == 0) {
      m.instructions = std::stol(line.substr(9));
    } else if (line.rfind("ob=", 0) == 0) {
      own = line.substr(3) == program;
    } else if (line.rfind("fn=", 0) == 0) {
      function = line.substr(3);
    } else if (line.rfind("calls=", 0) == 0) {
      call_cost = true;
    } else if (line.rfind("0x", 0) == 0) {
      if (!call_cost && own) {
        std::istringstream fields(line);
        std::string address;
        long source_line = 0;
        long count = 0;
        fields >> address >> source_line >> count;
        const std::uint64_t at = std::stoull(address, nullptr, 16);
        m.runs[at] += count;
        m.function[at] = function;
      }
      call_cost = false;
    }
  }
}

// valgrind's --trace-syscalls lines: "SYSCALL[pid,tid](number) sys_name ( ...";
// the line that finishes a blocking call has no name and is not counted.
CallCounts system_calls(const std::string& log) {
  CallCounts counts;
  const std::regex call(R"(SYSCALL\[\d+,\d+\]\(\s*\d+\) sys_(\w+))");
  for (auto it = std::sregex_iterator(log.begin(), log.end(), call); it != std::sregex_iterator(); ++it) {
    ++counts[(*it)[1]];
  }
  return counts;
}

DbfBuilder table_of(int changed, int unchanged, const std::string& changed_kopie) {
  DbfBuilder table = job_table();
  for (int i = 0; i < changed; ++i) table.record(job_record(' ', "zmieniany" + std::to_string(i), changed_kopie));
  for (int i = 0; i < unchanged; ++i) table.record(job_record(' ', "staly" + std::to_string(i), "  5"));
  return table;
}

std::string describe(const std::map<std::string, double>& calls) {
  std::string text;
  for (const auto& [name, count] : calls) text += name + " " + std::to_string(count) + "  ";
  return text.empty() ? "(none)" : text;
}

class JobBudgetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    valgrind_ = valgrind_path();
    if (valgrind_.empty() || std::string(JQ_BUILD_TYPE) != "RelWithDebInfo") return;
    base_ = measure(kBase, kBase);
    more_changed_ = measure(2 * kBase, kBase);
    more_unchanged_ = measure(kBase, 2 * kBase);
  }

  void SetUp() override {
    if (valgrind_.empty()) GTEST_SKIP() << "valgrind is not installed (scripts/setup.sh installs it)";
    if (std::string(JQ_BUILD_TYPE) != "RelWithDebInfo") {
      GTEST_SKIP() << "the budget is for the RelWithDebInfo build, this one is " << JQ_BUILD_TYPE;
    }
    ASSERT_TRUE(failure_.empty()) << failure_;
  }

  // The job once under callgrind, on a table of `changed` records with
  // KOPIE 0 and `unchanged` ones with KOPIE 5; the table it leaves must be
  // the one the job promises.
  static Measurement measure(int changed, int unchanged) {
    TempDir dir;
    dir.write("jq.dbf", table_of(changed, unchanged, "  0").bytes());
    const std::string profile = dir.file("callgrind.out");
    const std::string log = dir.file("valgrind.log");
    const RunResult run =
        run_program({valgrind_, "--tool=callgrind", "--dump-instr=yes", "--compress-pos=no", "--compress-strings=no",
                     "--callgrind-out-file=" + profile, "--trace-syscalls=yes", "--log-file=" + log, JQ_BUDGET_JOB,
                     std::to_string(changed)},
                    RunOptions{.folder = dir.path().string(), .deadline_ms = 5 * kPatienceMs});
    Measurement m;
    const std::string what = std::to_string(changed) + " changed, " + std::to_string(unchanged) + " unchanged: ";
    if (run.exit_code != 0) {
      failure_ += what + "the job ended with " + std::to_string(run.exit_code) + "\n" + run.err + read_file(log);
      return m;
    }
    if (dir.read("jq.dbf") != table_of(changed, unchanged, "  2").bytes()) {
      failure_ += what + "the table is not the one the job leaves\n";
    }
    read_profile(profile, std::filesystem::canonical(JQ_BUDGET_JOB).string(), m);
    if (m.instructions <= 0 || m.runs.empty()) failure_ += what + "the profile holds no figures\n";
    m.calls = system_calls(read_file(log));
    return m;
  }

  static inline std::string valgrind_;
  static inline std::string failure_;
  static inline Measurement base_;
  static inline Measurement more_changed_;
  static inline Measurement more_unchanged_;
};

// What one more record of a kind costs: the difference against the base.
struct RecordKind {
  const char* name;
  const Measurement& more;
  std::map<std::string, double> protocol;
  double budget;
};

class RecordCostTest : public JobBudgetTest {
 protected:
  static std::vector<RecordKind> kinds() {
    return {
        {"changed", more_changed_, {{"pread64", 2}, {"fcntl", 2}, {"pwrite64", 1}}, kChangedBudget},
        {"unchanged", more_unchanged_, {{"pread64", 1}}, kUnchangedBudget},
    };
  }
  static double instructions_per_record(const Measurement& more) {
    return static_cast<double>(more.instructions - base_.instructions) / kBase;
  }
  // Calls per record by name; a count that does not divide evenly stays a
  // fraction, and never matches the protocol's whole numbers.
  static std::map<std::string, double> calls_per_record(const Measurement& more) {
    std::map<std::string, double> per_record;
    std::set<std::string> names;
    for (const auto& [name, count] : more.calls) names.insert(name);
    for (const auto& [name, count] : base_.calls) names.insert(name);
    for (const std::string& name : names) {
      const auto count = [&name](const Measurement& m) {
        const auto it = m.calls.find(name);
        return it != m.calls.end() ? it->second : 0L;
      };
      const long difference = count(more) - count(base_);
      if (difference != 0) per_record[name] = static_cast<double>(difference) / kBase;
    }
    return per_record;
  }
  // The program's own instructions that run at least once for every
  // record of the kind, by address, with the function each lies in.
  static std::map<std::uint64_t, std::string> code_per_record(const Measurement& more) {
    std::map<std::uint64_t, std::string> code;
    for (const auto& [at, count] : more.runs) {
      const auto base = base_.runs.find(at);
      if (count - (base != base_.runs.end() ? base->second : 0) >= kBase) code[at] = more.function.at(at);
    }
    return code;
  }
};

TEST_F(RecordCostTest, EachRecordMakesTheProtocolsSystemCallsAndNoOthers) {
  for (const RecordKind& kind : kinds()) {
    const std::map<std::string, double> calls = calls_per_record(kind.more);
    std::printf("system calls per %s record: %s\n", kind.name, describe(calls).c_str());
    EXPECT_EQ(calls, kind.protocol) << "each " << kind.name << " record: " << describe(calls) << "instead of "
                                    << describe(kind.protocol);
  }
}

TEST_F(RecordCostTest, EachRecordStaysWithinTheInstructionBudget) {
  for (const RecordKind& kind : kinds()) {
    const double instructions = instructions_per_record(kind.more);
    std::printf("instructions per %s record: %.1f (budget %.0f)\n", kind.name, instructions, kind.budget);
    EXPECT_LE(instructions, kind.budget) << "each " << kind.name << " record";
    // Far below is no success either: the budget is out of date (lower
    // it) or the measurement lost work.
    EXPECT_GT(instructions, kind.budget * 0.9) << "each " << kind.name << " record: lower the budget";
  }
}

TEST_F(RecordCostTest, TheCodeEachRecordRunsLiesInAFewPages) {
  for (const RecordKind& kind : kinds()) {
    const std::map<std::uint64_t, std::string> code = code_per_record(kind.more);
    ASSERT_FALSE(code.empty()) << "no code runs per " << kind.name << " record: the profile lost it";
    std::map<std::uint64_t, std::set<std::string>> pages;
    for (const auto& [at, function] : code) pages[at / kPageSize].insert(function);
    const std::uint64_t span = code.rbegin()->first - code.begin()->first;
    std::printf("code per %s record: %llu bytes, in %zu pages here (at most %llu bytes)\n", kind.name,
                static_cast<unsigned long long>(span), pages.size(), static_cast<unsigned long long>(kCodeSpan));
    std::string where;
    for (const auto& [page, functions] : pages) {
      where += "\n  page " + std::to_string(page) + ":";
      for (const std::string& f : functions) where += " " + f.substr(0, 60) + ";";
    }
    EXPECT_LE(span, kCodeSpan) << "each " << kind.name << " record runs code from these pages:" << where;
  }
}

}  // namespace
}  // namespace jq::test
