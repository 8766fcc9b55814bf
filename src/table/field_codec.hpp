// A field's bytes in the record as a value, and a value as a field's bytes,
// by field kind. Memo fields hold only a block number here; their text is
// the memo file's business. Pure functions over the record buffer.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/item.hpp"
#include "table/field_descriptor.hpp"

namespace jq {

// The value of a non-memo field; `field_bytes` is exactly field.length long.
Item decode_field(const FieldDescriptor& field, std::string_view field_bytes);

enum class PutOutcome : std::uint8_t {
  ok,
  type_mismatch,  // the field is left as it was
  too_wide,       // numeric: the field holds asterisks; integer: left as it was
};

// Writes the value into the field's bytes (exactly field.length long).
// Memo fields are not handled here (type_mismatch).
PutOutcome encode_field(const FieldDescriptor& field, const Item& value, char* field_bytes);

// Memo fields: the first block of the text, 0 for none (blanks or 0).
std::uint32_t decode_memo_block(const FieldDescriptor& field, std::string_view field_bytes);
// False when the block number does not fit the field (field left as it was).
bool encode_memo_block(const FieldDescriptor& field, std::uint32_t block, char* field_bytes);

// Numeric text as fields hold it: leading blanks, an optional sign, digits
// with at most one point, stopping at the first other character; all
// blanks read as 0.
struct NumericText {
  double value = 0.0;
  std::int64_t whole = 0;  // the value cut toward zero, when it fits
  bool whole_fits = true;  // the integer part fits in 64 bits
};
NumericText parse_numeric_text(std::string_view text);

}  // namespace jq
