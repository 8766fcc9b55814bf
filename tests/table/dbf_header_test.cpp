// Header and descriptor decoding: every field kind with its length rule,
// the version bytes, the 0x30 exceptions, every corrupt variant, the
// record count from the file size, the blank record, the written header.
#include "table/dbf_header.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "decoded_fields.hpp"
#include "support/dbf_builder.hpp"

namespace jq {
namespace {

using test::DbfBuilder;
using test::FieldSpec;

std::vector<std::uint8_t> as_bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The descriptor slots of a built table (offset 32 up to the header length).
std::vector<std::uint8_t> slots_of(const DbfBuilder& b) {
  const std::string all = b.bytes();
  const std::size_t n = descriptor_area_size(b.header_length());
  return as_bytes(all.substr(32, n));
}

std::optional<FieldList> decode(const DbfBuilder& b, std::uint8_t version = 0x03) {
  return decode_field_descriptors(slots_of(b), version);
}

TEST(DbfHeader, EveryKindWithItsLengthRule) {
  struct Case {
    FieldSpec field;
    FieldKind kind;
    std::uint32_t length;
    std::uint8_t decimals;
  };
  const Case cases[] = {
      {{"NAME", 'C', 44, 1}, FieldKind::character, 300, 0},  // decimals byte is the high length byte
      {{"N1", 'N', 5, 2}, FieldKind::numeric, 5, 2},        {{"F1", 'F', 12, 3}, FieldKind::numeric, 12, 3},
      {{"L1", 'L', 9, 4}, FieldKind::logical, 1, 0},        {{"D8", 'D', 8, 0}, FieldKind::date, 8, 0},
      {{"D5", 'D', 5, 0}, FieldKind::date, 8, 0},           {{"D3", 'D', 3, 0}, FieldKind::date, 3, 0},
      {{"M10", 'M', 10, 0}, FieldKind::memo, 10, 0},        {{"M4", 'M', 4, 0}, FieldKind::memo, 4, 0},
      {{"I1", 'I', 1, 0}, FieldKind::integer, 1, 0},        {{"I3", 'I', 3, 0}, FieldKind::integer, 3, 0},
      {{"I8", 'I', 8, 0}, FieldKind::integer, 8, 0},        {{"I6", 'I', 6, 0}, FieldKind::integer, 4, 0},
      {{"T2", '2', 7, 0}, FieldKind::integer, 2, 0},        {{"T4", '4', 1, 0}, FieldKind::integer, 4, 0},
      {{"B1", 'B', 3, 2}, FieldKind::double_, 8, 2},        {{"E8", '8', 0, 0}, FieldKind::double_, 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field.name);
    auto list = decode(DbfBuilder({{"FIRST", 'C', 2, 0}, c.field}));
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->fields.size(), 2u);
    const FieldDescriptor& f = list->fields[1];
    EXPECT_EQ(f.name, c.field.name);
    EXPECT_EQ(f.kind, c.kind);
    EXPECT_EQ(f.length, c.length);
    EXPECT_EQ(f.decimals, c.decimals);
    EXPECT_EQ(f.offset, 3u);  // deletion flag + FIRST
    EXPECT_EQ(list->record_length, 3u + c.length);
  }
}

TEST(DbfHeader, NamesUpperCasedTenBytesCountAndOffsetsFollowOrder) {
  FieldSpec long_name{"abcdefghijk", 'C', 4, 0};  // 11 name bytes: the 11th does not count
  auto list = decode(DbfBuilder({{"kopie", 'N', 3, 0}, long_name, {"x_1", 'L', 1, 0}}));
  ASSERT_TRUE(list);
  EXPECT_EQ(list->fields[0].name, "KOPIE");
  EXPECT_EQ(list->fields[1].name, "ABCDEFGHIJ");
  EXPECT_EQ(list->fields[2].name, "X_1");
  EXPECT_EQ(list->fields[0].offset, 1u);
  EXPECT_EQ(list->fields[1].offset, 4u);
  EXPECT_EQ(list->fields[2].offset, 8u);
  EXPECT_EQ(list->record_length, 9u);
}

TEST(DbfHeader, TerminatorExtraBytesAndVersion30) {
  const DbfBuilder plain({{"A", 'C', 3, 0}, {"B", 'N', 2, 0}});
  EXPECT_EQ(plain.header_length(), 32 * 3 + 1);
  ASSERT_TRUE(decode(plain));
  EXPECT_EQ(decode(plain)->fields.size(), 2u);  // terminator in the partial slot
  auto extra = DbfBuilder({{"A", 'C', 3, 0}, {"B", 'N', 2, 0}}).extra_header_bytes(263);
  ASSERT_TRUE(decode(extra));
  EXPECT_EQ(decode(extra)->fields.size(), 2u);  // slot of 0x0D ends the list
  // Version 0x30: a type byte 0 ends the list without error; elsewhere it
  // is an unknown kind.
  auto with_zero = DbfBuilder({{"A", 'C', 3, 0}, {"PAD", '\0', 0, 0}}).no_terminator();
  ASSERT_TRUE(decode(with_zero, 0x30));
  EXPECT_EQ(decode(with_zero, 0x30)->fields.size(), 1u);
  EXPECT_FALSE(decode(with_zero, 0x03));
}

std::string with_u16(std::string bytes, std::size_t at, unsigned value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
  return bytes;
}
std::string with_header_length(std::string bytes, unsigned length) { return with_u16(std::move(bytes), 8, length); }

TEST(DbfHeader, TheHeaderLengthMayEndTheFieldListButNotCutIntoIt) {
  const std::vector<FieldSpec> two = {{"NAME", 'C', 10, 0}, {"KOPIE", 'N', 3, 0}};
  const std::string record = " a           1";
  const std::string record2 = "*b           7";
  // End byte at 96, record 1 at 97.
  const std::string written = DbfBuilder(two).record(record).bytes();
  // No end byte: record 1 at 96.
  const std::string unended = DbfBuilder(two).no_terminator().record(record).record(record2).bytes();
  std::string unended_deleted = unended;
  unended_deleted[96] = '*';
  std::string unended_encrypted = unended;
  unended_encrypted[96] = 'E';
  const std::string unended_open_end = DbfBuilder(two).no_terminator().record(record).eof_byte(false).bytes();
  // One byte of padding where the end byte would be, record 1 at 97.
  const std::string zero_pad = DbfBuilder(two).no_terminator().extra_header_bytes(1).record(record).bytes();
  std::string blank_pad = zero_pad;
  blank_pad[96] = ' ';
  std::string letter_pad = zero_pad;
  letter_pad[96] = 'X';
  // Two bytes after the descriptors inside the header length: a blank and
  // then a letter is a name that begins with a blank.
  std::string blank_letter_pad = DbfBuilder(two).no_terminator().extra_header_bytes(2).record(record).bytes();
  blank_letter_pad[96] = ' ';
  blank_letter_pad[97] = 'X';
  // The end byte's place taken by the end-of-file byte, the records after
  // it at 97: taken as the end of a table without records, record 1 would
  // start on it and every record would be read one byte early.
  std::string eof_in_place_of_end = written;
  eof_in_place_of_end[96] = '\x1A';
  // The descriptors left out by the header length begin with a blank or
  // "*": where record 1 would begin, or as padding, that byte looks like
  // a deletion flag or a blank.
  auto three = [](const std::string& third_name) {
    return DbfBuilder({{"NAME", 'C', 10, 0}, {"KOPIE", 'N', 3, 0}, {third_name, 'D', 8, 0}})
        .record(" a           120240101")
        .record(" b           720240102")
        .bytes();
  };
  struct Case {
    const char* what;
    std::string bytes;
    unsigned length;
    std::size_t fields;  // 0: corrupt
  };
  const Case cases[] = {
      {"as written", written, 97, 2},
      {"extra bytes after the end byte", written, 105, 2},
      {"the end byte, a record length stated otherwise", with_u16(written, 10, 99), 97, 2},
      {"no end byte, record 1 right after the descriptors", unended, 96, 2},
      {"no end byte, record 1 deleted", unended_deleted, 96, 2},
      {"no end byte, no end-of-file byte after the records", unended_open_end, 96, 2},
      {"no end byte and no record, the end-of-file byte", DbfBuilder(two).no_terminator().bytes(), 96, 2},
      {"no end byte and no record, nothing after", DbfBuilder(two).no_terminator().eof_byte(false).bytes(), 96, 2},
      {"a zero byte where the end byte would be", zero_pad, 97, 2},
      {"a blank where the end byte would be", blank_pad, 97, 2},
      {"one descriptor of two", written, 65, 0},
      {"one descriptor and half of the next", written, 80, 0},
      {"record 1 would start on the end byte", written, 96, 0},
      {"a letter after the descriptors inside the header", letter_pad, 97, 0},
      {"a blank and a letter after the descriptors", blank_letter_pad, 98, 0},
      {"the end-of-file byte with records after it", eof_in_place_of_end, 96, 0},
      {"no end byte, a record length stated otherwise", with_u16(unended, 10, 15), 96, 0},
      {"no end byte, a partial record at the end", unended + "  ", 96, 0},
      {"no end byte, record 1 beginning with an encrypted mark", unended_encrypted, 96, 0},
      {"two descriptors of three, the third cut", three("DATA"), 97, 0},
      {"two descriptors of three, record 1 on the third", three("DATA"), 96, 0},
      {"two of three, the third named \" X\", a blank as padding", three(" X"), 97, 0},
      {"two of three, the third named \" X\", record 1 on it", three(" X"), 96, 0},
      {"two of three, the third named \" X\", two bytes of it inside", three(" X"), 98, 0},
      {"two of three, the third named \"*X\", record 1 on it", three("*X"), 96, 0},
  };
  for (const Case& c : cases) {
    const auto list = test::decoded_fields(with_header_length(c.bytes, c.length));
    EXPECT_EQ(list ? list->fields.size() : 0u, c.fields) << c.what;
    if (list) {
      EXPECT_EQ(list->record_length, 14u) << c.what;
    }
  }
  // Version 0x30 keeps 263 bytes after the end byte.
  const std::string v30 = DbfBuilder({{"A", 'C', 3, 0}}).version(0x30).extra_header_bytes(263).bytes();
  ASSERT_TRUE(test::decoded_fields(with_header_length(v30, 65 + 263)));
}

TEST(DbfHeader, CorruptDescriptors) {
  struct Case {
    const char* what;
    DbfBuilder table;
  };
  const Case cases[] = {
      {"lower-case type letter", DbfBuilder({{"A", 'n', 3, 0}})},
      {"unknown type letter", DbfBuilder({{"A", 'C', 3, 0}, {"B", 'X', 3, 0}})},
      {"empty name", DbfBuilder({{"", 'C', 3, 0}})},
      {"blank name", DbfBuilder({{"A", 'C', 3, 0}, {"   ", 'C', 3, 0}})},
      {"no fields", DbfBuilder({})},
      {"record longer than two bytes state", DbfBuilder({{"A", 'C', 255, 255}, {"B", 'C', 1, 0}})},
  };
  for (const Case& c : cases) EXPECT_FALSE(decode(c.table)) << c.what;
  // A terminator in the first slot: an empty list.
  std::vector<std::uint8_t> slots(64, 0);
  slots[0] = 0x0D;
  EXPECT_FALSE(decode_field_descriptors(slots, 0x03));
}

TEST(DbfHeader, VersionBytesAndShortHeader) {
  for (int v = 0; v < 256; ++v) {
    const std::string bytes = DbfBuilder({{"A", 'C', 1, 0}}).version(static_cast<std::uint8_t>(v)).bytes();
    const bool accepted = v == 0x03 || v == 0x30 || v == 0x83 || v == 0xF5;
    EXPECT_EQ(decode_table_header(as_bytes(bytes)).has_value(), accepted) << v;
  }
  const std::string bytes = DbfBuilder({{"A", 'C', 1, 0}}).bytes();
  EXPECT_FALSE(decode_table_header(as_bytes(bytes.substr(0, 31))));
  EXPECT_TRUE(decode_table_header(as_bytes(bytes.substr(0, 32))));
}

TEST(DbfHeader, HeaderFieldsAndMemoFlag) {
  auto bytes = as_bytes(DbfBuilder({{"A", 'C', 1, 0}}).stored_count(10).flags(0x03).code_page(0x57).bytes());
  auto h = decode_table_header(bytes);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->stored_count, 10u);
  EXPECT_EQ(h->header_length, 65);
  EXPECT_TRUE(h->production_index());
  EXPECT_EQ(h->code_page, 0x57);
  EXPECT_FALSE(h->memo_by_header());  // bit 1 counts only for 0x30
  struct Case {
    std::uint8_t version;
    std::uint8_t flags;
    bool memo;
  };
  const Case cases[] = {{0x03, 0, false}, {0x83, 0, true}, {0xF5, 0, true}, {0x30, 0, false}, {0x30, 2, true}};
  for (const Case& c : cases) {
    TableHeader t;
    t.version = c.version;
    t.flags = c.flags;
    EXPECT_EQ(t.memo_by_header(), c.memo) << int(c.version);
  }
}

