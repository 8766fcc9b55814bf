// The job as each kind of workstation runs it, behind one interface, so a
// behaviour of the job beside another program is written once for all:
//   - the Linux jqjob in a terminal (tmux), its window read from the screen;
//   - jqjob.exe under wine on wine's console in a terminal;
//   - jqjob.exe under wine without a terminal, as a scheduler starts it
//     (standard input from /dev/null, a session of its own): no window to
//     read, only its exit, its output and the table.
// POSIX only, header-only.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "support/job_screens.hpp"
#include "support/job_terminal.hpp"
#include "support/subprocess.hpp"
#include "support/wine_runner.hpp"

namespace jq::test {

enum class JobKind { linux_in_terminal, windows_on_console, windows_without_terminal };

inline const char* name_of(JobKind kind) {
  switch (kind) {
    case JobKind::linux_in_terminal: return "LinuxJob";
    case JobKind::windows_on_console: return "WindowsJobOnItsConsole";
    case JobKind::windows_without_terminal: return "WindowsJobWithoutTerminal";
  }
  return "?";
}

inline void PrintTo(JobKind kind, std::ostream* out) { *out << name_of(kind); }

inline bool runs_under_wine(JobKind kind) { return kind != JobKind::linux_in_terminal; }

// Where the job has a screen: the Linux job, or jqjob.exe on wine's
// console, in a terminal, started in `folder` with `arguments`.
inline std::unique_ptr<JobInTerminal> job_in_terminal(JobKind kind, const std::filesystem::path& folder,
                                                      const std::vector<std::string>& arguments = {}) {
  std::vector<std::string> argv = {kind == JobKind::linux_in_terminal ? job_program() : "jqjob.exe"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  if (kind == JobKind::linux_in_terminal) {
    std::string line;
    for (const std::string& word : argv) line += (line.empty() ? "" : " ") + shell_quote(word);
    return std::make_unique<JobInTerminal>(folder, line);
  }
  return std::make_unique<JobInTerminal>(folder, WineRunner().shell_command(argv));
}

// The screen as the job drew it: wine's console shows the console's white
// on black as the terminal's default colours.
inline TerminalScreen screen_of(JobKind kind, JobInTerminal& job) {
  return runs_under_wine(kind) ? with_console_colours(job.screen()) : job.screen();
}

// How long a start may take before the job's first screen: the first start
// of wine in a session loads for seconds, more on a loaded machine.
inline int start_patience_ms(JobKind kind) { return runs_under_wine(kind) ? 2 * kPatienceMs : kPatienceMs; }

// The console binding's name, which the INFO switch writes first.
inline std::string console_driver_name(JobKind kind) {
  return runs_under_wine(kind) ? "Corvane Terminal: Win32 buffered console" : "Corvane Terminal: POSIX terminal";
}

// One run of the job, started in its folder.
class RunningJob {
 public:
  virtual ~RunningJob() = default;

  // Waits for the result window showing `count` (where the job has a
  // screen), closes it with a key, and waits for the end: exit code 0,
  // nothing on the error stream, nothing but the job's own screens shown.
  virtual ::testing::AssertionResult ends_cleanly_showing(long count) = 0;

  // The run that did without its table because the system refused it
  // (`reason` as the line gives it, "in use elsewhere (DOS Error 32)"): on
  // a screen as ends_cleanly_showing(0); without one, exit code 0 and the
  // one line on the error stream that says so.
  virtual ::testing::AssertionResult ends_doing_without_the_table(const std::string& /*reason*/) {
    return ends_cleanly_showing(0);
  }

  // Once ended: milliseconds from the start to the result window. Without
  // a screen, the run's time less the window's five seconds (the window
  // still waits them), which is never less than the time to the window.
  virtual std::int64_t window_after_ms() const = 0;
};

// The Linux job, or jqjob.exe on wine's console, in a terminal.
class JobOnScreen : public RunningJob {
 public:
  JobOnScreen(JobKind kind, const std::filesystem::path& folder) : kind_(kind), job_(job_in_terminal(kind, folder)) {}

  ::testing::AssertionResult ends_cleanly_showing(long count) override {
    std::string problems;
    // A slow start of wine, and an error dialog in place of the window,
    // both come before the window: watch the screen the whole way.
    const bool shown = eventually(
        [&] {
          const std::string text = job_->terminal().plain();
          if (text.find("Error") != std::string::npos) problems = text;
          return text.find("pozycji") != std::string::npos;
        },
        start_patience_ms(kind_));
    window_after_ms_ = job_->elapsed_ms();
    if (!problems.empty()) return ::testing::AssertionFailure() << "an error was shown:\n" << problems;
    if (!shown) return ::testing::AssertionFailure() << "no result window:\n" << job_->terminal().plain();
    // Wine's console draws the window in pieces: wait for all of it.
    eventually([&] { return static_cast<bool>(shows_result_window(screen_of(kind_, *job_), count)); }, kPatienceMs);
    if (auto window = shows_result_window(screen_of(kind_, *job_), count); !window) return window;
    job_->terminal().send_keys({"x"});
    const auto end = job_->wait_for_end();
    if (!end) return ::testing::AssertionFailure() << "the run did not end after the key";
    if (end->exit_code != 0) return ::testing::AssertionFailure() << "exit code " << end->exit_code;
    if (const std::string err = job_->error_output(); !err.empty()) {
      return ::testing::AssertionFailure() << "error output: " << err;
    }
    if (!job_->terminal_given_back()) return ::testing::AssertionFailure() << "the terminal's modes changed";
    return is_blank(job_->screen());
  }

  std::int64_t window_after_ms() const override { return window_after_ms_; }

 private:
  JobKind kind_;
  std::unique_ptr<JobInTerminal> job_;
  std::int64_t window_after_ms_ = 0;
};

// jqjob.exe under wine with no terminal at all.
class WindowsJobWithoutTerminal : public RunningJob {
 public:
  explicit WindowsJobWithoutTerminal(const std::filesystem::path& folder)
      : start_(std::chrono::steady_clock::now()),
        run_(std::async(std::launch::async, [folder] { return WineRunner().run({"jqjob.exe"}, folder); })) {}
  ~WindowsJobWithoutTerminal() override {
    if (run_.valid()) run_.wait();
  }

  // The count cannot be seen here; the other kinds of job show it.
  ::testing::AssertionResult ends_cleanly_showing(long /*count*/) override {
    const RunResult run = finish();
    if (run.exit_code != 0) return ::testing::AssertionFailure() << "exit code " << run.exit_code << ": " << run.err;
    if (!run.out.empty()) return ::testing::AssertionFailure() << "output: " << run.out;
    if (!run.err.empty()) return ::testing::AssertionFailure() << "error output: " << run.err;
    return ::testing::AssertionSuccess();
  }

  ::testing::AssertionResult ends_doing_without_the_table(const std::string& reason) override {
    const RunResult run = finish();
    if (run.exit_code != 0) return ::testing::AssertionFailure() << "exit code " << run.exit_code << ": " << run.err;
    if (!run.out.empty()) return ::testing::AssertionFailure() << "output: " << run.out;
    const std::string line = "\\jq.dbf: " + reason + "; not opened, nothing was changed\r\n";
    if (!run.err.ends_with(line) || run.err.find("\r\n") != run.err.size() - 2) {
      return ::testing::AssertionFailure() << "not the one line ending \"" << line << "\": " << run.err;
    }
    return ::testing::AssertionSuccess();
  }

  std::int64_t window_after_ms() const override { return run_time_ms_ - kWindowMs; }

 private:
  static constexpr std::int64_t kWindowMs = 5000;

  RunResult finish() {
    const RunResult run = run_.get();
    run_time_ms_ =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
    return run;
  }

  std::chrono::steady_clock::time_point start_;
  std::future<RunResult> run_;
  std::int64_t run_time_ms_ = 0;
};

// Why this kind of job cannot run here (a skip's message); empty when it can.
inline std::string job_unavailable(JobKind kind) {
  return runs_under_wine(kind) ? WineRunner().unavailable("jqjob.exe") : std::string();
}

// A fault of the test run that keeps this kind of job from running (the
// wine session never started); empty when there is none.
inline std::string job_session_fault(JobKind kind) {
  return runs_under_wine(kind) ? WineRunner().session_fault() : std::string();
}

inline std::unique_ptr<RunningJob> start_job(JobKind kind, const std::filesystem::path& folder) {
  if (kind == JobKind::windows_without_terminal) return std::make_unique<WindowsJobWithoutTerminal>(folder);
  return std::make_unique<JobOnScreen>(kind, folder);
}

}  // namespace jq::test
