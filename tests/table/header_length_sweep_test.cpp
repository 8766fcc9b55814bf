// Every header length a table of one to three fields can state, from 32 up
// to two slots and two bytes past its descriptors, with every byte value
// where the end-of-fields byte belongs, with and without records after it,
// the descriptors after KOPIE named with a blank, "*" or a letter first.
//
// The table as generated is the truth: its descriptors, and its records
// where they really begin (after the byte at the end position, or at the
// header length when that lies further on, or at the end position itself
// when the byte there is record 1's deletion flag). The engine must refuse
// it as corrupt, or read it as it is: all its fields, record 1 where it
// really begins. Read otherwise, the pass writes into the descriptors or
// across the real records' fields.
//
// Every case goes through the engine's decoding of the header, the field
// list and the records after it, over the file's bytes. The job's pass then
// runs through the engine on the file itself (shared open, KOPIE read,
// record lock, 2 written, unlock, move, close, in this process) for every
// case the decoding opens, and for the bytes that mean something at the end
// position (the end byte, the end-of-file byte, padding, deletion flags,
// the marks of encrypted records, a letter) also where it refuses: the
// table is refused and not one byte of it changes, or it is opened and
// afterwards differs only in the KOPIE fields of its records that held 1
// or less, which hold 2. A table as other programs write one (with its end
// byte, or with padding or record 1 where the end byte would be) must be
// opened.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "decoded_fields.hpp"
#include "platform/file.hpp"
#include "runtime/compare.hpp"
#include "table/dbf_header.hpp"
#include "table_fixture.hpp"

