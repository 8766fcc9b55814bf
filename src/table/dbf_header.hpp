// Decoding and encoding of the table header and the field descriptors, the
// blank record and the record arithmetic. The decoders are pure functions
// over bytes (the fuzz target calls them directly); read_table_header and
// read_field_descriptors put them over an open file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/file.hpp"
#include "table/field_descriptor.hpp"

namespace jq {

struct TableHeader {
  std::uint8_t version = 0;
  std::uint8_t year = 0;  // kept as read, rewritten from the clock
  std::uint8_t month = 0;
  std::uint8_t day = 0;
  std::uint32_t stored_count = 0;  // never trusted: the count comes from the file size
  std::uint16_t header_length = 0;
  // As read; the records' length comes from the field list, which another
  // writer may have stated differently here.
  std::uint16_t stored_record_length = 0;
  std::uint8_t flags = 0;
  std::uint8_t code_page = 0;

  bool production_index() const;
  // The header alone says that a memo file belongs to the table.
  bool memo_by_header() const;
};

// Nothing when the bytes are fewer than 32 or the version byte is not one
// of the four accepted.
std::optional<TableHeader> decode_table_header(std::span<const std::uint8_t> bytes);

struct FieldList {
  std::vector<FieldDescriptor> fields;
  std::uint32_t record_length = 0;  // 1 + the sum of the field lengths
};

// Decodes the descriptor area: the bytes from offset 32 up to the header
// length (or at least its whole slots and the byte after them when that
// byte lies inside the header length). The list ends at a slot that begins
// with the end-of-fields byte 0x0D, at a slot with type byte 0 in a table
// of version 0x30, or with the last whole slot. Nothing when the list is
// corrupt: a type letter outside the kinds, a blank name, no field at all,
// a record longer than two header bytes can state, or a header length
// that ends inside the field list: it cuts into a descriptor (the bytes
// after the last whole slot, inside the header length, begin with
// anything but 0x0D, a zero byte or a blank), or it ends right after the
// whole slots where no record begins (`record_start`, the byte at the
// header length, is neither a blank nor "*", the deletion flags this
// system writes, nor the end-of-file byte 0x1A of a table without
// records). `record_start` is nothing when the file ends there.
std::optional<FieldList> decode_field_descriptors(std::span<const std::uint8_t> area, std::uint8_t version,
                                                  std::optional<std::uint8_t> record_start = std::nullopt);

// Bytes from offset 32 up to the header length, and the whole descriptor
// slots among them.
std::size_t descriptor_area_size(std::uint16_t header_length);
std::size_t descriptor_slot_count(std::uint16_t header_length);

// The 32 header bytes as they are written: zeros, then version, today's
// date, count, header length, record length, flags and code page.
struct HeaderImage {
  std::uint8_t version = 0;
  std::uint8_t year = 0;
  std::uint8_t month = 0;
  std::uint8_t day = 0;
  std::uint32_t record_count = 0;
  std::uint16_t header_length = 0;
  std::uint32_t record_length = 0;
  std::uint8_t flags = 0;
  std::uint8_t code_page = 0;
};
std::array<std::uint8_t, 32> encode_table_header(const HeaderImage& image);

// The version byte and flags byte a table is written with.
std::uint8_t version_to_write(std::uint8_t version_read, bool has_memo);
std::uint8_t flags_to_write(std::uint8_t flags_read, std::uint8_t version_read, bool has_memo);

std::string blank_record(const std::vector<FieldDescriptor>& fields, std::uint32_t record_length);

// Whole records between the header and the end of the file; a partial
// record at the end (the end-of-file byte) does not count. A header longer
// than the file gives 0, and the count is capped so that the position past
// the last record still has a 32-bit number.
std::uint32_t record_count_from_size(std::uint64_t file_size, std::uint16_t header_length, std::uint32_t record_length);
inline constexpr std::uint32_t kMaxRecordCount = 0xFFFFFFFEu;

inline std::uint64_t record_offset(std::uint32_t record, std::uint16_t header_length, std::uint32_t record_length) {
  return header_length + (static_cast<std::uint64_t>(record) - 1) * record_length;
}

// Reading through an open file. A short read or any verdict above is
// reported as corrupt; `short_read` tells the caller which (a short read
// may be retried).
enum class HeaderVerdict : std::uint8_t { ok, corrupt, short_read };
HeaderVerdict read_table_header(platform::File& file, TableHeader& header);
HeaderVerdict read_field_descriptors(platform::File& file, const TableHeader& header, FieldList& list);

// The header-length and record-length bytes as the file holds them now
// (zeros for bytes the file no longer reaches); nothing when the read
// failed.
struct LayoutBytes {
  std::uint16_t header_length = 0;
  std::uint16_t record_length = 0;
};
std::optional<LayoutBytes> read_layout_bytes(platform::File& file);

}  // namespace jq
