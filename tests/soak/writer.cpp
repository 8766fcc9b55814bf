// soak_writer: another workstation's program on the soak table, built on
// this project's table engine (shared opens, RLOCK, FLOCK, DBAPPEND,
// DBUNLOCK), run in the folder that holds jq.dbf:
//
//   soak_writer make COUNT LOG       writes a new jq.dbf of COUNT records
//   soak_writer edit WHO LOG STOP    edits records under their locks
//   soak_writer append WHO LOG STOP  appends records under the append lock
//   soak_writer disturb WHO LOG STOP holds a record or the whole table for a
//                                    while, or opens the table exclusively
//                                    for a moment (appending a record then)
//   soak_writer exclusive WHO LOG STOP
//                                    once: opens the table exclusively (tried
//                                    for up to 20 s), appends a record, holds
//                                    it open a moment, closes it
//
// A writer that holds a record's lock for a while watches the record's
// bytes on a descriptor of its own the whole time: a change means someone
// wrote under this lock, and is logged at once ("saw changed").
//
// While the file "quiet" exists beside STOP the writers do not open the
// table (the office makes room for an exclusive open; the exclusive
// writer removes the file once its open is granted).
//
// An appender makes some of its appends slow (a pause before a write while
// it holds the append byte), so a kill from outside can land inside an
// append: between the new record and the header, or before either. An
// editor pauses before some of its writes, so a write that let its lock go
// half way would leave the record torn for long enough to be seen.
//
// WHO names this process in every record it writes (at most 6 characters,
// unique among all writers of one soak); LOG is its log (soak_log.hpp);
// the loop ends once the file STOP exists. An error the engine raises that
// allows a default gets it (a refused append lock is tried again); any
// other (a write cut short) is logged and ends the process as a quit
// would, its locks going with it.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "platform/posix/file_syscalls.hpp"
#include "runtime/raise.hpp"
#include "runtime/settings.hpp"
#include "soak/soak_log.hpp"
#include "soak/soak_table.hpp"
#include "table/dbcmd.hpp"
#include "table/work_areas.hpp"

namespace jq::soak {
namespace {

struct WriterStop {
  std::string why;
};

// The table's records as the file holds them now, read on a descriptor of
// this writer's own (locks are per open file description, so this one
// neither takes nor drops any).
class RawRecords {
 public:
  RawRecords() : fd_(::open("jq.dbf", O_RDONLY | O_CLOEXEC)) {}
  ~RawRecords() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawRecords(const RawRecords&) = delete;
  RawRecords& operator=(const RawRecords&) = delete;

  std::string record(std::uint32_t r) const {
    std::string bytes(kSoakRecordLength, '\0');
    const auto at = static_cast<off_t>(kSoakHeaderLength + (r - 1) * kSoakRecordLength);
    const ssize_t n = fd_ < 0 ? -1 : ::pread(fd_, bytes.data(), bytes.size(), at);
    bytes.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return bytes;
  }

 private:
  int fd_;
};

// Slow writes: now and then the engine's write waits a moment first; for
// an appender only while it holds the header/append byte.
namespace slow_writes {

constexpr std::int64_t kAppendByte = 1000000000;  // lock scheme 1
bool held = false;
bool always = false;
std::mt19937 random{std::random_device{}()};

int lock(int fd, int command, void* request) {
  const int rc = platform::posix::real_file_syscalls().lock(fd, command, request);
  const auto* r = static_cast<const struct flock*>(request);
  if (rc == 0 && r->l_start == kAppendByte && r->l_len == 1) held = r->l_type != F_UNLCK;
  return rc;
}

long pwrite(int fd, const void* buffer, std::size_t length, std::int64_t offset) {
  if ((always || held) && std::uniform_int_distribution<int>(0, 3)(random) == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(20, 120)(random)));
  }
  return platform::posix::real_file_syscalls().pwrite(fd, buffer, length, offset);
}

void install(bool every_write) {
  always = every_write;
  platform::posix::file_syscalls().lock = lock;
  platform::posix::file_syscalls().pwrite = pwrite;
}

}  // namespace slow_writes

