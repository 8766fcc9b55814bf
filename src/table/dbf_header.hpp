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
  // No end-of-fields byte: the list ended with the last whole slot inside
  // the header length, and only the rest of the file can say whether the
  // header length cut it short (header_length_ends_field_list).
  bool ended_by_header_length = false;
};

// Decodes the descriptor area: the bytes from offset 32 up to the header
// length. The list ends at a slot that begins with the end-of-fields byte
// 0x0D (or with 0x0D in the bytes after the last whole slot), at a slot
// with type byte 0 in a table of version 0x30, or with the last whole
// slot. Nothing when the list is corrupt: a type letter outside the
// kinds, a blank name, no field at all, a record longer than two header
// bytes can state, or, where no end byte ends the list, bytes after the
// last whole slot other than padding (zero bytes and blanks): the header
// length cuts into a descriptor.
std::optional<FieldList> decode_field_descriptors(std::span<const std::uint8_t> area, std::uint8_t version);

// The file from the header length to its end, as far as it tells whether a
// list without its end byte is whole.
struct RecordArea {
  std::uint64_t size = 0;  // bytes from the header length to the end of the file
  std::uint8_t first = 0;  // the byte at the header length, when size > 0
  std::uint8_t last = 0;   // the file's last byte, when size > 0
};

// Whether a list that the header length ended (ended_by_header_length) is
// the whole list. One byte cannot tell the padding or the deletion flag
// that follows a whole list from the first byte of a descriptor the header
// length left out, so the list is taken as whole only when the rest of the
// structure agrees with it: the header states the record length that the
// fields add up to, and the file from the header length on holds whole
// records of that length, the first beginning with a deletion flag this
// system writes (a blank or "*"), with at most the end-of-file byte 0x1A
// after the last (or nothing but that byte, or nothing at all). A list
// ended by its end byte needs none of this.
bool header_length_ends_field_list(const FieldList& list, std::uint16_t stored_record_length,
                                   const RecordArea& records);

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
