/*
 * Starts child processes for tests, either by fork (fork_child, run_in_child, HoldingChild) or by
 * posix_spawn (start_program, run_program), and wraps each one in a ChildProcess. A ChildProcess
 * reaps its child and kills the child's group if it is still running when the object goes.
 * run_program turns RunOptions into StartOptions, sends output to temporary capture files, can
 * give the child a pseudo-terminal, and polls until the child ends or the deadline passes. Every
 * wait goes through reap, which records the exit code or signal once; later calls return the
 * stored end.
 */
#include "support/subprocess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <utility>

#include "support/eventually.hpp"
#include "support/file_read.hpp"

extern char** environ;

namespace jq::test {

namespace {

// Keeps each inherited entry whose name (the text before '=') is not in `extra`, then appends
// `extra`; so {"TERM","dumb"} replaces an inherited TERM instead of adding a second one.
std::vector<std::string> environment_with(const std::map<std::string, std::string>& extra) {
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (extra.count(entry.substr(0, entry.find('='))) == 0) entries.push_back(entry);
  }
  for (const auto& [key, value] : extra) entries.push_back(key + "=" + value);
  return entries;
}

// A null-terminated argv/envp array pointing into `strings`, valid only while `strings` lives
// unchanged; start_program keeps both string vectors alive past posix_spawn for this reason.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Only the four flag words are compared; control characters and speeds are not.
bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag;
}

// A file the child writes into and the test reads afterwards: unlike a
// pipe, it never fills up, and a grandchild that keeps it open cannot
// hold the test.
class CaptureFile {
 public:
  CaptureFile() {
    // mkstemp rewrites the trailing XXXXXX in place, so the path must be a writable array, not a
    // literal pointer.
    char path[] = "/tmp/jq_run_XXXXXX";
    fd_ = ::mkstemp(path);
    if (fd_ < 0) throw std::runtime_error("mkstemp failed");
    path_ = path;
  }
  ~CaptureFile() {
    if (fd_ >= 0) ::close(fd_);
    ::unlink(path_.c_str());
  }
  CaptureFile(const CaptureFile&) = delete;
  CaptureFile& operator=(const CaptureFile&) = delete;
  int fd() const { return fd_; }
  std::string text() const { return read_file(path_); }

 private:
  int fd_ = -1;
  std::string path_;
};

// A pseudo-terminal of 25 rows by 80 columns, both ends held by the test;
// the child opens the terminal end by name, which makes it the controlling
// terminal of the child's new session.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    // winsize lists rows, then columns, then the two pixel sizes, left at zero.
    winsize size{25, 80, 0, 0};
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
    // The master end is made non-blocking below, so drain() returns once nothing is pending
    // instead of waiting for more output.
    name_ = name;
    ::tcgetattr(slave_, &before_);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~PseudoTerminal() {
    ::close(master_);
    ::close(slave_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  const std::string& name() const { return name_; }
  // What the program drew is dropped, so it never blocks on a full terminal.
  void drain() const {
    char buffer[4096];
    // Ends when read returns 0 or -1, which happens with EAGAIN once the non-blocking master is
    // empty.
    while (::read(master_, buffer, sizeof buffer) > 0) {
    }
  }
  bool modes_kept() const {
    termios after{};
    return ::tcgetattr(slave_, &after) == 0 && same_modes(before_, after);
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string name_;
  termios before_{};
};

}  // namespace

std::string build_dir() {
  const char* dir = std::getenv("JQ_BUILD_DIR");
  return dir != nullptr ? dir : ".";
}

ChildProcess::~ChildProcess() {
  // A moved-from or default object has pid_ 0, so its destructor does nothing.
  if (pid_ > 0 && !ended_) kill();
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept { *this = std::move(other); }

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    if (pid_ > 0 && !ended_) kill();
    // The exchange leaves `other` with pid 0 and not ended, so its destructor cannot kill the
    // process that now belongs to this object.
    pid_ = std::exchange(other.pid_, 0);
    leads_group_ = other.leads_group_;
    ended_ = std::exchange(other.ended_, false);
    exit_code_ = other.exit_code_;
    signal_ = other.signal_;
  }
  return *this;
}

// Returns true once the end is recorded, and false while the child is still running or when there
// is no process; an EINTR interruption is retried.
bool ChildProcess::reap(bool block) {
  if (ended_) return true;
  if (pid_ <= 0) return false;
  int status = 0;
  pid_t done;
  do {
    done = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (done < 0 && errno == EINTR);
  // With WNOHANG, waitpid returns 0 while the child runs; a -1 for another reason also counts as
  // not ended.
  if (done != pid_) return false;
  ended_ = true;
  if (WIFEXITED(status)) exit_code_ = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) signal_ = WTERMSIG(status);
  return true;
}

bool ChildProcess::wait(int timeout_ms) {
  return eventually([&] { return reap(false); }, timeout_ms);
}

void ChildProcess::signal(int number) const {
  // A negative pid sends the signal to the whole process group the child leads, so its
  // grandchildren in that group get it too.
  if (pid_ <= 0 || ended_) return;
  ::kill(leads_group_ ? -pid_ : pid_, number);
}

void ChildProcess::kill() {
  signal(SIGKILL);
  // SIGKILL cannot be caught or ignored: the end comes.
  reap(true);
}

ChildProcess fork_child(const std::function<int()>& body, bool own_group) {
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Both sides call setpgid so the group exists before fork_child returns, whichever runs first;
    // _exit then ends the child without running the test process's exit handlers.
    if (own_group) ::setpgid(0, 0);
    ::_exit(body());
  }
  if (own_group) ::setpgid(pid, pid);  // either side may come first
  return ChildProcess(pid, own_group);
}