class Writer {
 public:
  Writer(std::string who, const std::string& log, std::string stop)
      : who_(std::move(who)),
        log_(log),
        stop_(std::move(stop)),
        quiet_((std::filesystem::path(stop_).parent_path() / "quiet").string()),
        random_(seed()) {
    install_error_handler([this](ErrorObject& e) { return on_error(e); });
  }

  // `step` again and again until STOP exists; with `once`, one step.
  void run(const std::function<void()>& step, bool once = false) {
    try {
      if (once) step();
      while (!once && !stopped()) step();
      close_all_areas();
    } catch (const WriterStop& stop) {
      if (current_.seq != 0) log_.line(failed_line(current_, stop.why));
      log_.line("quit " + who_ + " " + stop.why);
      // The OS drops this process's locks; nothing is closed, as after a
      // crash.
      std::_Exit(3);
    }
  }

  // One batch of edits with the table open, then a pause with it closed.
  void edit_batch() {
    batch(3, 12, [this] { edit_one(); });
  }
  void append_batch() {
    batch(1, 3, [this] { append_one(); });
  }

  void disturb() {
    if (quiet()) return pause_ms(50, 150);
    const int what = pick(0, 99);
    if (what < 45) {
      hold_record();
    } else if (what < 70) {
      hold_file();
    } else {
      open_exclusively();
    }
    pause_ms(100, 600);
  }

 private:
  static unsigned seed() {
    std::random_device rd;
    return rd() ^ static_cast<unsigned>(::getpid());
  }

  bool stopped() const { return ::access(stop_.c_str(), F_OK) == 0; }
  bool quiet() const { return ::access(quiet_.c_str(), F_OK) == 0; }
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  void pause_ms(int low, int high) { std::this_thread::sleep_for(std::chrono::milliseconds(pick(low, high))); }

  Item on_error(ErrorObject& e) {
    const std::string why = "error " + std::to_string(e.gencode) + "/" + std::to_string(e.subcode) + " os " +
                            std::to_string(e.oscode) + " " + e.operation;
    if (e.gencode == kGenAppendLock) {
      NETERR(Item(true));
      return Item(false);
    }
    if (e.gencode == kGenOpen && e.oscode == 32) {
      NETERR(Item(true));
      return Item(false);
    }
    throw WriterStop{why};
  }

  bool open(bool shared) {
    DBUSEAREA(Item(false), Item(), Item("jq.dbf"), Item("jq"), Item(shared), Item(false));
    return !NETERR().as_logical();
  }

  // From `low` to `high` acts with the table open, then a pause with it
  // closed: with every writer closing it now and then, an exclusive open
  // elsewhere can succeed.
  void batch(int low, int high, const std::function<void()>& one) {
    if (quiet()) return pause_ms(50, 150);
    if (!open(true)) {
      log_.line(wait_line(who_, "open"));
      pause_ms(50, 200);
      return;
    }
    for (int n = pick(low, high); n > 0 && !stopped(); --n) one();
    DBCLOSEAREA();
    pause_ms(100, 800);
  }

  std::uint32_t pick_record() {
    const auto count = static_cast<std::uint32_t>(RECCOUNT().as_int64());
    if (count == 0) return 0;
    // Most edits go to the first records, where the job and the other
    // writers meet most.
    const std::uint32_t hot = std::min<std::uint32_t>(count, 40);
    return pick(0, 99) < 70 ? static_cast<std::uint32_t>(pick(1, static_cast<int>(hot)))
                            : static_cast<std::uint32_t>(pick(1, static_cast<int>(count)));
  }

  // RLOCK with short retries; each refusal is a lock wait.
  bool lock_record(int attempts) {
    for (int i = 0; i < attempts; ++i) {
      if (RLOCK().as_logical()) return true;
      log_.line(wait_line(who_, "record"));
      pause_ms(30, 150);
    }
    return false;
  }