namespace jq {
namespace {

using test::DbfBuilder;
using test::decoded_fields;
using test::FieldSpec;

constexpr std::size_t kKopieOffset = 1;  // KOPIE is the first field
constexpr std::size_t kKopieLength = 3;

// The end byte, the end-of-file byte, padding, the deletion flags, the
// marks of encrypted records, and a letter as any other byte.
constexpr std::uint8_t kMeaningfulBytes[] = {0x0D, 0x1A, 0x00, ' ', '*', 'D', 'E', 'A'};

// The fields: KOPIE first, then up to two more whose names begin with
// `first`; a header length that stops before them leaves them out.
struct Layout {
  std::vector<FieldSpec> fields;
  std::vector<std::string> record_bodies;  // each record without its deletion flag
};

Layout layout(std::size_t field_count, char first) {
  Layout l;
  l.fields.push_back({"KOPIE", 'N', 3, 0});
  l.record_bodies = {"  1", "  7"};
  if (field_count >= 2) {
    l.fields.push_back({std::string(1, first) + "X", 'C', 4, 0});
    l.record_bodies[0] += "ABCD";
    l.record_bodies[1] += "EFGH";
  }
  if (field_count >= 3) {
    l.fields.push_back({std::string(1, first) + "Y", 'D', 8, 0});
    l.record_bodies[0] += "20240101";
    l.record_bodies[1] += "20240102";
  }
  return l;
}

// Where the records stand.
enum class Records : std::uint8_t {
  none,
  // Right after the byte at the end position, or at the header length when
  // that lies further on (the bytes up to it zero).
  after_end_position,
  // Record 1 begins at the end position itself: the byte there is its
  // deletion flag (a header length that ends right after the descriptors).
  from_end_position,
};

struct SweepCase {
  std::size_t field_count;
  char first;
  unsigned header_length;
  std::uint8_t end_byte;
  Records records;
};

std::string describe(const SweepCase& c) {
  static const char* const kRecords[] = {"no records", "records after it", "record 1 on it"};
  return std::to_string(c.field_count) + " fields (names after KOPIE begin with '" + c.first + "'), header length " +
         std::to_string(c.header_length) + ", byte " + std::to_string(c.end_byte) + " at the end position, " +
         kRecords[static_cast<int>(c.records)];
}

// The file, what the pass must leave in it, and how it must be read.
struct SweepTable {
  std::string before;
  std::string after_pass;
  std::size_t records_start = 0;  // where record 1 really begins, or would
  // A table as other programs write one: it must open.
  bool sound = false;
};

SweepTable sweep_table(const SweepCase& c) {
  const Layout l = layout(c.field_count, c.first);
  DbfBuilder builder(l.fields);
  builder.no_terminator().eof_byte(false);
  if (c.records != Records::none) builder.stored_count(2);
  std::string bytes = builder.bytes();
  const std::size_t end_position = bytes.size();  // 32 * (fields + 1)
  bytes[8] = static_cast<char>(c.header_length & 0xFF);
  bytes[9] = static_cast<char>(c.header_length >> 8);
  bytes.push_back(static_cast<char>(c.end_byte));

  SweepTable t;
  const bool past = c.header_length > end_position;
  const bool end_byte = c.end_byte == 0x0D;
  // Zero bytes or blanks in place of the end byte, the header length
  // ending within that slot.
  const bool padded = (c.end_byte == 0x00 || c.end_byte == ' ') && c.header_length < end_position + 32;
  if (past) bytes.resize(c.header_length, '\0');
  t.records_start = std::max<std::size_t>(c.header_length, end_position + 1);
  switch (c.records) {
    case Records::none:
      // Right after the descriptors the byte is the end-of-file byte of a
      // table without records, or what is left of a record.
      if (c.header_length == end_position) t.records_start = end_position;
      t.sound = (past && (end_byte || padded)) || (c.header_length == end_position && c.end_byte == 0x1A);
      t.after_pass = bytes;
      break;
    case Records::after_end_position:
    case Records::from_end_position: {
      const bool on_it = c.records == Records::from_end_position;
      if (on_it) {
        bytes.pop_back();  // the flag of record 1 is that byte
        t.records_start = end_position;
      }
      std::string after = bytes;
      for (std::size_t r = 0; r < l.record_bodies.size(); ++r) {
        const char record_flag = on_it && r == 0 ? static_cast<char>(c.end_byte) : ' ';
        const std::string record = std::string(1, record_flag) + l.record_bodies[r];
        bytes += record;
        after += record;
        if (l.record_bodies[r].substr(0, kKopieLength) == "  1") {
          after.replace(t.records_start + r * record.size() + kKopieOffset, kKopieLength, "  2");
        }
      }
      bytes.push_back('\x1A');
      after.push_back('\x1A');
      t.after_pass = after;
      t.sound = on_it ? c.end_byte == ' ' || c.end_byte == '*' : past && (end_byte || padded);
      break;
    }
  }
  t.before = bytes;
  return t;
}

class HeaderLengthSweepTest : public test::TableTest {
 protected:
  // Hard commit off: a disk commit per table would be most of the
  // engine's part of the sweep and changes no byte. The table is one file,
  // rewritten in place for each case (emptying it and writing it anew
  // costs a file system far more) and read back, each time through an open
  // of the test's own that is closed before the engine opens the table:
  // wine keeps the descriptor of every close of a file that another handle
  // holds open until that handle goes too.
  void SetUp() override {
    SET(args(Set::hard_commit, false));
    dir_.write("jq.dbf", "");
  }

  platform::File table_file() {
    platform::File file;
    EXPECT_TRUE(file.open(dir_.file("jq.dbf"), platform::Access::read_write, platform::Share::shared).ok());
    return file;
  }
  void put_table(const std::string& bytes) {
    platform::File file = table_file();
    std::size_t done = 0;
    ASSERT_TRUE(file.write_at(0, bytes.data(), bytes.size(), done).ok());
    ASSERT_TRUE(file.truncate(bytes.size()).ok());
  }
  std::string table_now() {
    platform::File file = table_file();
    std::uint64_t size = 0;
    EXPECT_TRUE(file.size(size).ok());
    std::string bytes(size, '\0');
    std::size_t done = 0;
    file.read_at(0, bytes.data(), bytes.size(), done);
    bytes.resize(done);
    return bytes;
  }

