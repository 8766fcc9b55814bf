/*
 * Builds and reads the 75-byte soak records and the table header. record_bytes places a write's
 * fields through the offsets and widths in kSoakFields, then seals bytes 4 to 66 with a CRC-32 in
 * upper-case hex. decode_record reads the same fields back and recomputes that check. record_whole
 * and job_wrote_over_more_than_one then judge the decoded result. initial_table joins header_bytes
 * with one INIT record per number and an end-of-file byte.
 */
#include "soak/soak_table.hpp"

#include <cstdio>

namespace jq::soak {

namespace {

const SoakField& field(std::string_view name) {
  for (const SoakField& f : kSoakFields) {
    if (name == f.name) return f;
  }
  // A name not in the table falls back to the first entry, KOPIE.
  return kSoakFields.front();
}

std::string_view slice(std::string_view record, std::string_view name) {
  const SoakField& f = field(name);
  return record.substr(f.offset, f.length);
}

void put(std::string& record, std::string_view name, const std::string& bytes) {
  const SoakField& f = field(name);
  // bytes must be exactly the field's width; otherwise replace grows or shrinks the record and
  // shifts every later field.
  record.replace(f.offset, f.length, bytes);
}

std::string le32(std::uint32_t v) {
  std::string out(4, '\0');
  // Least significant byte first: 300 becomes 2C 01 00 00.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

bool all_blank(std::string_view bytes) { return bytes.find_first_not_of(' ') == std::string_view::npos; }

// A numeric field as the DBF engines read it: leading blanks, an optional
// sign, digits, trailing blanks; all blank is 0. Anything else is no number.
std::optional<std::int64_t> read_number(std::string_view bytes) {
  std::size_t i = bytes.find_first_not_of(' ');
  if (i == std::string_view::npos) return 0;
  bool negative = false;
  // Only '-' is taken as a sign; a '+' leaves zero digits and so no number. "  -3" reads -3, " 12
  // " reads 12, and "1 2" reads as none because a digit follows the blank.
  if (bytes[i] == '-') {
    negative = true;
    ++i;
  }
  std::int64_t value = 0;
  std::size_t digits = 0;
  for (; i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9'; ++i, ++digits) value = value * 10 + (bytes[i] - '0');
  if (digits == 0 || !all_blank(bytes.substr(i))) return std::nullopt;
  return negative ? -value : value;
}

std::string trimmed(std::string_view bytes) {
  const std::size_t end = bytes.find_last_not_of(' ');
  // Only trailing blanks go, undoing text_field's right padding; an all-blank field becomes empty,
  // which Stamp treats as blank.
  return end == std::string_view::npos ? std::string() : std::string(bytes.substr(0, end + 1));
}

}  // namespace

std::uint32_t crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    // The expression 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so it
    // selects whether the polynomial is folded in without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string number_field(std::int64_t value, std::size_t width) {
  std::string text = std::to_string(value);
  // Right-justified: -3 in width 3 gives " -3", while 1234 in width 3 gives "***", which
  // read_number later takes as no number.
  if (text.size() > width) return std::string(width, '*');
  return std::string(width - text.size(), ' ') + text;
}

std::string text_field(std::string_view text, std::size_t width) {
  // Truncates, then pads on the right: "ABCDEFG" in width 6 gives "ABCDEF".
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

std::string filler(const Stamp& stamp) {
  std::uint64_t h = 1469598103934665603ull;
  // The stamp's text is hashed, then each xorshift step picks one lower-case letter, so the same
  // stamp always yields the same 32 bytes.
  for (char c : stamp.text()) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  std::string out(32, ' ');
  for (char& c : out) {
    h ^= h << 13;
    h ^= h >> 7;
    h ^= h << 17;
    c = static_cast<char>('a' + h % 26);
  }
  return out;
}

std::string record_bytes(const SoakWrite& write, char flag) {
  std::string record(kSoakRecordLength, ' ');
  record[0] = flag;
  // KWAS receives the same bytes as KOPIE, so a blank KOPIE leaves both fields blank.
  const std::string kopie = write.kopie ? number_field(*write.kopie, 3) : std::string(3, ' ');
  put(record, "KOPIE", kopie);
  put(record, "WHO", text_field(write.stamp.who, 6));
  put(record, "SEQ", number_field(static_cast<std::int64_t>(write.stamp.seq), 8));
  put(record, "PWHO", text_field(write.previous.who, 6));
  put(record, "PSEQ", number_field(static_cast<std::int64_t>(write.previous.seq), 8));
  put(record, "KWAS", kopie);
  put(record, "DATA", filler(write.stamp));
  // Eight hex digits plus the terminator snprintf writes. KOPIE and the flag lie before
  // kCheckedFrom, so changing them does not disturb the check.
  char check[9];
  std::snprintf(check, sizeof check, "%08X",
                crc32(std::string_view(record).substr(kCheckedFrom, kCheckedTo - kCheckedFrom)));
  put(record, "CHECK", check);
  return record;
}

std::string field_bytes(const std::string& record, std::string_view name) { return std::string(slice(record, name)); }

SoakRecord decode_record(std::string_view record) {
  SoakRecord out;
  // A record of the wrong length keeps check_holds and stamp_readable false, so record_whole
  // rejects it.
  if (record.size() != kSoakRecordLength) return out;
  out.flag = record[0];
  // Tests every byte from WHO to the end, CHECK included; only the flag and KOPIE may differ.
  out.blank = all_blank(record.substr(kCheckedFrom));
  const auto kopie = read_number(slice(record, "KOPIE"));
  const auto kwas = read_number(slice(record, "KWAS"));
  if (kopie) out.kopie = static_cast<int>(*kopie);
  if (kwas) out.kwas = static_cast<int>(*kwas);
  const auto seq = read_number(slice(record, "SEQ"));
  const auto pseq = read_number(slice(record, "PSEQ"));
  // An unreadable SEQ still gives a stamp with seq 0, so callers must consult stamp_readable.
  out.stamp_readable = seq && pseq;
  out.stamp = {trimmed(slice(record, "WHO")), seq ? static_cast<std::uint64_t>(*seq) : 0};
  out.previous = {trimmed(slice(record, "PWHO")), pseq ? static_cast<std::uint64_t>(*pseq) : 0};
  char check[9];
  std::snprintf(check, sizeof check, "%08X", crc32(record.substr(kCheckedFrom, kCheckedTo - kCheckedFrom)));
  // The comparison is with upper-case digits, so a check written in lower case fails.
  out.check_holds = slice(record, "CHECK") == check;
  return out;
}

bool record_whole(const SoakRecord& record) {
  if (!record.check_holds || !record.stamp_readable || !record.kopie || !record.kwas) return false;
  // KOPIE 2 over KWAS -3 is whole, since the job raised it. KOPIE 2 over KWAS 5 is not whole, and
  // job_wrote_over_more_than_one reports it.
  return *record.kopie == *record.kwas || (*record.kopie == 2 && *record.kwas <= 1);
}

bool job_wrote_over_more_than_one(const SoakRecord& record) {
  return record.check_holds && record.stamp_readable && record.kopie && record.kwas && *record.kopie == 2 &&
         *record.kwas > 1;
}

std::optional<int> initial_kopie(std::uint32_t n) {
  // For example, n 26 gives a blank KOPIE, n 14 gives -3, n 20 (remainder 7) gives 0, and n 7
  // gives 7.
  switch (n % 13) {
    case 0: return std::nullopt;
    case 1: return -3;
    default: return static_cast<int>(n % 10);
  }
}

std::string header_bytes(std::uint32_t count) {
  std::string out;
  out.push_back('\x03');
  out += std::string("\x7C\x01\x01", 3);  // 2024-01-01
  // Bytes 4 to 7 hold the record count, then the header length and the record length follow as
  // little-endian 16-bit values, then 20 zero bytes.
  out += le32(count);
  out.push_back(static_cast<char>(kSoakHeaderLength & 0xFF));
  out.push_back(static_cast<char>(kSoakHeaderLength >> 8));
  out.push_back(static_cast<char>(kSoakRecordLength & 0xFF));
  out.push_back(static_cast<char>(kSoakRecordLength >> 8));
  out += std::string(20, '\0');
  for (const SoakField& f : kSoakFields) {
    std::string d(32, '\0');
    // Every field name is at most five characters, so the zero-padded name ends before the type
    // letter at byte 11 and the length at byte 16. With eight descriptors and the 0x0D terminator,
    // the header totals 289 bytes.
    for (std::size_t i = 0; f.name[i] != '\0'; ++i) d[i] = f.name[i];
    d[11] = f.letter;
    d[16] = static_cast<char>(f.length);
    out += d;
  }
  out.push_back('\x0D');
  return out;
}

std::string initial_table(std::uint32_t count) {
  std::string out = header_bytes(count);
  for (std::uint32_t n = 1; n <= count; ++n) {
    // INIT records carry a blank previous stamp, and every tenth record gets the deletion flag
    // '*'.
    out += record_bytes({{"INIT", n}, {}, initial_kopie(n)}, n % 10 == 0 ? '*' : ' ');
  }
  out.push_back('\x1A');
  return out;
}

}  // namespace jq::soak