  // The record as read under the lock, and what it says of the others.
  SoakRecord read_locked(std::uint32_t record) {
    field_get("KOPIE");  // reads the record from the file
    const SoakRecord read = decode_record(current_area()->record_buffer());
    if (!read.blank && !record_whole(read)) log_.line(saw_line(!job_wrote_over_more_than_one(read), who_, record));
    return read;
  }

  void put_record(const SoakWrite& write) {
    const std::string bytes = record_bytes(write);
    for (const SoakField& f : kSoakFields) {
      const std::string value = field_bytes(bytes, f.name);
      if (f.letter == 'N') {
        field_put(f.name, Item(static_cast<long long>(std::stoll(value))));
      } else {
        field_put(f.name, Item(value));
      }
    }
  }

  // Holds record r (locked) for `ms`, watching its bytes: any change is a
  // write under this process's lock, logged as soon as it is seen.
  void hold_watching(std::uint32_t r, int ms) {
    const std::string held = raw_.record(r);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      if (raw_.record(r) != held) return log_.line(changed_line(who_, r));
      if (std::chrono::steady_clock::now() >= until) return;
      pause_ms(5, 25);
    }
  }

  void edit_one() {
    const std::uint32_t r = pick_record();
    if (r == 0 || !current_area()->go_to(r) || !lock_record(6)) return;
    const SoakRecord read = read_locked(r);
    const Stamp previous = read.blank ? Stamp{} : read.stamp;
    int kopie = pick(0, 9);
    // A record the job may be waiting for: held, then given more than 1,
    // so a job that writes its 2 without looking again loses this write.
    int hold = 0;
    if (read.kopie && *read.kopie <= 1 && pick(0, 1) == 0) {
      kopie = pick(2, 9);
      hold = pick(300, 1200);
    } else if (pick(0, 99) < 10) {
      hold = pick(100, 800);
    }
    hold_watching(r, hold);
    current_ = {who_, ++seq_};
    log_.line(intent_edit_line(current_, r, previous, kopie));
    put_record({current_, previous, kopie});
    DBUNLOCK();
    log_.line(done_line(false, current_, r));
    current_ = {};
    pause_ms(10, 150);
  }

  // DBAPPEND until its lock is had; a blank record is then written, filled
  // while locked and written again by the unlock.
  void append_one() {
    const int kopie = pick(0, 9);
    current_ = {who_, ++seq_};
    log_.line(intent_append_line(current_, kopie));
    bool appended = false;
    for (int i = 0; i < 20 && !appended; ++i) {
      DBAPPEND();
      appended = !NETERR().as_logical();
      if (!appended) {
        log_.line(wait_line(who_, "append"));
        pause_ms(30, 150);
      }
    }
    if (!appended) {
      log_.line(failed_line(current_, "append lock never had"));
      current_ = {};
      return;
    }
    const auto r = static_cast<std::uint32_t>(RECNO().as_int64());
    put_record({current_, {}, kopie});
    DBUNLOCK();
    log_.line(done_line(true, current_, r));
    current_ = {};
    // A few appends a second: over half an hour the table grows by
    // thousands of records, not by hundreds of thousands.
    pause_ms(100, 400);
  }

  void hold_record() {
    if (!open(true)) return log_.line(wait_line(who_, "open"));
    const std::uint32_t r = pick_record();
    if (r != 0 && current_area()->go_to(r) && lock_record(4)) {
      log_.line("hold " + who_ + " record " + std::to_string(r));
      hold_watching(r, pick(500, 2500));
      DBUNLOCK();
    }
    DBCLOSEAREA();
  }

  void hold_file() {
    if (!open(true)) return log_.line(wait_line(who_, "open"));
    if (FLOCK().as_logical()) {
      log_.line("hold " + who_ + " file");
      pause_ms(300, 1200);
      DBUNLOCK();
    } else {
      log_.line(wait_line(who_, "file"));
    }
    DBCLOSEAREA();
  }

  // Exclusive opens succeed only in the moments nobody has the table
  // open, so they are tried for up to five seconds; one in three of
  // those granted appends a record, which the close writes with the
  // header and the end-of-file byte.
  void open_exclusively() {
    bool granted = false;
    for (int i = 0; i < 100 && !granted && !stopped(); ++i) {
      granted = open(false);
      if (!granted) pause_ms(40, 60);
    }
    if (!granted) {
      log_.line("exclusive " + who_ + " refused");
      return;
    }
    log_.line("exclusive " + who_ + " granted");
    bool appended = false;
    std::uint32_t r = 0;
    if (pick(0, 2) == 0) {
      const int kopie = pick(0, 9);
      current_ = {who_, ++seq_};
      log_.line(intent_append_line(current_, kopie));
      DBAPPEND();
      appended = !NETERR().as_logical();
      r = static_cast<std::uint32_t>(RECNO().as_int64());
      if (appended) put_record({current_, {}, kopie});
    }
    pause_ms(100, 500);
    DBCLOSEAREA();
    if (appended) log_.line(done_line(true, current_, r));
    current_ = {};
  }

 public:
  // The office's exclusive open: room was made for it (the quiet file), so
  // it is tried for longer; once granted, the others may try again (and
  // are refused until the close), and a record is appended.
  void exclusive_once() {
    bool granted = false;
    for (int i = 0; i < 400 && !granted && !stopped(); ++i) {
      granted = open(false);
      if (!granted) pause_ms(40, 60);
    }
    std::error_code ignored;
    std::filesystem::remove(quiet_, ignored);
    if (!granted) return log_.line("exclusive " + who_ + " refused");
    log_.line("exclusive " + who_ + " granted");
    const int kopie = pick(0, 9);
    current_ = {who_, ++seq_};
    log_.line(intent_append_line(current_, kopie));
    DBAPPEND();
    const bool appended = !NETERR().as_logical();
    const auto r = static_cast<std::uint32_t>(RECNO().as_int64());
    if (appended) put_record({current_, {}, kopie});
    pause_ms(200, 800);
    DBCLOSEAREA();
    if (appended) log_.line(done_line(true, current_, r));
    current_ = {};
  }

 private:
  std::string who_;
  LogWriter log_;
  std::string stop_;
  std::string quiet_;
  RawRecords raw_;
  std::mt19937 random_;
  std::uint64_t seq_ = 0;
  Stamp current_;  // the write under way, for the log of a failure
};