  // INIT_DBF's pass, without its screen.
  void pass() {
    use("jq", "jq", true);
    if (NETERR().as_logical() || FIELDPOS(Item("KOPIE")).as_int64() == 0) return;
    const Item one(1);
    while (!EOF().as_logical()) {
      if (!item_greater(field_get("KOPIE"), one) && RLOCK().as_logical()) {
        if (!item_greater(field_get("KOPIE"), one)) field_put("KOPIE", Item(2));
        DBUNLOCK();
      }
      DBSKIP(one);
    }
    DBCLOSEAREA();
  }

  // The decoding's verdict; empty when it holds.
  static std::string decoding_verdict(const SweepCase& c, const SweepTable& t, const std::optional<FieldList>& list) {
    if (!list) return t.sound ? "a sound table refused" : "";
    if (list->fields.size() != c.field_count) return "read with " + std::to_string(list->fields.size()) + " fields";
    if (c.header_length != t.records_start) return "read with record 1 elsewhere than where it begins";
    return {};
  }

  // The engine's verdict on the file; empty when it holds.
  std::string engine_verdict(const SweepTable& t, bool decoded) {
    put_table(t.before);
    errors_.clear();
    pass();
    const std::string after = table_now();
    const bool refused = errors_.errors().size() == 1 && errors_.last().gencode == 32 &&
                         errors_.last().subcode == 1012 && NETERR().as_logical();
    if (refused) {
      if (after != t.before) return "refused, and written";
      if (decoded) return "refused by the engine, opened by its decoding";
      ++refused_;
      return {};
    }
    if (!errors_.empty()) {
      return "error " + errors_.last().description + " (OS code " + std::to_string(errors_.last().oscode) + ")";
    }
    if (after != t.after_pass) return "opened, and left with other bytes than the pass's";
    if (!decoded) return "opened by the engine, refused by its decoding";
    ++opened_;
    return {};
  }

  void sweep(std::size_t field_count, char first) {
    const unsigned end_position = 32 * (static_cast<unsigned>(field_count) + 1);
    const unsigned last_length = end_position + 32 + 2;
    std::size_t failures = 0;
    auto report = [&](const SweepCase& c, const std::string& why) {
      if (!why.empty() && ++failures <= 20) ADD_FAILURE() << describe(c) << ": " << why;
    };
    for (unsigned length = 32; length <= last_length; ++length) {
      for (int b = 0; b < 256; ++b) {
        for (Records records : {Records::none, Records::after_end_position, Records::from_end_position}) {
          if (records == Records::from_end_position && length != end_position) continue;
          const SweepCase c{field_count, first, length, static_cast<std::uint8_t>(b), records};
          const SweepTable t = sweep_table(c);
          const std::optional<FieldList> list = decoded_fields(t.before);
          report(c, decoding_verdict(c, t, list));
          const bool meaningful =
              std::find(std::begin(kMeaningfulBytes), std::end(kMeaningfulBytes), b) != std::end(kMeaningfulBytes);
          if (list || meaningful) report(c, engine_verdict(t, list.has_value()));
        }
      }
    }
    EXPECT_EQ(failures, 0u);
    // Both verdicts were reached through the engine.
    EXPECT_GT(opened_, 0u);
    EXPECT_GT(refused_, 0u);
  }

  std::size_t opened_ = 0;
  std::size_t refused_ = 0;
};

TEST_F(HeaderLengthSweepTest, KopieAlone) { sweep(1, 'K'); }

class HeaderLengthSweepByNameTest : public HeaderLengthSweepTest, public ::testing::WithParamInterface<char> {};

TEST_P(HeaderLengthSweepByNameTest, TwoFields) { sweep(2, GetParam()); }
TEST_P(HeaderLengthSweepByNameTest, ThreeFields) { sweep(3, GetParam()); }

std::string name_beginning(const ::testing::TestParamInfo<char>& info) {
  return info.param == ' ' ? "WithABlank" : info.param == '*' ? "WithAStar" : "WithALetter";
}

INSTANTIATE_TEST_SUITE_P(NamesBeginning, HeaderLengthSweepByNameTest, ::testing::Values(' ', '*', 'A'), name_beginning);

}  // namespace
}  // namespace jq
