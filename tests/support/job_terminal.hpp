// The real jqjob in a real terminal (tmux, 80x25, UTF-8), started in a
// folder of its own. A small shell around it notes the job's process id,
// its start and end times, its standard error, its exit status and the
// terminal's modes before and after it in a second folder, so the terminal
// shows nothing but what the job drew and the job's folder holds nothing
// but what the job made. POSIX only.
#pragma once

#include <signal.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "support/eventually.hpp"
#include "support/file_read.hpp"
#include "support/temp_dir.hpp"
#include "support/tmux_session.hpp"

namespace jq::test {

inline std::string job_program() { return std::string(JQ_BUILD_DIR) + "/jqjob"; }

// The clock that the terminal tests date a job's start and end by, on
// both sides: the time since boot, which no setting of the system's date
// moves (a clock stepped during a run would otherwise make a second of
// waiting look like ten). The shell reads it from /proc/uptime (10 ms
// steps, plenty for bounds of a second and more).
inline std::int64_t uptime_ns() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}
inline constexpr const char* kShellUptimeNs = "awk '{printf \"%.0f\\n\", $1 * 1e9}' /proc/uptime";

// The name the terminal tests have long read files by.
inline std::string file_text(const std::filesystem::path& path) { return read_file(path); }

class JobInTerminal {
 public:
  struct End {
    int exit_code = -1;
    std::int64_t duration_ms = 0;  // from the exec of the job to its end
    std::int64_t end_ns = 0;       // when it ended, by uptime_ns()
  };

  explicit JobInTerminal(const std::filesystem::path& folder) : JobInTerminal(folder, shell_quote(job_program())) {}
  // Runs `command` (a shell command line, such as jqjob.exe under wine)
  // in place of the job.
  JobInTerminal(const std::filesystem::path& folder, std::string command)
      : folder_(folder), command_(std::move(command)) {
    terminal_ = std::make_unique<TmuxSession>(wrapper());
  }

  TmuxSession& terminal() { return *terminal_; }
  TerminalScreen screen() { return terminal_->capture(); }

  bool wait_for_text(const std::string& text, int timeout_ms = kPatienceMs) {
    return terminal_->wait_for_text(text, timeout_ms);
  }
  template <class Check>
  bool wait_for_screen(Check check, int timeout_ms = kPatienceMs) {
    return terminal_->wait_for_screen(check, timeout_ms);
  }

  // The job's process id once it has started; 0 at the deadline.
  int pid(int timeout_ms = kPatienceMs) {
    int id = 0;
    eventually(
        [&] {
          std::istringstream in(read_file(info("pid")));
          return static_cast<bool>(in >> id) && id > 0;
        },
        timeout_ms);
    return id;
  }
  bool signal(int number) {
    int id = pid();
    return id > 0 && ::kill(id, number) == 0;
  }

  // Milliseconds since the job was started.
  std::int64_t elapsed_ms() {
    std::int64_t start = 0;
    eventually(
        [&] {
          std::istringstream in(read_file(info("start")));
          return static_cast<bool>(in >> start) && start > 0;
        },
        kPatienceMs);
    return (uptime_ns() - start) / 1000000;
  }

  // The exit code and duration once the job has ended; nothing at the
  // deadline (the job still runs).
  std::optional<End> wait_for_end(int timeout_ms = kPatienceMs) {
    std::optional<End> end;
    eventually(
        [&] {
          std::istringstream in(read_file(info("status")));
          std::int64_t start = 0;
          std::int64_t stop = 0;
          End e;
          if (!(in >> e.exit_code >> start >> stop)) return false;
          e.duration_ms = (stop - start) / 1000000;
          e.end_ns = stop;
          end = e;
          return true;
        },
        timeout_ms);
    return end;
  }
  bool running() {
    std::istringstream in(read_file(info("status")));
    int code = 0;
    return !(in >> code);
  }

  // After the end: the terminal's modes (echo, line editing, signal
  // keys...) are those it had before the job started.
  bool terminal_given_back() const {
    const std::string before = read_file(info("modes.before"));
    return !before.empty() && before == read_file(info("modes.after"));
  }

  // What the job wrote to its standard error (the terminal is not there).
  std::string error_output() const { return read_file(info("stderr")); }

  // From now on, every byte the job sends to the terminal is kept.
  void record_output() {
    terminal_->tmux("pipe-pane -t 0 -o " + shell_quote("cat >> " + shell_quote(info("output").string())));
  }
  std::string recorded_output() const { return read_file(info("output")); }

 private:
  std::filesystem::path info(const std::string& name) const { return notes_.path() / name; }

  // sh runs the job with its standard error in a file; the inner sh notes
  // its own process id and the start time, then becomes the job, so the id
  // is the job's. The outer sh stays afterwards, so the job's last screen
  // can still be read; it writes the status file in one rename, so a
  // reader never sees half of it.
  std::string wrapper() const {
    const std::string inner = "echo $$ > " + shell_quote(info("pid").string()) + "; " + std::string(kShellUptimeNs) +
                              " > " + shell_quote(info("start").string()) + "; exec " + command_;
    const std::string status = shell_quote(info("status").string());
    const std::string modes = "stty -g > " + shell_quote(info("modes").string());
    // A Windows program's terminal is given back by wine's console, a
    // process of its own, a moment after the program has ended: the modes
    // after are taken once they are those before, or when 5 s have passed
    // without it (then they show what was left).
    const std::string settle = "i=0; while [ \"$(stty -g)\" != \"$(cat " + shell_quote(info("modes.before").string()) +
                               ")\" ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i+1)); done; ";
    return "sh -c " + shell_quote("cd " + shell_quote(folder_.string()) + " || exit 97; " + modes + ".before; sh -c " +
                                  shell_quote(inner) + " 2>" + shell_quote(info("stderr").string()) + "; rc=$?; " +
                                  settle + modes + ".after; echo \"$rc $(cat " + shell_quote(info("start").string()) +
                                  ") $(" + std::string(kShellUptimeNs) + ")\" > " + status + ".new; mv " + status +
                                  ".new " + status + "; exec sleep 3600");
  }

  std::filesystem::path folder_;
  std::string command_;
  TempDir notes_;
  std::unique_ptr<TmuxSession> terminal_;
};

}  // namespace jq::test
