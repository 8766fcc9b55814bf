// The soak's checker on tables and logs made here byte by byte: a table
// that a sound office leaves passes, and each kind of damage the soak is
// there to find is caught under its name.
#include "soak/verdict.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "soak/soak_log.hpp"
#include "soak/soak_table.hpp"

namespace jq::soak {
namespace {

// A soak table of five INIT records after a sound run: the last job has
// set record 1 (KOPIE -3) to 2; then whatever a case does to it.
class Office {
 public:
  // Builds the five-record table, then gives record 1 the job's 2, so every case starts from a
  // table that passes with record 1 showing KOPIE 2 over its first KOPIE.
  Office() : bytes_(initial_table(5)) {
    bytes_.pop_back();  // shared appends write over the end-of-file byte
    job_sets_two(1);
    // The make line that soak_writer make logs, standing for the first table's records in the log.
    log_.push_back(made_line(5));
  }

  std::string record(std::uint32_t r) const { return bytes_.substr(offset(r), kSoakRecordLength); }
  // A record at the first offset past the end is appended and the header count set to its number,
  // as a finished append leaves it (set_record(6, ...) on five records makes the count 6); any
  // other record is overwritten and the count left alone.
  void set_record(std::uint32_t r, const std::string& record) {
    if (offset(r) == bytes_.size()) {
      bytes_ += record;
      set_count(r);
    } else {
      bytes_.replace(offset(r), kSoakRecordLength, record);
    }
  }
  // KOPIE takes the three bytes after the deletion flag, right-aligned, so the job's 2 is written
  // as two blanks and "2".
  void job_sets_two(std::uint32_t r) { bytes_.replace(offset(r) + 1, 3, "  2"); }
  // The count is the four header bytes from byte 4, lowest first: 6 gives 06 00 00 00.
  void set_count(std::uint32_t n) {
    for (int i = 0; i < 4; ++i) bytes_[4 + i] = static_cast<char>((n >> (8 * i)) & 0xFF);
  }
  void set_day(int year, int month, int day) {
    // The year byte counts from 1900, so 2026 is stored as 126; month and day go in as given,
    // which lets a case store month 13.
    bytes_[1] = static_cast<char>((year - 1900) % 256);
    bytes_[2] = static_cast<char>(month);
    bytes_[3] = static_cast<char>(day);
  }
  // Judged as on 15 and 16 March 2026.
  void during_the_run() {
    options_.first_day = 20260315;
    options_.last_day = 20260316;
  }
  JudgeOptions& options() { return options_; }
  std::string& bytes() { return bytes_; }

  // An edit of record r logged as read (previous) and done.
  std::string edit(const Stamp& stamp, std::uint32_t r, const Stamp& previous, int kopie, bool done = true) {
    // Only the log is touched: the record's bytes are returned for the case to write or not, so a
    // write seen to succeed can be left out of the table to stand for a lost one.
    log_.push_back(intent_edit_line(stamp, r, previous, kopie));
    if (done) log_.push_back(done_line(false, stamp, r));
    return record_bytes({stamp, previous, kopie});
  }
  std::string append(const Stamp& stamp, std::uint32_t r, int kopie, bool done = true) {
    log_.push_back(intent_append_line(stamp, kopie));
    if (done) log_.push_back(done_line(true, stamp, r));
    // An append replaces no stamp, so its previous stamp is blank.
    return record_bytes({stamp, {}, kopie});
  }
  void log(const std::string& line) { log_.push_back(line); }

  Verdict verdict() const { return judge(bytes_, log_, options_); }

 private:
  // Records count from 1: record 1 starts right after the header.
  static std::size_t offset(std::uint32_t r) { return kSoakHeaderLength + (r - 1) * kSoakRecordLength; }

