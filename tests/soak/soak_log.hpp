// The writers' logs: one line per event, written before or after the act
// it names, so the checker can replay who wrote what into which record
// and which of those writes the writer saw succeed.
//
//   made COUNT                           the table was made with COUNT INIT records
//   intent edit WHO SEQ REC PWHO PSEQ K  record REC locked and read (its stamp PWHO#PSEQ,
//                                        "-" for a blank record); about to write KOPIE K
//   done edit WHO SEQ REC                written, and the unlock returned
//   intent append WHO SEQ K              about to append a record with KOPIE K
//   done append WHO SEQ REC              appended as record REC, written, unlocked
//   failed WHO SEQ TEXT...               the write or append failed (not done)
//   wait WHO WHAT                        a lock or open refused, to be tried again
//   saw torn|over WHO REC                a record read under lock was torn, or held
//                                        the job's 2 over a KOPIE greater than 1
//   saw changed WHO REC                  the record's bytes changed while WHO held
//                                        its lock: someone wrote under that lock
//   drop WHO                             an SMB connection dropped while holding locks
//   hold WHO ..., exclusive WHO ...      kept for the counts only
//
// An intent is logged before the table is touched and a done only after
// the writer saw the write through, so a writer killed at any moment
// leaves at worst an intent without its done: a write that may or may not
// be in the table. A line is one write(2) to a file opened for appending,
// so a kill never leaves half a line before another writer's line.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "soak/soak_table.hpp"

namespace jq::soak {

enum class EventKind {
  made,
  intent_edit,
  intent_append,
  done_edit,
  done_append,
  failed,
  wait,
  saw_torn,
  saw_over,
  saw_changed,
  drop,
  exclusive_granted,
  other,
};

struct LogEvent {
  EventKind kind = EventKind::other;
  Stamp stamp;
  std::uint32_t record = 0;  // made: the count
  Stamp previous;
  std::optional<int> kopie;
  std::string detail;
};

// Nothing for a line that is not an event (a line cut short, an empty one).
std::optional<LogEvent> parse_log_line(std::string_view line);

std::string made_line(std::uint32_t count);
std::string intent_edit_line(const Stamp& stamp, std::uint32_t record, const Stamp& previous, int kopie);
std::string intent_append_line(const Stamp& stamp, int kopie);
std::string done_line(bool append, const Stamp& stamp, std::uint32_t record);
std::string failed_line(const Stamp& stamp, const std::string& why);
std::string wait_line(const std::string& who, const std::string& what);
std::string saw_line(bool torn, const std::string& who, std::uint32_t record);
std::string changed_line(const std::string& who, std::uint32_t record);

// The lines of one log; the done lines that start at or past byte
// `done_cut` are left out (logged after the moment the cut stands for, so
// their writes count as unfinished then).
std::vector<std::string> log_lines(std::istream& in, std::uintmax_t done_cut = UINTMAX_MAX);

// Appends lines to one writer's log file.
class LogWriter {
 public:
  explicit LogWriter(const std::string& path);
  ~LogWriter();
  LogWriter(const LogWriter&) = delete;
  LogWriter& operator=(const LogWriter&) = delete;

  bool is_open() const { return fd_ >= 0; }
  void line(const std::string& text);

 private:
  int fd_ = -1;
};

}  // namespace jq::soak
