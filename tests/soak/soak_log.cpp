/*
 * Parses and formats the writers' event logs, one line per event. parse_log_line splits a line
 * into whitespace-separated words and picks a branch by its first word to fill a LogEvent. The
 * *_line functions build the exact word sequences those branches accept, so a field added on one
 * side must be added on the other. log_lines reads a log back and leaves out done lines at or past
 * a byte cut. LogWriter appends each finished line to one file opened for appending.
 */
#include "soak/soak_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <sstream>

namespace jq::soak {

namespace {

// Stream extraction splits on any run of whitespace, so tabs and double blanks collapse; an empty
// or all-blank line gives no words.
std::vector<std::string> words(std::string_view line) {
  std::vector<std::string> out;
  std::istringstream in{std::string(line)};
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

template <class T>
bool number(const std::string& text, T& value) {
  // The parse succeeds only when from_chars consumes the whole word: "12x" and an empty word both
  // fail, a value too large for T fails, and so does a leading '-' when T is unsigned.
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

bool stamp_from(const std::string& who, const std::string& seq, Stamp& stamp) {
  // "-" in the WHO position is the blank stamp and its SEQ word is ignored, so "- 0" and "- 9"
  // both give a blank stamp.
  if (who == "-") {
    stamp = {};
    return true;
  }
  stamp.who = who;
  return number(seq, stamp.seq);
}

// The inverse of stamp_from's "-": a blank previous stamp still takes up a word, which keeps an
// intent edit line at eight words.
std::string who_text(const Stamp& stamp) { return stamp.blank() ? "-" : stamp.who; }

std::optional<LogEvent> parse_intent(const std::vector<std::string>& w) {
  LogEvent e;
  int kopie = 0;
  // Word counts include "intent" itself. For example, "intent edit A 5 12 INIT 12 3" gives stamp
  // A#5, record 12, previous INIT#12 and kopie 3. The writer's own stamp may not be blank, but the
  // previous stamp may.
  if (w.size() == 8 && w[1] == "edit") {
    e.kind = EventKind::intent_edit;
    if (!stamp_from(w[2], w[3], e.stamp) || e.stamp.blank() || !number(w[4], e.record) ||
        !stamp_from(w[5], w[6], e.previous) || !number(w[7], kopie)) {
      return std::nullopt;
    }
  } else if (w.size() == 5 && w[1] == "append") {
    e.kind = EventKind::intent_append;
    if (!stamp_from(w[2], w[3], e.stamp) || e.stamp.blank() || !number(w[4], kopie)) return std::nullopt;
  } else {
    return std::nullopt;
  }
  e.kopie = kopie;
  return e;
}

std::optional<LogEvent> parse_done(const std::vector<std::string>& w) {
  // Both kinds share the shape "done edit|append WHO SEQ REC". For an edit, REC repeats the
  // intent's record; for an append, it is where the record landed.
  if (w.size() != 5 || (w[1] != "edit" && w[1] != "append")) return std::nullopt;
  LogEvent e;
  e.kind = w[1] == "edit" ? EventKind::done_edit : EventKind::done_append;
  if (!stamp_from(w[2], w[3], e.stamp) || e.stamp.blank() || !number(w[4], e.record)) return std::nullopt;
  return e;
}

}  // namespace

std::optional<LogEvent> parse_log_line(std::string_view line) {
  const std::vector<std::string> w = words(line);
  // A known verb with words that fail to parse yields nothing. A known verb with too few words for
  // its branch, such as "wait" alone or "failed A", falls through and comes back as other.
  if (w.empty()) return std::nullopt;
  const std::string& verb = w[0];
  LogEvent e;
  if (verb == "made") {
    e.kind = EventKind::made;
    if (w.size() != 2 || !number(w[1], e.record)) return std::nullopt;
    return e;
  }
  if (verb == "intent") return parse_intent(w);
  if (verb == "done") return parse_done(w);
  if (verb == "failed" && w.size() >= 3) {
    e.kind = EventKind::failed;
    if (!stamp_from(w[1], w[2], e.stamp)) return std::nullopt;
    // Words from index 3 are joined with single blanks, so "failed A 5 open  refused" gives the
    // detail "open refused".
    for (std::size_t i = 3; i < w.size(); ++i) e.detail += (i > 3 ? " " : "") + w[i];
    return e;
  }
  if (verb == "wait" && w.size() >= 2) {
    e.kind = EventKind::wait;
    e.stamp.who = w[1];
    return e;
  }
  if (verb == "saw" && w.size() == 4 && (w[1] == "torn" || w[1] == "over" || w[1] == "changed")) {
    e.kind = w[1] == "torn" ? EventKind::saw_torn : w[1] == "over" ? EventKind::saw_over : EventKind::saw_changed;
    e.stamp.who = w[2];
    if (!number(w[3], e.record)) return std::nullopt;
    return e;
  }
  if (verb == "drop" && w.size() == 2) {
    e.kind = EventKind::drop;
    e.stamp.who = w[1];
    return e;
  }
  // Only "exclusive WHO granted ..." is counted; other exclusive lines and the hold lines fall
  // through to other.
  if (verb == "exclusive" && w.size() >= 3 && w[2] == "granted") {
    e.kind = EventKind::exclusive_granted;
    e.stamp.who = w[1];
    return e;
  }
  e.kind = EventKind::other;
  e.detail = std::string(line);
  return e;
}

std::string made_line(std::uint32_t count) { return "made " + std::to_string(count); }

// Takes stamp.who as it stands; parse_intent rejects a blank writer stamp, and an empty name would
// also leave the line one word short.
std::string intent_edit_line(const Stamp& stamp, std::uint32_t record, const Stamp& previous, int kopie) {
  return "intent edit " + stamp.who + " " + std::to_string(stamp.seq) + " " + std::to_string(record) + " " +
         who_text(previous) + " " + std::to_string(previous.seq) + " " + std::to_string(kopie);
}

std::string intent_append_line(const Stamp& stamp, int kopie) {
  return "intent append " + stamp.who + " " + std::to_string(stamp.seq) + " " + std::to_string(kopie);
}

std::string done_line(bool append, const Stamp& stamp, std::uint32_t record) {
  return std::string("done ") + (append ? "append " : "edit ") + stamp.who + " " + std::to_string(stamp.seq) + " " +
         std::to_string(record);
}

std::string failed_line(const Stamp& stamp, const std::string& why) {
  return "failed " + stamp.who + " " + std::to_string(stamp.seq) + " " + why;
}

std::string wait_line(const std::string& who, const std::string& what) { return "wait " + who + " " + what; }

std::string saw_line(bool torn, const std::string& who, std::uint32_t record) {
  return std::string("saw ") + (torn ? "torn " : "over ") + who + " " + std::to_string(record);
}

std::string changed_line(const std::string& who, std::uint32_t record) {
  return "saw changed " + who + " " + std::to_string(record);
}

std::vector<std::string> log_lines(std::istream& in, std::uintmax_t done_cut) {
  std::vector<std::string> lines;
  std::uintmax_t at = 0;
  // at is the byte offset where each line starts, adding back the newline getline removed. For
  // lines "made 3" and "done edit A 1 2", the offsets are 0 and 7, so a cut of 7 drops the second
  // line.
  for (std::string line; std::getline(in, line); at += line.size() + 1) {
    // The rfind at position 0 is a prefix test, and only done lines are cut; intents past the cut
    // stay, so their writes count as unfinished.
    if (at >= done_cut && line.rfind("done ", 0) == 0) continue;
    lines.push_back(line);
  }
  return lines;
}

LogWriter::LogWriter(const std::string& path)
    : fd_(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644)) {}

LogWriter::~LogWriter() {
  if (fd_ >= 0) ::close(fd_);
}

void LogWriter::line(const std::string& text) {
  if (fd_ < 0) return;
  // The newline goes into the same buffer so that the line and its end travel in one write call.
  const std::string bytes = text + "\n";
  // One write: the line is whole in the file or not there at all.
  [[maybe_unused]] const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
}

}  // namespace jq::soak
