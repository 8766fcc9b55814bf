// The job as each kind of workstation runs it, behind one interface, so a
// behaviour of the job is written once for every platform:
//   - the Linux jqjob in a terminal (tmux), its window read from the screen;
//   - jqjob.exe under wine on wine's console in a terminal;
//   - either of them without a terminal, as a scheduler starts it
//     (standard input from /dev/null, a session of its own): no window to
//     read, only its exit, its output and the table.
// And the ends of a run that every test of the job shares: the result
// window closed by a key, and Quit in the error dialog. POSIX only,
// header-only.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "support/job_screens.hpp"
#include "support/job_terminal.hpp"
#include "support/subprocess.hpp"
#include "support/wine_runner.hpp"

namespace jq::test {

enum class JobKind { linux_in_terminal, windows_on_console, linux_without_terminal, windows_without_terminal };

inline const char* name_of(JobKind kind) {
  switch (kind) {
    case JobKind::linux_in_terminal: return "LinuxJob";
    case JobKind::windows_on_console: return "WindowsJobOnItsConsole";
    case JobKind::linux_without_terminal: return "LinuxJobWithoutTerminal";
    case JobKind::windows_without_terminal: return "WindowsJobWithoutTerminal";
  }
  return "?";
}

inline void PrintTo(JobKind kind, std::ostream* out) { *out << name_of(kind); }

inline bool runs_under_wine(JobKind kind) {
  return kind == JobKind::windows_on_console || kind == JobKind::windows_without_terminal;
}

inline constexpr JobKind kJobsWithAScreen[] = {JobKind::linux_in_terminal, JobKind::windows_on_console};
inline constexpr JobKind kJobsWithoutTerminal[] = {JobKind::linux_without_terminal, JobKind::windows_without_terminal};

// The name of a test of a table of cases run for each kind of job
// (parameters: a case with a `name`, and the JobKind): the case's name,
// then the job's.
struct CaseAndJobName {
  template <class Info>
  std::string operator()(const Info& info) const {
    return std::string(std::get<0>(info.param).name) + name_of(std::get<1>(info.param));
  }
};

// The argument vector that runs this kind of job with `arguments`.
inline std::vector<std::string> job_argv(JobKind kind, const std::vector<std::string>& arguments = {}) {
  std::vector<std::string> argv = {runs_under_wine(kind) ? "jqjob.exe" : job_program()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return runs_under_wine(kind) ? WineRunner().command(argv) : argv;
}

// The job's name for itself, the first word of its command line, as its
// error log writes it: wine gives a Windows program started by a Linux
// path that path's name on drive Z:.
inline std::string job_argv0(JobKind kind) {
  if (!runs_under_wine(kind)) return job_program();
  std::string name = "Z:" + WineRunner().program("jqjob.exe").string();
  for (char& c : name) {
    if (c == '/') c = '\\';
  }
  return name;
}

// The same as one shell command line, quoted.
inline std::string job_command_line(JobKind kind, const std::vector<std::string>& arguments = {}) {
  std::string line;
  for (const std::string& word : job_argv(kind, arguments)) line += (line.empty() ? "" : " ") + shell_quote(word);
  return line;
}

// Where the job has a screen: the Linux job, or jqjob.exe on wine's
// console, in a terminal, started in `folder` with `arguments`.
inline std::unique_ptr<JobInTerminal> job_in_terminal(JobKind kind, const std::filesystem::path& folder,
                                                      const std::vector<std::string>& arguments = {}) {
  return std::make_unique<JobInTerminal>(folder, job_command_line(kind, arguments));
}

// The screen as the job drew it: wine's console shows the console's white
// on black as the terminal's default colours.
inline TerminalScreen screen_of(JobKind kind, JobInTerminal& job) {
  return runs_under_wine(kind) ? with_console_colours(job.screen()) : job.screen();
}

// How long a start may take before the job's first screen: the first start
// of wine in a session loads for seconds, more on a loaded machine.
inline int start_patience_ms(JobKind kind) { return runs_under_wine(kind) ? 2 * kPatienceMs : kPatienceMs; }

// The job run to its end without a terminal in `folder`, its output
// captured; killed with its session at the start patience, which only
// guards against a hang (the result's timed_out says so then).
inline RunResult run_without_terminal(JobKind kind, const std::filesystem::path& folder) {
  return run_program(job_argv(kind), RunOptions{.folder = folder.string(), .deadline_ms = start_patience_ms(kind)});
}

// The console binding's name, which the INFO switch writes first.
inline std::string console_driver_name(JobKind kind) {
  return runs_under_wine(kind) ? "Corvane Terminal: Win32 buffered console" : "Corvane Terminal: POSIX terminal";
}

// Why this kind of job cannot run here (a skip's message); empty when it can.
inline std::string job_unavailable(JobKind kind) {
  return runs_under_wine(kind) ? WineRunner().unavailable("jqjob.exe") : std::string();
}

// A fault of the test run that keeps this kind of job from running (the
// wine session never started); empty when there is none.
inline std::string job_session_fault(JobKind kind) {
  return runs_under_wine(kind) ? WineRunner().session_fault() : std::string();
}

// The result window once all of it is drawn (wine's console draws it in
// pieces).
inline ::testing::AssertionResult shows_result_window_soon(JobKind kind, JobInTerminal& job, long count) {
  eventually([&] { return static_cast<bool>(shows_result_window(screen_of(kind, job), count)); }, kPatienceMs);
  return shows_result_window(screen_of(kind, job), count);
}

// An error dialog once all of it is drawn: its choices come last.
inline ::testing::AssertionResult shows_dialog_soon(JobKind kind, JobInTerminal& job,
                                                    const std::vector<std::string>& lines,
                                                    const std::vector<std::string>& choices = kAllChoices) {
  eventually([&] { return static_cast<bool>(shows_dialog(screen_of(kind, job), lines, choices)); }, kPatienceMs);
  return shows_dialog(screen_of(kind, job), lines, choices);
}

// What a run may have shown before its result window.
enum class BeforeTheWindow {
  only_the_jobs_screens,  // an error dialog on the way fails the check
  an_answered_dialog,     // the test answered an error dialog, which may still show a moment
};

// The end of a run that reaches its result window: the window showing
// `count`, all of it drawn; a key closes it, and the run ends with exit
// code 0, nothing on the error stream, the terminal's modes given back and
// the screen blank. `window_after_ms`, when given, receives the time from
// the job's start to the window.
inline ::testing::AssertionResult a_key_closes_the_window(
    JobKind kind, JobInTerminal& job, long count, BeforeTheWindow before = BeforeTheWindow::only_the_jobs_screens,
    std::int64_t* window_after_ms = nullptr) {
  std::string problems;
  // A slow start of wine, and an error dialog in place of the window,
  // both come before the window: watch the screen the whole way.
  const bool shown = eventually(
      [&] {
        const std::string text = job.terminal().plain();
        if (before == BeforeTheWindow::only_the_jobs_screens && text.find("Error") != std::string::npos) {
          problems = text;
        }
        return text.find("pozycji") != std::string::npos;
      },
      start_patience_ms(kind));
  if (window_after_ms != nullptr) *window_after_ms = job.elapsed_ms();
  if (!problems.empty()) return ::testing::AssertionFailure() << "an error was shown:\n" << problems;
  if (!shown) return ::testing::AssertionFailure() << "no result window:\n" << job.terminal().plain();
  if (auto window = shows_result_window_soon(kind, job, count); !window) return window;
  job.terminal().send_keys({"x"});
  const auto end = job.wait_for_end();
  if (!end) return ::testing::AssertionFailure() << "the run did not end after the key";
  if (end->exit_code != 0) return ::testing::AssertionFailure() << "exit code " << end->exit_code;
  if (const std::string err = job.error_output(); !err.empty()) {
    return ::testing::AssertionFailure() << "error output: " << err;
  }
  if (!job.terminal_given_back()) return ::testing::AssertionFailure() << "the terminal's modes changed";
  return is_blank(job.screen());
}

// Quit in the error dialog that shows: the run ends with exit code 1,
// nothing on the error stream and the terminal's modes given back, the
// screen's second row beginning with `error_line`, the error as the
// handler writes it after the dialog.
inline ::testing::AssertionResult quit_ends_the_run(JobInTerminal& job, const std::string& error_line) {
  job.terminal().send_keys({"q"});
  const auto end = job.wait_for_end();
  if (!end) return ::testing::AssertionFailure() << "still waiting after Quit:\n" << job.terminal().plain();
  if (end->exit_code != 1) return ::testing::AssertionFailure() << "exit code " << end->exit_code;
  if (const std::string err = job.error_output(); !err.empty()) {
    return ::testing::AssertionFailure() << "error output: " << err;
  }
  if (!job.terminal_given_back()) return ::testing::AssertionFailure() << "the terminal's modes changed";
  if (const std::string row = job.screen().text(1); row.rfind(error_line, 0) != 0) {
    return ::testing::AssertionFailure() << "row 1 is '" << row << "', not '" << error_line << "...'";
  }
  return ::testing::AssertionSuccess();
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
    return a_key_closes_the_window(kind_, *job_, count, BeforeTheWindow::only_the_jobs_screens, &window_after_ms_);
  }

  std::int64_t window_after_ms() const override { return window_after_ms_; }

 private:
  JobKind kind_;
  std::unique_ptr<JobInTerminal> job_;
  std::int64_t window_after_ms_ = 0;
};

// Either job with no terminal at all.
class JobWithoutTerminal : public RunningJob {
 public:
  JobWithoutTerminal(JobKind kind, const std::filesystem::path& folder)
      : kind_(kind),
        start_(std::chrono::steady_clock::now()),
        run_(std::async(std::launch::async, [kind, folder] { return run_without_terminal(kind, folder); })) {}
  ~JobWithoutTerminal() override {
    if (run_.valid()) run_.wait();
  }

