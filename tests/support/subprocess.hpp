// The one way tests start other processes: a program run to its end (in a
// folder, with extra environment variables, optionally on a fresh
// pseudo-terminal, always under a deadline), a function of the test run in
// a forked child, and the waiting for either, always with the patience
// guard. POSIX only.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/patience.hpp"

namespace jq::test {

struct RunOptions {
  std::string folder = ".";
  std::map<std::string, std::string> environment = {};  // set on top of the test's own
  // Standard error goes to this descriptor instead of being captured.
  int error_fd = -1;
  // A fresh 25x80 pseudo-terminal becomes the program's controlling
  // terminal and standard input; standard error then joins standard
  // output. Without it the program has no terminal at all, as a scheduler
  // starts it.
  bool terminal = false;
  // Only a guard against a hang: at the deadline the program and its whole
  // session are killed and the result says so.
  int deadline_ms = kPatienceMs;
};

struct RunResult {
  int exit_code = -1;  // -1 when it did not exit normally
  int signal = 0;
  std::string out;
  std::string err;
  bool timed_out = false;  // killed at the deadline
  // With a terminal: its modes at the end are those it had at the start.
  bool terminal_modes_kept = false;
};

// How a program is started: where, with what, and its standard
// descriptors, each either a descriptor of the test's or a path opened for
// the program (nothing given: /dev/null).
struct StartOptions {
  std::string folder = ".";
  std::map<std::string, std::string> environment = {};  // set on top of the test's own
  int input_fd = -1;
  std::string input_path;  // opened for reading and writing (a terminal)
  int output_fd = -1;
  int error_fd = -1;
  std::string error_path;  // created or emptied
  // A session of its own (no controlling terminal, or the terminal that
  // `input_path` names); otherwise a process group of its own. Either way
  // the whole of it can be ended together.
  bool new_session = true;
};

class ChildProcess;

// Starts `argv` (argv[0] a path) with the three standard descriptors and
// nothing else of the test's.
ChildProcess start_program(const std::vector<std::string>& argv, const StartOptions& options);

// Runs `argv` (argv[0] a path) to its end in a session of its own, with
// standard input from /dev/null (or the terminal), standard output and
// error captured, and no descriptor of the test's beyond those three.
RunResult run_program(const std::vector<std::string>& argv, const RunOptions& options);
RunResult run_program(const std::vector<std::string>& argv, const std::string& folder = ".",
                      const std::map<std::string, std::string>& environment = {}, int error_fd = -1);

// Runs a shell command line to its end; what it wrote on standard output.
std::string shell_output(const std::string& command);

// A process the test started and must see end. Waits are bounded; a child
// still running when the object goes is killed (with its process group
// when it leads one) and reaped, so no test leaves a process behind.
class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(int pid, bool leads_group) : pid_(pid), leads_group_(leads_group) {}
  ~ChildProcess();
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  int pid() const { return pid_; }
  bool started() const { return pid_ > 0 || ended_; }
  bool ended() const { return ended_; }

  // True once the process has ended (at once when it already had); false
  // at the deadline, the process still running.
  bool wait(int timeout_ms = kPatienceMs);
  // Sends `signal` (to the whole group when the child leads one).
  void signal(int number) const;
  // SIGKILL, then waits for the end.
  void kill();

  // After the end: the exit code (-1 when a signal ended it), the signal.
  int exit_code() const { return exit_code_; }
  int end_signal() const { return signal_; }
  // The exit code, or 100 + the signal: one number for a table of cases.
  int outcome() const { return signal_ != 0 ? 100 + signal_ : exit_code_; }

 private:
  bool reap(bool block);

  int pid_ = 0;
  bool leads_group_ = false;
  bool ended_ = false;
  int exit_code_ = -1;
  int signal_ = 0;
};

// Forks; the child runs `body` and ends with its result (nothing else of
// the test runs there). In a process group of its own when `own_group`.
ChildProcess fork_child(const std::function<int()>& body, bool own_group = false);

// Runs `body` in a forked child to its end, so that a resource limit, a
// signal disposition or a table layer's state never leaks into the test
// binary: the child's exit code, or 100 + the signal that ended it; -1 when
// it hung past the patience and was killed.
int run_in_child(const std::function<int()>& body);

// Another program played by a forked child: it runs `work` (which opens
// and locks through objects the test declared, so they live on in the
// child), tells the test whether that worked, and holds everything until
// release() or the end of the object.
class HoldingChild {
 public:
  explicit HoldingChild(const std::function<bool()>& work);
  ~HoldingChild() { release(); }
  HoldingChild(const HoldingChild&) = delete;
  HoldingChild& operator=(const HoldingChild&) = delete;

  // False too when the child never answered within the patience.
  bool worked() const { return worked_; }
  int pid() const { return child_.pid(); }
  // Lets the child end and waits for it: its outcome (ChildProcess), -1
  // when it had to be killed.
  int release();

 private:
  ChildProcess child_;
  int go_ = -1;
  bool worked_ = false;
  int outcome_ = -1;
};

// The build folder, as CTest tells the tests (JQ_BUILD_DIR).
std::string build_dir();

}  // namespace jq::test
