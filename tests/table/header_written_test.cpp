// The 32 bytes of the header as an append writes them, each one: the
// version byte (0x83 for a table with a memo file unless it is 0x30), the
// date of the write from the local clock (year - 1900, month, day), the
// count, the header length as read, the record length from the fields,
// the flags (the production-index bit as read, the memo bit for a 0x30
// table with a memo file), the code page as read, and zeros everywhere
// else, whatever the table held there before. Written at once by a shared
// append, at the close after an exclusive one, and not at all when only
// existing records changed. The time-zone runs repeat these tests in zones
// far ahead of and behind UTC.
#include <array>
#include <cstring>

#include "support/local_clock.hpp"
#include "table_fixture.hpp"

namespace jq {
namespace {

using test::DbfBuilder;
using test::le16;
using test::le32;

constexpr std::size_t kRecordLength = 14;  // NAZWA C(10), KOPIE N(3)

struct HeaderCase {
  const char* name;
  const char* what;
  std::uint8_t version;
  std::uint8_t flags;
  bool memo_file;
  std::uint8_t version_written;
  std::uint8_t flags_written;
};

void PrintTo(const HeaderCase& c, std::ostream* out) { *out << c.what; }

// A table whose header holds something in every byte: a date long past, a
// count and a record length that are wrong, every reserved byte set.
std::string table_bytes(const HeaderCase& c, std::size_t records) {
  DbfBuilder builder({{"NAZWA", 'C', 10, 0}, {"KOPIE", 'N', 3, 0}});
  builder.version(c.version).flags(c.flags).code_page(0xC8).date(80, 2, 29).stored_count(77);
  for (std::size_t i = 0; i < records; ++i) builder.record(test::jq_record("R" + std::to_string(i), "  1"));
  std::string bytes = builder.bytes();
  bytes.replace(10, 2, le16(99));
  for (std::size_t i = 12; i < 28; ++i) bytes[i] = static_cast<char>(0xA0 + i);
  bytes[30] = '\x5A';
  bytes[31] = '\x5B';
  return bytes;
}

std::array<std::uint8_t, 32> expected_header(const HeaderCase& c, const test::LocalMoment& day, std::uint32_t count,
                                             std::uint16_t header_length) {
  std::array<std::uint8_t, 32> h{};
  h[0] = c.version_written;
  h[1] = static_cast<std::uint8_t>((day.year - 1900) & 0xFF);
  h[2] = static_cast<std::uint8_t>(day.month);
  h[3] = static_cast<std::uint8_t>(day.day);
  const std::string n = le32(count) + le16(header_length) + le16(kRecordLength);
  std::memcpy(h.data() + 4, n.data(), n.size());
  h[28] = c.flags_written;
  h[29] = 0xC8;
  return h;
}

// Every byte of the header in the file against the one expected on either
// day of the span (the write may fall on a midnight).
void expect_header(const std::string& file, const HeaderCase& c, const test::LocalSpan& span, std::uint32_t count,
                   std::uint16_t header_length) {
  ASSERT_GE(file.size(), 32u);
  for (const test::LocalMoment& day : {span.before, span.after}) {
    const std::array<std::uint8_t, 32> expected = expected_header(c, day, count, header_length);
    if (std::memcmp(file.data(), expected.data(), 32) == 0) return;
  }
  const std::array<std::uint8_t, 32> expected = expected_header(c, span.after, count, header_length);
  for (std::size_t i = 0; i < 32; ++i) {
    EXPECT_EQ(static_cast<std::uint8_t>(file[i]), expected[i]) << c.what << ": header byte " << i;
  }
}

class HeaderWrittenTest : public test::TableTest, public ::testing::WithParamInterface<HeaderCase> {
 protected:
  void SetUp() override {
    const HeaderCase& c = GetParam();
    dir_.write("jq.dbf", table_bytes(c, 2));
    if (c.memo_file) dir_.write("jq.dbt", le32(1) + std::string(508, '\0'));
    header_length_ = DbfBuilder({{"NAZWA", 'C', 10, 0}, {"KOPIE", 'N', 3, 0}}).header_length();
  }
  std::uint16_t header_length_ = 0;
};

TEST_P(HeaderWrittenTest, BySharedAppendAtOnce) {
  const test::LocalSpan span = test::local_span_of([&] {
    use("jq", "jq", true);
    DBAPPEND();
  });
  ASSERT_TRUE(errors_.empty()) << errors_.last().description;
  expect_header(read("jq.dbf"), GetParam(), span, 3, header_length_);
  // The close after it writes nothing more of the header.
  const std::string before_close = read("jq.dbf");
  DBUNLOCK();
  DBCLOSEAREA();
  EXPECT_EQ(read("jq.dbf").substr(0, 32), before_close.substr(0, 32));
}

TEST_P(HeaderWrittenTest, ByTheCloseAfterAnExclusiveAppend) {
  use("jq", "jq", false);
  DBAPPEND();
  DBAPPEND();
  ASSERT_TRUE(errors_.empty()) << errors_.last().description;
  const test::LocalSpan span = test::local_span_of([] { DBCLOSEAREA(); });
  const std::string file = read("jq.dbf");
  expect_header(file, GetParam(), span, 4, header_length_);
  EXPECT_EQ(file.size(), header_length_ + 4 * kRecordLength + 1);
}

// Changes to existing records alone mark no header for writing, in
// exclusive use as in shared: all 32 bytes stay as they were, the old date
// and the reserved bytes included.
TEST_P(HeaderWrittenTest, NotByACloseAfterChangesAlone) {
  const std::string before = read("jq.dbf");
  use("jq", "jq", false);
  field_put("KOPIE", Item(2));
  DBSKIP(Item(1));
  field_put("KOPIE", Item(3));
  DBCLOSEAREA();
  ASSERT_TRUE(errors_.empty()) << errors_.last().description;
  const std::string after = read("jq.dbf");
  EXPECT_EQ(after.substr(0, 32), before.substr(0, 32));
  EXPECT_NE(after, before);  // the changes themselves were written
}

const HeaderCase kCases[] = {
    {"Plain", "plain table", 0x03, 0xFF, false, 0x03, 0x01},
    {"Version30WithMemo", "version 0x30 with a memo file", 0x30, 0xFE, true, 0x30, 0x02},
    {"Version30", "version 0x30 without one", 0x30, 0x01, false, 0x30, 0x01},
    {"Version83", "version 0x83", 0x83, 0x00, true, 0x83, 0x00},
    {"VersionF5", "version 0xF5, written as 0x83", 0xF5, 0x03, true, 0x83, 0x01},
};

INSTANTIATE_TEST_SUITE_P(Tables, HeaderWrittenTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jq
