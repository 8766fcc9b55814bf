// The soak table: the job's KOPIE and, beside it, what makes every write
// traceable. Each writer stamps the record it writes with its own name and
// a sequence number (WHO, SEQ), the stamp of the record it replaced (PWHO,
// PSEQ; blank for a new record), the KOPIE it wrote (KWAS), some filler
// (DATA) and a CRC-32 of all of that (CHECK), so a torn or mixed record
// shows, and so the checker can follow every record back through the
// writes that made it.
//
// Record layout (75 bytes), all fields as the DBF format writes them:
//   0       deletion flag (blank or '*')
//   1  N 3  KOPIE   the job sets it to 2 where it holds 1 or less
//   4  C 6  WHO     the writer's name ("INIT" for the records made first)
//  10  N 8  SEQ     the writer's sequence number of this write
//  18  C 6  PWHO    stamp of the replaced record, blank for a new one
//  24  N 8  PSEQ    (0 with a blank PWHO)
//  32  N 3  KWAS    the KOPIE the writer wrote
//  35  C 32 DATA    filler derived from the stamp
//  67  C 8  CHECK   CRC-32 of bytes 4..66, eight upper-case hex digits
//
// The check leaves KOPIE out on purpose: the job changes KOPIE alone. A
// record is whole when its check holds and KOPIE equals KWAS, or KOPIE is
// the job's 2 over a KWAS of 1 or less.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace jq::soak {

struct SoakField {
  const char* name;
  char letter;
  std::uint8_t length;
  std::uint8_t offset;  // in the record, after the deletion flag
};

inline constexpr std::array<SoakField, 8> kSoakFields = {{
    {"KOPIE", 'N', 3, 1},
    {"WHO", 'C', 6, 4},
    {"SEQ", 'N', 8, 10},
    {"PWHO", 'C', 6, 18},
    {"PSEQ", 'N', 8, 24},
    {"KWAS", 'N', 3, 32},
    {"DATA", 'C', 32, 35},
    {"CHECK", 'C', 8, 67},
}};
inline constexpr std::size_t kSoakRecordLength = 75;
inline constexpr std::size_t kSoakHeaderLength = 32 + 32 * kSoakFields.size() + 1;
inline constexpr std::size_t kCheckedFrom = 4;  // WHO
inline constexpr std::size_t kCheckedTo = 67;   // CHECK, not included

static_assert(kSoakFields.back().offset + kSoakFields.back().length == kSoakRecordLength);
static_assert(kSoakHeaderLength == 289);

// One write's stamp. An empty name is the blank stamp of a new record.
struct Stamp {
  std::string who;
  std::uint64_t seq = 0;

  bool blank() const { return who.empty(); }
  bool operator==(const Stamp&) const = default;
  bool operator<(const Stamp& other) const { return who != other.who ? who < other.who : seq < other.seq; }
  std::string text() const { return blank() ? "(blank)" : who + "#" + std::to_string(seq); }
};

// What a writer puts into a record.
struct SoakWrite {
  Stamp stamp;
  Stamp previous;
  std::optional<int> kopie;  // none: a blank KOPIE (and KWAS)
};

// The decoded fields of one record.
struct SoakRecord {
  char flag = ' ';
  std::optional<int> kopie;  // blank reads as 0; none when the field is no number
  Stamp stamp;
  Stamp previous;
  std::optional<int> kwas;
  bool stamp_readable = false;  // SEQ and PSEQ are numbers
  bool check_holds = false;
  bool blank = false;  // every field but KOPIE blank: a new record nobody filled
};

std::uint32_t crc32(std::string_view bytes);

// The field bytes as the table holds them.
std::string number_field(std::int64_t value, std::size_t width);
std::string text_field(std::string_view text, std::size_t width);
std::string filler(const Stamp& stamp);

// The whole record (deletion flag included) for a write; the check is
// computed over exactly these bytes.
std::string record_bytes(const SoakWrite& write, char flag = ' ');
// Each field of that record, by name, as a writer that assigns fields one
// by one puts them.
std::string field_bytes(const std::string& record, std::string_view name);

SoakRecord decode_record(std::string_view record);

// Whether the record is as some writer (or the job after it) left it:
// its check holds and KOPIE is KWAS, or the job's 2 over 1 or less.
bool record_whole(const SoakRecord& record);
// KOPIE is the job's 2 over a KWAS greater than 1, the check holding.
bool job_wrote_over_more_than_one(const SoakRecord& record);

// The KOPIE of the INIT record n in a new table: blank, negative, 0 to 9.
std::optional<int> initial_kopie(std::uint32_t n);

// A new table of `count` records, record n stamped INIT#n, KOPIE from
// initial_kopie(n), every tenth record deleted; it ends with the
// end-of-file byte, as a table made on its own does.
std::string initial_table(std::uint32_t count);

// The header and field descriptors every soak table starts with (bytes 0
// to the terminator), for the checker to compare with what it finds.
std::string header_bytes(std::uint32_t count);

}  // namespace jq::soak
