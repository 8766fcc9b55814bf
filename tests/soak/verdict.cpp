/*
 * Judges a finished soak table against the writers' logs. The constructor first replays every log
 * line into writes_, a map from stamp to Write that holds the INIT records from made, each intent,
 * and the done marks. run then checks the header and trailing bytes, decodes each whole record,
 * and walks its chain of previous stamps back through writes_. Each write found is noted in
 * seen_at_ under its record. Afterwards, any done write missing from every history counts as lost,
 * and blank histories are weighed against unfinished appends. All findings are gathered in one
 * Verdict as counted torn, lost and wrong lines.
 */
#include "soak/verdict.hpp"

#include <map>
#include <optional>
#include <set>

#include "soak/soak_log.hpp"
#include "soak/soak_table.hpp"

namespace jq::soak {

namespace {

enum class WriteKind { init, edit, append };

// One write as the logs tell it.
struct Write {
  // An edit's record comes from its intent; an append's record is set only by its done line.
  WriteKind kind = WriteKind::edit;
  std::uint32_t record = 0;  // an unfinished append's is unknown (0)
  Stamp previous;
  std::optional<int> kopie;
  bool done = false;
};

const char* kind_name(WriteKind kind) {
  switch (kind) {
    case WriteKind::init: return "first record";
    case WriteKind::append: return "append";
    default: return "edit";
  }
}

std::uint32_t le32_at(std::string_view bytes, std::size_t at) {
  std::uint32_t v = 0;
  // Little-endian, built from the highest byte down; the caller has already checked that the table
  // is at least a header long.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

class Judge {
 public:
  Judge(std::string_view table, const std::vector<std::string>& lines, const JudgeOptions& options)
      : table_(table), options_(options) {
    read_logs(lines);
  }

  Verdict run() {
    const std::uint32_t records = check_structure();
    verdict_.records = records;
    for (std::uint32_t r = 1; r <= records; ++r) {
      // Record r starts at 289 + (r - 1) * 75, so record 2 starts at byte 364. The loop fills
      // seen_at_, torn_records_ and blank_histories_, which the two checks after it read.
      check_record(r, table_.substr(kSoakHeaderLength + (r - 1) * kSoakRecordLength, kSoakRecordLength));
    }
    check_done_writes(records);
    check_blanks();
    return verdict_;
  }

 private:
  void torn(const std::string& text) { note(verdict_.torn, "torn: " + text); }
  void lost(const std::string& text) { note(verdict_.lost, "lost: " + text); }
  void wrong(const std::string& text) { note(verdict_.wrong, "wrong: " + text); }
  void note(std::uint32_t& counter, const std::string& text) {
    // Each finding raises exactly one counter and adds exactly one line.
    ++counter;
    verdict_.findings.push_back(text);
  }
  static std::string rec(std::uint32_t r) { return "record " + std::to_string(r); }

  void read_logs(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
      if (const auto event = parse_log_line(line)) take(*event);
    }
  }

  void take(const LogEvent& e) {
    switch (e.kind) {
      // INIT writes count as done, with a blank previous stamp. A blank initial KOPIE is stored as
      // 0 because decode_record reads a blank KWAS as 0, which lets follow_history's field
      // comparison match.
      case EventKind::made:
        // Stamp() rather than {}: with {}, GCC 12 at -O3 takes the blank
        // stamp's string for uninitialised (-Wmaybe-uninitialized).
        for (std::uint32_t n = 1; n <= e.record; ++n)
          writes_[{"INIT", n}] = {WriteKind::init, n, Stamp(), initial_kopie(n).value_or(0), true};
        break;
      case EventKind::intent_edit: add_intent(e, {WriteKind::edit, e.record, e.previous, e.kopie, false}); break;
      // An append has no previous stamp, and its record stays 0 until a done names it.
      case EventKind::intent_append: add_intent(e, {WriteKind::append, 0, {}, e.kopie, false}); break;
      case EventKind::done_edit:
      case EventKind::done_append: take_done(e); break;
      case EventKind::wait: ++verdict_.lock_waits; break;
      case EventKind::saw_torn: torn(e.stamp.who + " read " + rec(e.record) + " torn under its lock"); break;
      case EventKind::saw_over:
        wrong(e.stamp.who + " read " + rec(e.record) + " under its lock with the job's 2 over a KOPIE greater than 1");
        break;
      case EventKind::saw_changed:
        wrong(e.stamp.who + " saw " + rec(e.record) + " change while it held the record's lock");
        break;
      case EventKind::drop: ++verdict_.drops; break;
      case EventKind::exclusive_granted: ++verdict_.exclusive_opens; break;
      default: break;
    }
  }

  void add_intent(const LogEvent& e, const Write& write) {
    // emplace keeps the first entry, so a stamp seen twice (an INIT stamp included) is reported
    // rather than overwriting the earlier write.
    if (!writes_.emplace(e.stamp, write).second) torn("the stamp " + e.stamp.text() + " was logged twice");
  }

  void take_done(const LogEvent& e) {
    const auto it = writes_.find(e.stamp);
    if (it == writes_.end()) {
      torn("done without an intent: " + e.stamp.text());
      return;
    }
    // An edit keeps the record from its intent; only an append learns its place here.
    it->second.done = true;
    if (e.kind == EventKind::done_append) {
      it->second.record = e.record;
      ++verdict_.appends;
    } else {
      ++verdict_.edits;
    }
  }

  // The number of whole records, after checking the header, the field
  // descriptors and the bytes after the last record.
  std::uint32_t check_structure() {
    if (table_.size() < kSoakHeaderLength) {
      torn("the file is " + std::to_string(table_.size()) + " bytes, shorter than its header");
      return 0;
    }
    // Bytes 1 to 7 (date and count) differ from table to table, so byte 0 is compared alone and
    // the exact comparison starts at byte 8. With a whole count of 3, one trailing 0x1A byte
    // passes, while two trailing bytes are torn.
    const std::string expected = header_bytes(0);
    if (table_[0] != expected[0]) torn("the version byte changed");
    for (std::size_t i = 8; i < kSoakHeaderLength; ++i) {
      if (table_[i] != expected[i]) {
        torn("the header or the field descriptors changed at byte " + std::to_string(i));
        break;
      }
    }
    check_date();
    const std::size_t rest = table_.size() - kSoakHeaderLength;
    const auto whole = static_cast<std::uint32_t>(rest / kSoakRecordLength);
    const std::size_t tail = rest % kSoakRecordLength;
    if (tail > 1 || (tail == 1 && table_.back() != '\x1A')) {
      torn(std::to_string(tail) + " bytes after the last whole record (at most one end-of-file byte may follow it)");
    }
    check_count(le32_at(table_, 4), whole);
    return whole;
  }

  // A header rewrite comes after its record, under the append lock: only
  // a writer killed between the two leaves the count behind.
  void check_count(std::uint32_t count, std::uint32_t whole) {
    verdict_.header_count = count;
    const std::uint32_t unfinished = unfinished_appends();
    // The header count may lag the whole records only by the number of unfinished appends, and may
    // never exceed them. With 10 whole records and a count of 8, one unfinished append is torn,
    // while two pass.
    if (count > whole || whole - count > unfinished) {
      torn("the header counts " + std::to_string(count) + " records, the file holds " + std::to_string(whole) +
           " (" + std::to_string(unfinished) + " appends left unfinished)");
    }
  }

  void check_date() {
    // day is read as year * 10000 + month * 100 + day of month. A first_day of 0 means no run
    // window is checked. A day outside the window passes only when it is the date header_bytes
    // writes and no append was logged done; appends is already complete because the constructor
    // replayed the logs.
    const Day day = header_day(table_);
    verdict_.header_day = day;
    const int month = static_cast<int>(day / 100 % 100);
    const int mday = static_cast<int>(day % 100);
    if (month < 1 || month > 12 || mday < 1 || mday > 31) {
      torn("the header's update date is no date");
      return;
    }
    if (options_.first_day == 0) return;
    const bool of_the_run = day >= options_.first_day && day <= options_.last_day;
    const bool first_tables = day == header_day(header_bytes(0));
    if (!of_the_run && (!first_tables || verdict_.appends > 0)) {
      torn("the header's update date " + std::to_string(day) + " is no day of the run (" +
           std::to_string(options_.first_day) + " to " + std::to_string(options_.last_day) + ")" +
           (first_tables ? " although appends were seen to succeed" : ""));
    }
  }

  std::uint32_t unfinished_appends() const {
    std::uint32_t n = 0;
    for (const auto& [stamp, write] : writes_) n += write.kind == WriteKind::append && !write.done ? 1 : 0;
    return n;
  }

  void check_record(std::uint32_t r, std::string_view bytes) {
    // A bad flag is reported, but the record is still decoded and followed.
    if (bytes[0] != ' ' && bytes[0] != '*') torn(rec(r) + " has the deletion flag 0x" + hex(bytes[0]));
    const SoakRecord record = decode_record(bytes);
    if (record.blank) {
      check_blank_record(r, record);
      return;
    }
    if (!record_whole(record)) {
      // A record holding the job's 2 over a KWAS above 1 is reported wrong, yet its history is
      // still followed. Any other record that is not whole goes into torn_records_, so
      // check_done_writes does not also blame its writes as lost.
      if (job_wrote_over_more_than_one(record)) {
        wrong(rec(r) + " holds the job's 2 over KOPIE " + std::to_string(*record.kwas) + " of " + record.stamp.text());
      } else {
        torn(rec(r) + " is not whole (its check " + (record.check_holds ? "holds" : "fails") + ")");
        torn_records_.insert(r);
        return;
      }
    }
    // An unreadable KOPIE is not reported here; it already failed record_whole.
    if (options_.after_last_job && record.kopie && *record.kopie <= 1) {
      wrong(rec(r) + " holds KOPIE " + std::to_string(*record.kopie) + " after the last job");
    }
    follow_history(r, record);
  }

  // A record appended and never filled: only its KOPIE may differ from
  // blank, and the last job has made that 2.
  void check_blank_record(std::uint32_t r, const SoakRecord& record) {
    // Each blank record can only be the remains of an unfinished append, so check_blanks counts it
    // against those.
    ++blank_histories_;
    if (!record.kopie || (*record.kopie != 0 && *record.kopie != 2)) {
      torn(rec(r) + " is blank but for its KOPIE");
      torn_records_.insert(r);
    } else if (options_.after_last_job && *record.kopie <= 1) {
      // Only KOPIE 0 reaches this point, since 2 passes the condition.
      wrong(rec(r) + " (blank) holds KOPIE 0 after the last job");
    }
  }

  void follow_history(std::uint32_t r, const SoakRecord& record) {
    const auto head = writes_.find(record.stamp);
    if (head == writes_.end()) {
      torn(rec(r) + " holds the stamp " + record.stamp.text() + ", which no writer logged");
      torn_records_.insert(r);
      return;
    }
    // The newest write must match what its intent logged: the replaced stamp and the KOPIE it
    // meant to write.
    if (head->second.previous != record.previous || head->second.kopie != record.kwas) {
      torn(rec(r) + " holds " + record.stamp.text() + " with fields other than its writer logged");
    }
    Stamp node = record.stamp;
    // The step bound keeps the walk finite. A revisited stamp also stops it early, through visit's
    // seen_at_ check.
    for (std::size_t steps = 0; steps <= writes_.size(); ++steps) {
      const auto it = writes_.find(node);
      if (it == writes_.end()) {
        torn("the history of " + rec(r) + " reaches " + node.text() + ", which no writer logged");
        return;
      }
      const Write& write = it->second;
      if (!visit(r, node, write)) return;
      // The chain ends at a write with no previous stamp: an INIT record, an append, or an edit of
      // a record an append left blank.
      if (write.previous.blank()) {
        // An edit of a record an append left blank.
        if (write.kind == WriteKind::edit) ++blank_histories_;
        return;
      }
      node = write.previous;
    }
    torn("the history of " + rec(r) + " goes round in a circle");
  }

  // Marks one write of record r's history; false where the history stops.
  bool visit(std::uint32_t r, const Stamp& stamp, const Write& write) {
    // An unfinished append's record is unknown (0), so its place is not compared.
    const bool place_known = write.kind != WriteKind::append || write.done;
    if (place_known && write.record != r) {
      wrong(std::string(kind_name(write.kind)) + " " + stamp.text() + " of " + rec(write.record) + " is in " + rec(r) +
            "'s history");
    }
    // Each write may belong to one history only. For example, if B#1 and C#1 both replaced A#1,
    // A#1 is found a second time and reported lost, and the walk stops there instead of walking
    // the shared tail again.
    const auto [seen, fresh] = seen_at_.emplace(stamp, r);
    if (!fresh) {
      lost(std::string(kind_name(write.kind)) + " " + stamp.text() + " is in the history of " + rec(seen->second) +
           " and of " + rec(r));
      return false;
    }
    return true;
  }

  void check_done_writes(std::uint32_t records) {
    for (const auto& [stamp, write] : writes_) {
      // A write is blamed only when it was logged done, sits in no history, and its record was not
      // already reported torn.
      if (!write.done || seen_at_.count(stamp) != 0 || torn_records_.count(write.record) != 0) continue;
      lost(std::string(kind_name(write.kind)) + " " + stamp.text() + " of " + rec(write.record) +
           (write.record > records ? " (past the last record)" : "") +
           " was seen to succeed but is gone from the record's history");
    }
  }

  void check_blanks() {
    // Counts every intent without a done; INIT records never count.
    for (const auto& [stamp, write] : writes_) verdict_.unfinished += write.kind != WriteKind::init && !write.done;
    const std::uint32_t unfinished = unfinished_appends();
    // Each blank history needs one unfinished append to account for it, because a done append has
    // filled its record.
    if (blank_histories_ > unfinished) {
      torn(std::to_string(blank_histories_) + " records were blank when first written or still are, but only " +
           std::to_string(unfinished) + " appends were left unfinished");
    }
  }

  static std::string hex(char c) {
    static const char digits[] = "0123456789ABCDEF";
    const auto b = static_cast<unsigned char>(c);
    // Two upper-case hex digits, high nibble first: 0x0D gives "0D".
    return {digits[b >> 4], digits[b & 15]};
  }

  std::string_view table_;
  JudgeOptions options_;
  // Ordered by Stamp's operator<, that is by name and then by sequence, so findings from loops
  // over writes_ come out in that order.
  std::map<Stamp, Write> writes_;
  // The record under whose history each write was first found.
  std::map<Stamp, std::uint32_t> seen_at_;
  std::set<std::uint32_t> torn_records_;
  std::uint32_t blank_histories_ = 0;
  Verdict verdict_;
};

}  // namespace

Verdict judge(std::string_view table, const std::vector<std::string>& log_lines, const JudgeOptions& options) {
  return Judge(table, log_lines, options).run();
}

Day header_day(std::string_view table) {
  // The year is 1900 plus byte 1, with the month in byte 2 and the day in byte 3. A table shorter
  // than four bytes gives 0, which check_date then reports as no date.
  if (table.size() < 4) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<Day>(static_cast<unsigned char>(table[i])); };
  return (1900 + byte(1)) * 10000 + byte(2) * 100 + byte(3);
}

}  // namespace jq::soak