  std::string bytes_;
  std::vector<std::string> log_;
  JudgeOptions options_;
};

// A finding is matched by part of its text, so a case names only what it must.
bool found(const Verdict& v, const std::string& text) {
  for (const std::string& f : v.findings) {
    if (f.find(text) != std::string::npos) return true;
  }
  return false;
}

std::string findings(const Verdict& v) {
  std::string out;
  for (const std::string& f : v.findings) out += f + "\n";
  return out;
}

// INIT#r is record r's stamp in the first table, as the cases below use it (INIT#1 for record 1,
// INIT#3 for record 3).
const Stamp kInit2{"INIT", 2};
const Stamp kE1{"E1", 1};
const Stamp kE2{"E2", 1};
const Stamp kA1{"A1", 1};

// 0xCBF43926 is the usual check value of CRC-32 over "123456789".
TEST(SoakVerdictTest, CrcIsTheUsualOne) { EXPECT_EQ(crc32("123456789"), 0xCBF43926u); }

TEST(SoakVerdictTest, SoundOfficePasses) {
  Office office;
  // Two edits of record 2, each reading the one before; the second is
  // a 0 that the last job made 2.
  office.edit(kE1, 2, kInit2, 7);
  // E1#1 is logged done but never written; it stays in record 2's history only because E2#1 names
  // it as the stamp it replaced. E2's KOPIE 0 may take the job's 2, being 1 or less.
  office.set_record(2, office.edit(kE2, 2, kE1, 0));
  office.job_sets_two(2);
  // An append seen to succeed, an edit of it, and an append left blank.
  office.set_record(6, office.append(kA1, 6, 9));
  office.set_record(6, office.edit({"E1", 2}, 6, kA1, 5));
  office.log(intent_append_line({"A1", 2}, 3));
  // Record 7 is blank but for the job's 2, allowed by the intent of A1#2 just logged.
  office.set_record(7, std::string(1, ' ') + "  2" + std::string(kSoakRecordLength - 4, ' '));
  // Edits that were never seen through may or may not be there.
  office.edit({"E2", 2}, 3, {"INIT", 3}, 4, false);
  office.log(wait_line("E1", "record"));
  const Verdict v = office.verdict();
  EXPECT_TRUE(v.passed()) << findings(v);
  // Counted here: seven records; one append (A1#1); three edits (E1#1, E2#1, E1#2); two unfinished
  // intents (A1#2, E2#2); one lock wait.
  EXPECT_EQ(v.records, 7u);
  EXPECT_EQ(v.appends, 1u);
  EXPECT_EQ(v.edits, 3u);
  EXPECT_EQ(v.unfinished, 2u);
  EXPECT_EQ(v.lock_waits, 1u);
}

// What a sound office may leave besides the plain case above.
struct Sound {
  const char* name;
  void (*apply)(Office&);
};

// Lets gtest print a case by its name rather than by its bytes.
void PrintTo(const Sound& s, std::ostream* out) { *out << s.name; }

const Sound kSounds[] = {
    {"FileEndingInTheEndOfFileByte", [](Office& o) { o.bytes().push_back('\x1A'); }},
    // An appender killed between its record and the header.
    {"HeaderCountBehindByAnUnfinishedAppend",
     [](Office& o) {
       o.log(intent_append_line(kA1, 3));
       o.set_record(6, std::string(1, ' ') + "  2" + std::string(kSoakRecordLength - 4, ' '));
       // The count stays 5 over six records, one behind, which the one unfinished append allows.
       o.set_count(5);
     }},
    {"HeaderDateOfTheRunAfterAnAppend",
     [](Office& o) {
       o.during_the_run();
       o.set_record(6, o.append(kA1, 6, 4));
       o.set_day(2026, 3, 16);
     }},
    {"HeaderDateOfTheFirstTableWithoutAppends", [](Office& o) { o.during_the_run(); }},
    // A copy taken while the writers work: a KOPIE of 0 or 1 is theirs.
    {"KopieOneWhileTheOfficeWorks",
     [](Office& o) {
       // The last job's rule is off, so a KOPIE of 1 left by a writer passes.
       o.options().after_last_job = false;
       o.set_record(2, o.edit(kE1, 2, kInit2, 1));
     }},
};

class SoakSoundTest : public ::testing::TestWithParam<Sound> {};

TEST_P(SoakSoundTest, Passes) {
  Office office;
  GetParam().apply(office);
  const Verdict v = office.verdict();
  EXPECT_TRUE(v.passed()) << findings(v);
}

// Each instance is named after its case's name.
INSTANTIATE_TEST_SUITE_P(Sounds, SoakSoundTest, ::testing::ValuesIn(kSounds),
                         [](const auto& info) { return std::string(info.param.name); });

struct Damage {
  const char* name;
  void (*apply)(Office&);
  // The counts the case must give exactly, and part of one finding's text.
  std::uint32_t torn, lost, wrong;
  const char* finding;
};

void PrintTo(const Damage& d, std::ostream* out) { *out << d.name; }

const Damage kDamages[] = {
    {"ByteChangedInsideARecord", [](Office& o) { o.bytes()[kSoakHeaderLength + 2 * kSoakRecordLength + 40] ^= 1; }, 1,
     0, 0, "record 3 is not whole (its check fails)"},
    {"RecordMixedFromTwoWrites",
     [](Office& o) {
       const std::string first = o.edit(kE1, 2, kInit2, 7);
       const std::string second = o.edit(kE2, 2, kE1, 8);
       // Forty bytes from one write and the rest from the other: the check covers the whole
       // record, so it fails.
       o.set_record(2, first.substr(0, 40) + second.substr(40));
     },
     1, 0, 0, "record 2 is not whole"},
    {"KopieOfAnotherWrite",
     [](Office& o) {
       std::string r = o.edit(kE1, 2, kInit2, 7);
       // Only KOPIE changes, and the finding expects the check to hold, so the record can be
       // caught only by KOPIE against KWAS.
       r.replace(1, 3, "  5");
       o.set_record(2, r);
     },
     1, 0, 0, "record 2 is not whole (its check holds)"},
    {"HeaderCountBehind", [](Office& o) { o.set_count(4); }, 1, 0, 0, "the header counts 4 records, the file holds 5"},
    {"HeaderCountBehindByMoreThanTheUnfinishedAppends",
     [](Office& o) {
       o.log(intent_append_line(kA1, 3));
       o.set_record(6, std::string(1, ' ') + "  2" + std::string(kSoakRecordLength - 4, ' '));
       // One unfinished append allows the count one behind; 4 is two behind the six records.
       o.set_count(4);
     },
     1, 0, 0, "the header counts 4 records, the file holds 6 (1 appends left unfinished)"},
    {"HeaderCountAheadOfTheRecords",
     [](Office& o) {
       o.log(intent_append_line(kA1, 3));
       // An unfinished append lets the count fall behind, never ahead: 6 over five records is torn
       // even with the intent logged.
       o.set_count(6);
     },
     1, 0, 0, "the header counts 6 records, the file holds 5"},
    {"HeaderDateNoDayOfTheRun",
     [](Office& o) {
       o.during_the_run();
       // The 14th falls before the first day of the run.
       o.set_day(2026, 3, 14);
     },
     1, 0, 0, "the header's update date 20260314 is no day of the run (20260315 to 20260316)"},
    {"HeaderDateNoDate", [](Office& o) { o.set_day(2026, 13, 1); }, 1, 0, 0, "the header's update date is no date"},
    // The header rewrite of an append seen to succeed never came.
    {"HeaderDateOfTheFirstTableAfterAnAppend",
     [](Office& o) {
       o.during_the_run();
       // No set_day follows, so the date stays the first table's although the append was seen to
       // succeed.
       o.set_record(6, o.append(kA1, 6, 4));
     },
     1, 0, 0, "is no day of the run (20260315 to 20260316) although appends were seen to succeed"},
    {"PartOfARecordAfterTheLast", [](Office& o) { o.bytes() += "  7E9"; }, 1, 0, 0,
     "5 bytes after the last whole record"},
    {"DeletionFlagNeitherBlankNorStar", [](Office& o) { o.bytes()[kSoakHeaderLength] = 'D'; }, 1, 0, 0,
     "record 1 has the deletion flag 0x44"},
    {"FieldDescriptorOverwritten", [](Office& o) { o.bytes()[32 + 16] = 4; }, 1, 0, 0,
     "the field descriptors changed at byte 48"},
    {"StampNobodyLogged",
     [](Office& o) {
       // The stamp X9#4 appears in no log line, so the record cannot be traced to any writer.
       o.set_record(2, record_bytes({{"X9", 4}, kInit2, 7}));
     },
     1, 0, 0, "holds the stamp X9#4, which no writer logged"},
    {"BlankRecordWithoutAnUnfinishedAppend",
     [](Office& o) { o.set_record(6, std::string(1, ' ') + "  2" + std::string(kSoakRecordLength - 4, ' ')); }, 1, 0, 0,
     "1 records were blank when first written or still are, but only 0 appends"},
    {"WriterSawATornRecord", [](Office& o) { o.log(saw_line(true, "E1", 4)); }, 1, 0, 0,
     "E1 read record 4 torn under its lock"},
    {"AppendSeenToSucceedMissing", [](Office& o) { o.append(kA1, 6, 4); }, 0, 1, 0,
     "append A1#1 of record 6 (past the last record) was seen to succeed"},
    {"AppendOverwrittenByAnother",
     [](Office& o) {
       o.append(kA1, 6, 4);
       // A2#1 replaces record 6 with a blank previous stamp, so nothing links back to A1#1.
       o.set_record(6, o.append({"A2", 1}, 6, 5));
     },
     0, 1, 0, "append A1#1 of record 6 was seen to succeed"},
    {"AppendInTwoRecords",
     [](Office& o) {
       const std::string r = o.append(kA1, 6, 4);
       o.set_record(6, r);
       // The same bytes in records 6 and 7: A1#1 is in two histories (lost) and in record 7, not
       // its own (wrong).
       o.set_record(7, r);
     },
     0, 1, 1, "append A1#1 is in the history of record 6 and of record 7"},
    {"EditReplacedByOneThatNeverReadIt",
     [](Office& o) {
       o.edit(kE1, 2, kInit2, 7);
       // E2#1 names INIT#2 as the stamp it replaced, skipping E1#1, which is gone from the chain.
       o.set_record(2, o.edit(kE2, 2, kInit2, 8));
     },
     0, 1, 0, "edit E1#1 of record 2 was seen to succeed but is gone"},
    // Record 1 still holds what the job read before E1 wrote 7 into it,
    // with the job's 2.
    {"JobWroteOverAStaleRecord",
     [](Office& o) {
       // Record 1 keeps INIT#1 with the job's 2 from the constructor, so E1#1, logged done, is in
       // no history.
       o.edit(kE1, 1, {"INIT", 1}, 7);
     },
     0, 1, 0, "edit E1#1 of record 1 was seen to succeed but is gone"},
    {"JobWroteTwoOverSeven",
     [](Office& o) {
       o.set_record(2, o.edit(kE1, 2, kInit2, 7));
       // E1's KOPIE 7 is greater than 1, so the job's 2 may not stand over it.
       o.job_sets_two(2);
     },
     0, 0, 1, "record 2 holds the job's 2 over KOPIE 7 of E1#1"},
    {"WriterSawTheJobsTwoOverMore", [](Office& o) { o.log(saw_line(false, "E1", 2)); }, 0, 0, 1,
     "E1 read record 2 under its lock with the job's 2 over a KOPIE greater than 1"},
    {"RecordChangedUnderAWritersLock", [](Office& o) { o.log(changed_line("W", 2)); }, 0, 0, 1,
     "W saw record 2 change while it held the record's lock"},
    {"KopieOneLeftAfterTheLastJob", [](Office& o) { o.set_record(2, o.edit(kE1, 2, kInit2, 1)); }, 0, 0, 1,
     "record 2 holds KOPIE 1 after the last job"},
    {"BlankKopieLeftAfterTheLastJob",
     [](Office& o) {
       o.log(intent_append_line(kA1, 3));
       // All blanks: the intent allows the blank record, but its blank KOPIE counts as 0, which
       // the last job should have raised.
       o.set_record(6, std::string(kSoakRecordLength, ' '));
     },
     0, 0, 1, "record 6 (blank) holds KOPIE 0 after the last job"},
    {"EditInAnotherRecord", [](Office& o) { o.set_record(3, o.edit(kE1, 2, kInit2, 7)); }, 0, 2, 2,
     "edit E1#1 of record 2 is in record 3's history"},
};

class SoakDamageTest : public ::testing::TestWithParam<Damage> {};

TEST_P(SoakDamageTest, IsCaughtUnderItsName) {
  const Damage& d = GetParam();
  Office office;
  d.apply(office);
  const Verdict v = office.verdict();
  // Beyond failing, each case must land in exactly its own classes, so one damage cannot hide
  // under another's name.
  EXPECT_FALSE(v.passed());
  EXPECT_EQ(v.torn, d.torn) << findings(v);
  EXPECT_EQ(v.lost, d.lost) << findings(v);
  EXPECT_EQ(v.wrong, d.wrong) << findings(v);
  EXPECT_TRUE(found(v, d.finding)) << findings(v);
}

INSTANTIATE_TEST_SUITE_P(Damages, SoakDamageTest, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SoakLogTest, LinesReadBackAsWritten) {
  const auto intent = parse_log_line(intent_edit_line(kE1, 12, {}, 3));
  ASSERT_TRUE(intent.has_value());
  EXPECT_EQ(intent->kind, EventKind::intent_edit);
  EXPECT_EQ(intent->stamp, kE1);
  EXPECT_EQ(intent->record, 12u);
  // An intent logged with a blank previous stamp reads back blank.
  EXPECT_TRUE(intent->previous.blank());
  EXPECT_EQ(intent->kopie, 3);
  const auto done = parse_log_line(done_line(true, kA1, 40));
  ASSERT_TRUE(done.has_value());
  EXPECT_EQ(done->kind, EventKind::done_append);
  EXPECT_EQ(done->record, 40u);
  const auto changed = parse_log_line(changed_line("W", 7));
  ASSERT_TRUE(changed.has_value());
  EXPECT_EQ(changed->kind, EventKind::saw_changed);
  EXPECT_EQ(changed->record, 7u);
  // A line a kill cut short is no event.
  EXPECT_FALSE(parse_log_line("intent edit E1 1 12 INIT").has_value());
  EXPECT_FALSE(parse_log_line("done edit E1").has_value());
}

// A table copied while the writers work is judged with the logs as they
// were before the copy: a done line logged after it does not count.
TEST(SoakLogTest, DoneLinesFromTheCutOnAreLeftOut) {
  const std::string first = intent_edit_line(kE1, 2, kInit2, 7) + "\n";
  const std::string second = done_line(false, kE1, 2) + "\n";
  const std::string third = intent_edit_line({"E1", 2}, 3, {"INIT", 3}, 4) + "\n";
  const std::string all = first + second + third;
  // log_lines reads the stream and drops done lines that start at or after the byte offset `cut`.
  const auto lines = [&](std::uintmax_t cut) {
    std::istringstream in(all);
    return log_lines(in, cut);
  };
  EXPECT_EQ(lines(UINTMAX_MAX).size(), 3u);
  // A cut right after the done line keeps all three lines; the third, though past it, is an
  // intent.
  EXPECT_EQ(lines(first.size() + second.size()).size(), 3u);
  // A cut at the start of the done line drops only that line, leaving E1#1 logged but not seen
  // through.
  const auto cut = lines(first.size());
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[1] + "\n", third);  // intents are kept whatever the cut
}

}  // namespace
}  // namespace jq::soak
