// FieldDescriptor: one decoded field of a table, and the field kinds with
// the type letters that name them on disk.
#pragma once

#include <cstdint>
#include <string>

namespace jq {

enum class FieldKind : std::uint8_t {
  character,  // C
  numeric,    // N, F
  logical,    // L
  date,       // D (8 digits, or a 3-byte day number)
  memo,       // M (block number in the record, text in the memo file)
  integer,    // I, 2, 4 (two's complement, 1 to 8 bytes)
  double_,    // B, 8 (IEEE 754)
};

struct FieldDescriptor {
  std::string name;  // up to 10 characters, upper case
  FieldKind kind = FieldKind::character;
  char letter = 'C';         // the type letter as stored
  std::uint32_t length = 0;  // bytes in the record
  std::uint8_t decimals = 0;
  std::uint32_t offset = 0;  // from the start of the record (byte 0 is the deletion flag)
};

}  // namespace jq
