// Tables whose header length ends the field list too early, as the job
// must refuse them whichever build runs it: record 1 would begin on a
// descriptor or on the end-of-file byte, and every record the pass wrote
// would land in the header or across the real records' fields.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "support/dbf_builder.hpp"
#include "support/job_tables.hpp"

namespace jq::test {

struct DamagedTable {
  std::string name;
  std::string bytes;
};

inline void PrintTo(const DamagedTable& c, std::ostream* out) { *out << c.name; }

inline std::string with_header_length(std::string bytes, unsigned length) {
  bytes[8] = static_cast<char>(length & 0xFF);
  bytes[9] = static_cast<char>(length >> 8);
  return bytes;
}

inline std::vector<DamagedTable> damaged_tables() {
  // KOPIE N(3,0) and NAZWA C(4), the end-of-file byte where the end byte
  // belongs (96), the header length 96, two records at 97 after it.
  std::string eof_in_place =
      DbfBuilder({{"KOPIE", 'N', 3, 0}, {"NAZWA", 'C', 4, 0}}).record("   1ABCD").record("   7EFGH").bytes();
  eof_in_place[96] = '\x1A';
  // Three fields, the third named " X" or "*X" (names other programs
  // give): a header length that stops before it (97 instead of 129) ends
  // on a blank or a "*", as padding or a deletion flag would.
  auto third_left_out = [](const std::string& third, unsigned length) {
    const std::string bytes = DbfBuilder({{"NAZWA", 'C', 10, 0}, {"KOPIE", 'N', 3, 0}, {third, 'D', 8, 0}})
                                  .record(job_record(' ', "pierwszy", "  1", "20260105"))
                                  .record(job_record(' ', "drugi", "  0", "20260106"))
                                  .record(job_record(' ', "trzeci", "  7", "20260107"))
                                  .bytes();
    return with_header_length(bytes, length);
  };
  return {
      {"EndOfFileByteWithRecordsAfterIt", with_header_length(eof_in_place, 96)},
      {"ThirdNamedWithABlankLeftOutAt97", third_left_out(" X", 97)},
      {"ThirdNamedWithABlankLeftOutAt96", third_left_out(" X", 96)},
      {"ThirdNamedWithABlankLeftOutAt98", third_left_out(" X", 98)},
      {"ThirdNamedWithAStarLeftOutAt96", third_left_out("*X", 96)},
  };
}

}  // namespace jq::test
