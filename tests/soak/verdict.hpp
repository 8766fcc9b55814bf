// The soak's verdict: the table as it is after the writers stopped and one
// last job ran, judged against the replayed logs of every writer.
//
// torn   the file is no valid table (header, field descriptors, header
//        count against the whole records, the header's date, bytes after
//        the last record other than one end-of-file byte, a deletion flag
//        other than blank or '*'), or a record is not whole (its check fails, KOPIE and
//        KWAS disagree other than by the job's 2, its stamp is in no
//        writer's log or disagrees with it), or a writer saw such a
//        record under its lock, or more blank records than appends left
//        unfinished;
// lost   a write that its writer saw succeed (an append, an edit, a record
//        of the first table) is in no record's history, or one write is in
//        the history of two records;
// wrong  a record holds KOPIE 1 or less after the last job, or the job's 2
//        over a KOPIE greater than 1 (in the table, or seen by a writer
//        under its lock), or a write is in a record other than its own, or
//        a record's bytes changed while a writer held its lock.
//
// The header's count may fall behind the whole records only by appends
// left unfinished (a writer killed between the record and the header);
// it is never ahead of them. Its date is the first table's or a day of the
// run, and a day of the run once any append was seen to succeed.
//
// While the office still works (a table copied under the locks after a
// job run), records hold whatever KOPIE the writers gave them: the rule
// "KOPIE 1 or less after the last job" is left out.
//
// A record's history is its chain of stamps: the stamp in the record, the
// stamp that write replaced (PWHO, PSEQ, as the writer read it under its
// lock), and so on back to the record's first write (INIT, an append, or a
// blank record an append left unfilled). A writer that holds the record's
// lock reads it before writing, so in a table where locks work every write
// seen to succeed stays in the history of its own record: replaced only by
// a later writer that read it, or changed by the job's 2 in KOPIE alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace jq::soak {

// A day as YYYYMMDD.
using Day = std::uint32_t;

struct JudgeOptions {
  bool after_last_job = true;
  // The days of the run; 0 leaves the header's date unchecked but for
  // being a date.
  Day first_day = 0;
  Day last_day = 0;
};

struct Verdict {
  std::uint32_t records = 0;
  std::uint32_t header_count = 0;
  Day header_day = 0;
  std::uint32_t appends = 0;     // seen to succeed
  std::uint32_t edits = 0;       // seen to succeed
  std::uint32_t unfinished = 0;  // intents without their done
  std::uint32_t lock_waits = 0;
  std::uint32_t drops = 0;
  std::uint32_t exclusive_opens = 0;
  std::uint32_t torn = 0;
  std::uint32_t lost = 0;
  std::uint32_t wrong = 0;
  std::vector<std::string> findings;  // "torn: ...", "lost: ...", "wrong: ..."

  bool passed() const { return torn == 0 && lost == 0 && wrong == 0; }
};

// `table` is the whole file; `log_lines` every line of every writer's log,
// in any order between writers but in order within one writer.
Verdict judge(std::string_view table, const std::vector<std::string>& log_lines, const JudgeOptions& options = {});

// The header's date bytes as YYYYMMDD (year byte + 1900).
Day header_day(std::string_view table);

}  // namespace jq::soak
