// Table header and field descriptors: decoding, encoding, the blank record
// and the record arithmetic.
#include "table/dbf_header.hpp"

#include <algorithm>
#include <array>

#include "platform/hot_path.hpp"
#include "table/dbf_layout.hpp"

namespace jq {

namespace {

std::uint16_t get_u16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t get_u32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
void put_u16(std::array<std::uint8_t, 32>& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put_u32(std::array<std::uint8_t, 32>& b, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

struct KindByLetter {
  char letter;
  FieldKind kind;
};
constexpr auto kKindsByLetter = std::to_array<KindByLetter>({
    KindByLetter{'C', FieldKind::character}, KindByLetter{'N', FieldKind::numeric},
    KindByLetter{'F', FieldKind::numeric},   KindByLetter{'L', FieldKind::logical},
    KindByLetter{'D', FieldKind::date},      KindByLetter{'M', FieldKind::memo},
    KindByLetter{'I', FieldKind::integer},   KindByLetter{'2', FieldKind::integer},
    KindByLetter{'4', FieldKind::integer},   KindByLetter{'B', FieldKind::double_},
    KindByLetter{'8', FieldKind::double_},
});
static_assert(kKindsByLetter.size() == 11);

std::optional<FieldKind> kind_of_letter(char letter) {
  for (const auto& entry : kKindsByLetter) {
    if (entry.letter == letter) return entry.kind;
  }
  return std::nullopt;
}

bool is_integer_length(std::uint8_t n) { return n == 1 || n == 2 || n == 3 || n == 4 || n == 8; }

// Length and decimals used, by kind, from descriptor bytes 16 and 17.
void apply_length_rule(FieldDescriptor& field, std::uint8_t length_byte, std::uint8_t decimals_byte) {
  switch (field.kind) {
    case FieldKind::character:
      field.length = length_byte + 256u * decimals_byte;
      field.decimals = 0;
      break;
    case FieldKind::numeric:
      field.length = length_byte;
      field.decimals = decimals_byte;
      break;
    case FieldKind::logical:
      field.length = 1;
      field.decimals = 0;
      break;
    case FieldKind::date:
      field.length = length_byte == 3 ? 3 : 8;
      field.decimals = 0;
      break;
    case FieldKind::memo:
      // 10 (block number in digits) or 4 (binary); any other length is
      // read and written in the field's own bytes as digits.
      field.length = length_byte;
      field.decimals = 0;
      break;
    case FieldKind::integer:
      if (field.letter == '2') {
        field.length = 2;
      } else if (field.letter == '4') {
        field.length = 4;
      } else {
        field.length = is_integer_length(length_byte) ? length_byte : 4;
      }
      field.decimals = 0;
      break;
    case FieldKind::double_:
      field.length = 8;
      field.decimals = decimals_byte;
      break;
  }
}

// The name: up to the first zero byte within the first ten, upper-cased.
std::string decode_name(std::span<const std::uint8_t> slot) {
  std::string name;
  for (std::size_t i = 0; i < dbf::kFieldNameMax && slot[i] != 0; ++i) {
    char c = static_cast<char>(slot[i]);
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    name.push_back(c);
  }
  return name;
}

bool is_blank(const std::string& name) {
  return std::all_of(name.begin(), name.end(), [](char c) { return c == ' '; });
}

// The bytes left inside the header length after the whole slots: the end
// byte (the list ends there), or padding, or else the start of a
// descriptor that the header length cuts (65 or 80 for two fields).
enum class Remainder : std::uint8_t { end_byte, padding, cut_descriptor };

Remainder classify_remainder(std::span<const std::uint8_t> rest) {
  if (!rest.empty() && rest[0] == dbf::kTerminator) return Remainder::end_byte;
  const bool padding = std::all_of(rest.begin(), rest.end(), [](std::uint8_t b) { return b == 0x00 || b == ' '; });
  return padding ? Remainder::padding : Remainder::cut_descriptor;
}

bool is_written_flag(std::uint8_t b) {
  return static_cast<char>(b) == dbf::kActive || static_cast<char>(b) == dbf::kDeleted;
}

// The first and last bytes of the records and their extent; nothing when
// the file could not be read.
std::optional<RecordArea> read_record_area(platform::File& file, std::uint16_t header_length) {
  std::uint64_t file_size = 0;
  if (!file.size(file_size).ok()) return std::nullopt;
  RecordArea records;
  if (file_size <= header_length) return records;
  records.size = file_size - header_length;
  std::size_t done = 0;
  if (!file.read_at(header_length, &records.first, 1, done).ok() || done != 1) return std::nullopt;
  if (!file.read_at(file_size - 1, &records.last, 1, done).ok() || done != 1) return std::nullopt;
  return records;
}

}  // namespace

bool TableHeader::production_index() const { return (flags & dbf::kFlagProductionIndex) != 0; }

bool TableHeader::memo_by_header() const {
  return version == dbf::kVersionMemo || version == dbf::kVersionF5 ||
         (version == dbf::kVersion30 && (flags & dbf::kFlagMemo) != 0);
}

std::optional<TableHeader> decode_table_header(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < dbf::kHeaderSize) return std::nullopt;
  const std::uint8_t version = bytes[dbf::kHeaderVersion];
  if (std::find(dbf::kVersions.begin(), dbf::kVersions.end(), version) == dbf::kVersions.end()) return std::nullopt;
  TableHeader h;
  h.version = version;
  h.year = bytes[dbf::kHeaderYear];
  h.month = bytes[dbf::kHeaderMonth];
  h.day = bytes[dbf::kHeaderDay];
  h.stored_count = get_u32(bytes, dbf::kHeaderRecordCount);
  h.header_length = get_u16(bytes, dbf::kHeaderLength);
  h.stored_record_length = get_u16(bytes, dbf::kHeaderRecordLength);
  h.flags = bytes[dbf::kHeaderFlags];
  h.code_page = bytes[dbf::kHeaderCodePage];
  return h;
}

std::size_t descriptor_area_size(std::uint16_t header_length) {
  if (header_length < dbf::kDescriptorsStart) return 0;
  return header_length - dbf::kDescriptorsStart;
}

std::size_t descriptor_slot_count(std::uint16_t header_length) {
  return descriptor_area_size(header_length) / dbf::kDescriptorSize;
}

std::optional<FieldList> decode_field_descriptors(std::span<const std::uint8_t> area, std::uint8_t version) {
  FieldList list;
  std::uint32_t offset = 1;  // byte 0 of a record is the deletion flag
  const std::size_t count = area.size() / dbf::kDescriptorSize;
  bool ended = false;  // by a slot that ends the list
  for (std::size_t i = 0; i < count; ++i) {
    const auto slot = area.subspan(i * dbf::kDescriptorSize, dbf::kDescriptorSize);
    const char letter = static_cast<char>(slot[dbf::kDescriptorType]);
    if (slot[0] == dbf::kTerminator || (letter == 0 && version == dbf::kVersion30)) {
      ended = true;
      break;
    }
    const std::optional<FieldKind> kind = kind_of_letter(letter);
    if (!kind) return std::nullopt;
    FieldDescriptor field;
    field.name = decode_name(slot);
    if (is_blank(field.name)) return std::nullopt;
    field.kind = *kind;
    field.letter = letter;
    apply_length_rule(field, slot[dbf::kDescriptorLength], slot[dbf::kDescriptorDecimals]);
    field.offset = offset;
    offset += field.length;
    // Other programs keep the record length in two bytes; a longer record
    // cannot be shared with them, and its offsets would not agree.
    if (offset > dbf::kMaxRecordLength) return std::nullopt;
    list.fields.push_back(std::move(field));
  }
  if (!ended) {
    switch (classify_remainder(area.subspan(count * dbf::kDescriptorSize))) {
      case Remainder::end_byte: break;
      case Remainder::padding: list.ended_by_header_length = true; break;
      case Remainder::cut_descriptor: return std::nullopt;
    }
  }
  if (list.fields.empty()) return std::nullopt;
  list.record_length = offset;
  return list;
}

// A header length that stops inside the field list leaves the descriptors
// after it out and puts record 1 on top of them (or of the end byte):
// every record the pass writes then lands in the header or across the
// real records' fields. What sits at the header length cannot tell: a
// blank is padding, record 1's deletion flag or the first letter of a
// name (" X" is a name), and "*" a deletion flag or a name's first
// character. The header's own record length and the file's size can: the
// descriptors left out are missing from the record length the header
// states, and the real records, laid out from the real end of the list,
// do not fill the file from the header length in whole records.
bool header_length_ends_field_list(const FieldList& list, std::uint16_t stored_record_length,
                                   const RecordArea& records) {
  if (!list.ended_by_header_length) return true;
  if (stored_record_length != list.record_length) return false;
  if (records.size == 0) return true;
  // The end-of-file byte alone says that no record follows; with bytes
  // after it, it is no end.
  if (records.size == 1 && records.first == dbf::kEndOfFile) return true;
  // D and E (encrypted records) are also the first letters of many names.
  if (!is_written_flag(records.first)) return false;
  const std::uint64_t rest = records.size % list.record_length;
  return rest == 0 || (rest == 1 && records.last == dbf::kEndOfFile);
}

std::uint8_t version_to_write(std::uint8_t version_read, bool has_memo) {
  if (has_memo && version_read != dbf::kVersion30) return dbf::kVersionMemo;
  return version_read;
}

std::uint8_t flags_to_write(std::uint8_t flags_read, std::uint8_t version_read, bool has_memo) {
  std::uint8_t flags = flags_read & dbf::kFlagProductionIndex;
  if (has_memo && version_read == dbf::kVersion30) flags |= dbf::kFlagMemo;
  return flags;
}

std::array<std::uint8_t, 32> encode_table_header(const HeaderImage& image) {
  std::array<std::uint8_t, 32> b{};
  b[dbf::kHeaderVersion] = image.version;
  b[dbf::kHeaderYear] = image.year;
  b[dbf::kHeaderMonth] = image.month;
  b[dbf::kHeaderDay] = image.day;
  put_u32(b, dbf::kHeaderRecordCount, image.record_count);
  put_u16(b, dbf::kHeaderLength, image.header_length);
  put_u16(b, dbf::kHeaderRecordLength, image.record_length);
  b[dbf::kHeaderFlags] = image.flags;
  b[dbf::kHeaderCodePage] = image.code_page;
  return b;
}

std::string blank_record(const std::vector<FieldDescriptor>& fields, std::uint32_t record_length) {
  std::string record(record_length, ' ');
  for (const FieldDescriptor& f : fields) {
    const bool binary = f.kind == FieldKind::integer || f.kind == FieldKind::double_ ||
                        (f.kind == FieldKind::date && f.length == 3) || (f.kind == FieldKind::memo && f.length == 4);
    if (binary) std::fill_n(record.begin() + f.offset, f.length, '\0');
  }
  record[0] = dbf::kActive;
  return record;
}

std::uint32_t record_count_from_size(std::uint64_t file_size, std::uint16_t header_length,
                                     std::uint32_t record_length) {
  if (record_length == 0 || file_size <= header_length) return 0;
  const std::uint64_t count = (file_size - header_length) / record_length;
  return count > kMaxRecordCount ? kMaxRecordCount : static_cast<std::uint32_t>(count);
}

HeaderVerdict read_table_header(platform::File& file, TableHeader& header) {
  std::array<std::uint8_t, dbf::kHeaderSize> bytes{};
  std::size_t done = 0;
  file.read_at(0, bytes.data(), bytes.size(), done);
  const std::optional<TableHeader> decoded = decode_table_header(std::span(bytes.data(), done));
  if (!decoded) return HeaderVerdict::corrupt;
  header = *decoded;
  return HeaderVerdict::ok;
}

std::optional<LayoutBytes> read_layout_bytes(platform::File& file) {
  static_assert(dbf::kHeaderRecordLength == dbf::kHeaderLength + 2);
  std::array<std::uint8_t, 4> bytes{};
  std::size_t done = 0;
  const platform::FileStatus status = file.read_at(dbf::kHeaderLength, bytes.data(), bytes.size(), done);
  if (!status.ok() && status.kind != platform::FileStatusKind::end_of_file) return std::nullopt;
  // A file cut short of these bytes reads as zeros, which no table's
  // layout has.
  return LayoutBytes{get_u16(bytes, 0), get_u16(bytes, 2)};
}

HeaderVerdict read_field_descriptors(platform::File& file, const TableHeader& header, FieldList& list) {
  // The descriptor area in one read. Only its whole slots must be there:
  // a file that ends after them is read as far as it goes.
  const std::size_t area_size = descriptor_area_size(header.header_length);
  const std::size_t slots = descriptor_slot_count(header.header_length) * dbf::kDescriptorSize;
  std::vector<std::uint8_t> bytes(area_size);
  std::size_t done = 0;
  const platform::FileStatus status = file.read_at(dbf::kDescriptorsStart, bytes.data(), bytes.size(), done);
  if (done < slots || (!status.ok() && status.kind != platform::FileStatusKind::end_of_file)) {
    return HeaderVerdict::short_read;
  }
  bytes.resize(done);
  std::optional<FieldList> decoded = decode_field_descriptors(bytes, header.version);
  if (!decoded) return HeaderVerdict::corrupt;
  if (decoded->ended_by_header_length) {
    const std::optional<RecordArea> records = read_record_area(file, header.header_length);
    if (!records) return HeaderVerdict::short_read;
    if (!header_length_ends_field_list(*decoded, header.stored_record_length, *records)) return HeaderVerdict::corrupt;
  }
  list = std::move(*decoded);
  return HeaderVerdict::ok;
}

}  // namespace jq
