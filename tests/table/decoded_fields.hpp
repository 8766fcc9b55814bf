// The field list of a whole table file held in memory, decoded as the
// engine decodes it when it opens the table: the header, the descriptor
// area up to the header length that bytes 8 and 9 state and, for a list
// without its end byte, the file from the header length on. Nothing when
// the engine finds the table corrupt there.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "table/dbf_header.hpp"

namespace jq::test {

inline std::optional<FieldList> decoded_fields(const std::string& bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::optional<TableHeader> header = decode_table_header(std::span(data, bytes.size()));
  if (!header) return std::nullopt;
  const std::size_t length = header->header_length;
  const std::size_t area = std::min(descriptor_area_size(header->header_length), bytes.size() - 32);
  std::optional<FieldList> list = decode_field_descriptors(std::span(data + 32, area), header->version);
  if (!list || !list->ended_by_header_length) return list;
  RecordArea records;
  if (bytes.size() > length) records = {bytes.size() - length, data[length], data[bytes.size() - 1]};
  if (!header_length_ends_field_list(*list, header->stored_record_length, records)) return std::nullopt;
  return list;
}

}  // namespace jq::test
