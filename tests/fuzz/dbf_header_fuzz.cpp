// Fuzz target: the bytes of a table file as the engine decodes them. The
// header, the descriptor slots the header length names, and then every
// field of the first records, read as values and written back with values
// of every type. Fuzzed by scripts/fuzz (libFuzzer with the address and
// undefined-behaviour sanitizers); its kept inputs replayed by the test
// run (replay_main.cpp).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "runtime/item.hpp"
#include "runtime/settings.hpp"
#include "table/dbf_header.hpp"
#include "table/field_codec.hpp"

namespace {

constexpr std::size_t kMaxRecords = 8;

void check(bool condition) {
  if (!condition) __builtin_trap();
}

void exercise_field(const jq::FieldDescriptor& field, std::string& record) {
  const std::string_view bytes(record.data() + field.offset, field.length);
  if (field.kind == jq::FieldKind::memo) {
    jq::decode_memo_block(field, bytes);
    jq::encode_memo_block(field, 123456, record.data() + field.offset);
    return;
  }
  const jq::Item value = jq::decode_field(field, bytes);
  jq::parse_numeric_text(bytes);
  // The value read goes back in; so do values of every other type.
  const jq::Item values[] = {value,
                             jq::Item(2),
                             jq::Item(-1e300),
                             jq::Item::floating(12345.678, 10, 3),
                             jq::Item(std::string(300, 'x')),
                             jq::Item(true),
                             jq::Item::date(2460000),
                             jq::Item()};
  for (const jq::Item& v : values) {
    const std::string before = record;
    jq::encode_field(field, v, record.data() + field.offset);
    check(record.size() == before.size());
    // Nothing outside the field changes.
    check(record.compare(0, field.offset, before, 0, field.offset) == 0);
    const std::size_t after = field.offset + field.length;
    check(record.compare(after, std::string::npos, before, after, std::string::npos) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool settings_ready = (jq::create_settings(), true);
  (void)settings_ready;
  const std::span<const std::uint8_t> file(data, size);
  const std::optional<jq::TableHeader> header = jq::decode_table_header(file);
  if (!header) return 0;
  const std::size_t slots = jq::descriptor_slot_count(header->header_length) * 32;
  if (32 + slots > size) return 0;  // a short descriptor area: the engine reports corruption
  // The descriptor area, as far as the file goes; a list without its end
  // byte is judged by the file from the header length on.
  const std::size_t area = std::min(jq::descriptor_area_size(header->header_length), size - 32);
  const std::optional<jq::FieldList> list = jq::decode_field_descriptors(file.subspan(32, area), header->version);
  if (!list) return 0;
  jq::RecordArea records;
  if (size > header->header_length) {
    records.size = size - header->header_length;
    records.first = data[header->header_length];
    records.last = data[size - 1];
  }
  if (!jq::header_length_ends_field_list(*list, header->stored_record_length, records)) return 0;

  check(list->record_length >= 1 && list->record_length <= 0xFFFF);
  // Record 1 starts after the descriptors and their end byte (where the
  // list has one), never on them.
  check(32 + 32 * list->fields.size() + (list->ended_by_header_length ? 0 : 1) <= header->header_length);
  std::uint32_t expected_offset = 1;
  for (const jq::FieldDescriptor& f : list->fields) {
    check(f.offset == expected_offset);
    check(f.offset + f.length <= list->record_length);
    check(!f.name.empty() && f.name.size() <= 10);
    expected_offset += f.length;
  }
  check(expected_offset == list->record_length);

  const std::string blank = jq::blank_record(list->fields, list->record_length);
  check(blank.size() == list->record_length);
  const std::uint32_t count = jq::record_count_from_size(size, header->header_length, list->record_length);
  check(count <= jq::kMaxRecordCount);
  check(count == 0 ||
        jq::record_offset(count, header->header_length, list->record_length) + list->record_length <= size);

  std::string record = blank;
  for (std::uint32_t n = 1; n <= count && n <= kMaxRecords; ++n) {
    const std::uint64_t offset = jq::record_offset(n, header->header_length, list->record_length);
    record.assign(reinterpret_cast<const char*>(data) + offset, list->record_length);
    for (const jq::FieldDescriptor& f : list->fields) exercise_field(f, record);
  }
  for (const jq::FieldDescriptor& f : list->fields) exercise_field(f, record = blank);
  return 0;
}