TEST(DbfHeader, RecordCountFromSize) {
  struct Case {
    std::uint64_t size;
    std::uint16_t header;
    std::uint32_t record;
    std::uint32_t count;
  };
  const Case cases[] = {
      {98 + 12 * 20, 98, 20, 12},      // header says 10: the size decides
      {98 + 12 * 20 + 7, 98, 20, 12},  // a partial 13th record
      {98 + 12 * 20 + 1, 98, 20, 12},  // the end-of-file byte
      {98, 98, 20, 0},
      {50, 98, 20, 0},  // header longer than the file
      {0, 98, 20, 0},
      {0xFFFFFFFFFFFFull, 33, 2, kMaxRecordCount},  // capped, past-the-end number still fits
  };
  for (const Case& c : cases) EXPECT_EQ(record_count_from_size(c.size, c.header, c.record), c.count) << c.size;
  EXPECT_EQ(record_offset(1, 98, 20), 98u);
  EXPECT_EQ(record_offset(0xFFFFFFFFu, 65535, 65535), 65535ull + 0xFFFFFFFEull * 65535ull);
}

TEST(DbfHeader, BlankRecord) {
  auto list = decode(DbfBuilder({{"C", 'C', 2, 0},
                                 {"N", 'N', 3, 1},
                                 {"L", 'L', 1, 0},
                                 {"D8", 'D', 8, 0},
                                 {"D3", 'D', 3, 0},
                                 {"M10", 'M', 10, 0},
                                 {"M4", 'M', 4, 0},
                                 {"I", 'I', 2, 0},
                                 {"B", 'B', 8, 0}}));
  ASSERT_TRUE(list);
  const std::string blank = blank_record(list->fields, list->record_length);
  const std::string expected = std::string(" ") + "  " + "   " + " " + "        " + std::string(3, '\0') +
                               "          " + std::string(4, '\0') + std::string(2, '\0') + std::string(8, '\0');
  EXPECT_EQ(blank, expected);
}

TEST(DbfHeader, HeaderAsWritten) {
  HeaderImage image;
  image.version = version_to_write(0xF5, true);
  image.year = 124;
  image.month = 12;
  image.day = 16;
  image.record_count = 0x01020304;
  image.header_length = 98;
  image.record_length = 20;
  image.flags = flags_to_write(0xFF, 0xF5, true);
  image.code_page = 0x64;
  const auto b = encode_table_header(image);
  const std::uint8_t expected[32] = {0x83, 124, 12, 16, 4, 3, 2, 1, 98, 0, 20, 0, 0, 0,    0, 0,
                                     0,    0,   0,  0,  0, 0, 0, 0, 0,  0, 0,  0, 1, 0x64, 0, 0};
  EXPECT_EQ(std::memcmp(b.data(), expected, 32), 0);
  EXPECT_EQ(version_to_write(0x30, true), 0x30);
  EXPECT_EQ(flags_to_write(0x01, 0x30, true), 0x03);
  EXPECT_EQ(version_to_write(0x03, false), 0x03);
  EXPECT_EQ(version_to_write(0x83, false), 0x83);
}

}  // namespace
}  // namespace jq