  // The count cannot be seen here; the kinds of job with a screen show it.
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
    const bool windows = runs_under_wine(kind_);
    const std::string line_end = windows ? "\r\n" : "\n";
    const std::string line = std::string(windows ? "\\" : "/") + "jq.dbf: " + reason + "; not opened, nothing was changed" + line_end;
    if (!run.err.ends_with(line) || run.err.find(line_end) != run.err.size() - line_end.size()) {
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

  JobKind kind_;
  std::chrono::steady_clock::time_point start_;
  std::future<RunResult> run_;
  std::int64_t run_time_ms_ = 0;
};

inline std::unique_ptr<RunningJob> start_job(JobKind kind, const std::filesystem::path& folder) {
  if (kind == JobKind::linux_without_terminal || kind == JobKind::windows_without_terminal) {
    return std::make_unique<JobWithoutTerminal>(kind, folder);
  }
  return std::make_unique<JobOnScreen>(kind, folder);
}

}  // namespace jq::test

// Skips where this kind of job cannot run here (no Windows build, no
// wine); fails where the run forgot the wine session.
#define JQ_REQUIRE_JOB(kind)                                                               \
  do {                                                                                     \
    if (const std::string job_why = ::jq::test::job_unavailable(kind); !job_why.empty()) { \
      GTEST_SKIP() << job_why;                                                             \
    }                                                                                      \
    ASSERT_EQ(::jq::test::job_session_fault(kind), "");                                    \
  } while (false)