int run_in_child(const std::function<int()>& body) {
  ChildProcess child = fork_child(body);
  if (!child.wait()) {
    child.kill();
    return -1;
  }
  // For example, a child killed by SIGKILL (9) gives 109.
  return child.outcome();
}

ChildProcess start_program(const std::vector<std::string>& argv, const StartOptions& options) {
  std::vector<std::string> env_strings = environment_with(options.environment);
  std::vector<char*> envp = pointers(env_strings);
  std::vector<std::string> arg_strings = argv;
  std::vector<char*> args = pointers(arg_strings);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Input comes from input_path first, then input_fd, else /dev/null; the path is opened
  // read-write because it names a terminal.
  if (!options.input_path.empty()) {
    posix_spawn_file_actions_addopen(&actions, 0, options.input_path.c_str(), O_RDWR, 0);
  } else if (options.input_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, options.input_fd, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  if (options.output_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, options.output_fd, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  if (!options.error_path.empty()) {
    // Standard error has the same order of choice: error_path first, then error_fd, else
    // /dev/null.
    posix_spawn_file_actions_addopen(&actions, 2, options.error_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  } else if (options.error_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, options.error_fd, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
  // The three standard descriptors and nothing else, whatever the test
  // process holds open: as a scheduler starts the job.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // setsid() runs before the file actions: the open of a terminal as
  // descriptor 0 then makes it the new session's controlling terminal.
  if (options.new_session) {
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  } else {
    // A group id of 0 makes the child's pid its group id, so in both branches the child leads a
    // group and is returned with leads_group true.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
  }
  pid_t pid = 0;
  // posix_spawn does not search PATH, so argv[0] must be a path; rc is the error number itself,
  // not errno.
  const int rc = ::posix_spawn(&pid, args[0], &actions, &attr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) throw std::runtime_error("posix_spawn of " + argv.at(0) + " failed: " + std::strerror(rc));
  return ChildProcess(pid, true);
}

// `ready` carries the child's one-byte answer to the parent; the parent keeps the write end of
// `go`, and the child blocks reading it until that end is written or closed.
HoldingChild::HoldingChild(const std::function<bool()>& work) {
  int ready[2];
  int go[2];
  if (::pipe(ready) != 0 || ::pipe(go) != 0) throw std::runtime_error("pipe failed");
  child_ = fork_child([&] {
    ::close(ready[0]);
    ::close(go[1]);
    const char answer = work() ? 'y' : 'n';
    // Exit code 2 means the answer could not be sent.
    if (::write(ready[1], &answer, 1) != 1) return 2;
    // Until the test writes or closes its end (or ends itself).
    char c;
    while (::read(go[0], &c, 1) < 0 && errno == EINTR) {
    }
    return 0;
  });
  ::close(ready[1]);
  ::close(go[0]);
  go_ = go[1];
  pollfd p{ready[0], POLLIN, 0};
  char answer = 'n';
  // If poll times out or the read fails, the answer stays 'n' and worked() is false.
  if (::poll(&p, 1, kPatienceMs) == 1 && ::read(ready[0], &answer, 1) != 1) answer = 'n';
  ::close(ready[0]);
  worked_ = answer == 'y';
}

int HoldingChild::release() {
  // A second call, such as the one from the destructor after an explicit release(), returns the
  // stored outcome.
  if (go_ < 0) return outcome_;
  ::close(go_);
  go_ = -1;
  if (!child_.wait()) {
    child_.kill();
    return outcome_ = -1;
  }
  return outcome_ = child_.outcome();
}

RunResult run_program(const std::vector<std::string>& argv, const RunOptions& options) {
  CaptureFile out;
  CaptureFile err;
  std::optional<PseudoTerminal> terminal;
  if (options.terminal) terminal.emplace();

  StartOptions start;
  start.folder = options.folder;
  start.environment = options.environment;
  if (terminal) start.input_path = terminal->name();
  start.output_fd = out.fd();
  // An explicit error_fd wins; with a terminal, standard error joins the output capture (err then
  // stays empty); otherwise it has its own file.
  start.error_fd = options.error_fd >= 0 ? options.error_fd : terminal ? out.fd() : err.fd();
  ChildProcess child = start_program(argv, start);

  RunResult result;
  const bool ended = eventually(
      [&] {
        // Draining on every poll keeps the child from blocking on a full terminal while the test
        // waits.
        if (terminal) terminal->drain();
        return child.wait(0);
      },
      options.deadline_ms);
  if (!ended) {
    // kill() reaps, so after a timeout end_signal() is 9 and exit_code() is -1.
    child.kill();
    result.timed_out = true;
  }
  result.exit_code = child.exit_code();
  result.signal = child.end_signal();
  result.out = out.text();
  result.err = err.text();
  // The modes are read through the test's own terminal descriptor after the child has ended or
  // been killed.
  if (terminal) result.terminal_modes_kept = terminal->modes_kept();
  return result;
}

RunResult run_program(const std::vector<std::string>& argv, const std::string& folder,
                      const std::map<std::string, std::string>& environment, int error_fd) {
  RunOptions options;
  options.folder = folder;
  options.environment = environment;
  options.error_fd = error_fd;
  return run_program(argv, options);
}

// Only standard output is returned; standard error goes to its own capture file, which is
// discarded, and the default deadline applies.
std::string shell_output(const std::string& command) { return run_program({"/bin/sh", "-c", command}).out; }

}  // namespace jq::test