int make_table(std::uint32_t count, const std::string& log) {
  std::ofstream out("jq.dbf", std::ios::binary | std::ios::trunc);
  out << initial_table(count);
  out.close();
  if (!out) return 1;
  LogWriter(log).line(made_line(count));
  return 0;
}

int usage() {
  std::fputs("usage: soak_writer make COUNT LOG | edit|append|disturb|exclusive WHO LOG STOPFILE\n", stderr);
  return 2;
}

}  // namespace
}  // namespace jq::soak

int main(int argc, char** argv) {
  using jq::soak::Writer;
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "make" && argc == 4)
    return jq::soak::make_table(static_cast<std::uint32_t>(std::stoul(argv[2])), argv[3]);
  if (argc != 5 || (mode != "edit" && mode != "append" && mode != "disturb" && mode != "exclusive")) {
    return jq::soak::usage();
  }
  jq::create_settings();
  jq::start_table_drivers();
  Writer writer(argv[2], argv[3], argv[4]);
  if (mode == "edit") {
    jq::soak::slow_writes::install(true);
    writer.run([&] { writer.edit_batch(); });
  }
  if (mode == "append") {
    jq::soak::slow_writes::install(false);
    writer.run([&] { writer.append_batch(); });
  }
  if (mode == "exclusive") writer.run([&] { writer.exclusive_once(); }, true);
  if (mode == "disturb") writer.run([&] { writer.disturb(); });
  return 0;
}
