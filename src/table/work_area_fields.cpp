// Field values: finding a field, reading its value from the record buffer,
// assigning a value to it.
#include <cstring>

#include "platform/hot_path.hpp"
#include "runtime/error_object.hpp"
#include "runtime/raise.hpp"
#include "table/dbf_layout.hpp"
#include "table/field_codec.hpp"
#include "table/table_errors.hpp"
#include "table/work_area.hpp"

namespace jq {

std::optional<std::size_t> WorkArea::search_field(std::string_view exact_name) const {
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].name == exact_name) {
      last_field_found_ = i;
      return i;
    }
  }
  return std::nullopt;
}

JQ_HOT_PATH Item WorkArea::get_value(std::size_t index) {
  if (!read_record()) return {};
  const FieldDescriptor& field = fields_[index];
  const std::string_view bytes(record_.data() + field.offset, field.length);
  if (field.kind != FieldKind::memo) return decode_field(field, bytes);
  return get_memo(field, bytes);
}

Item WorkArea::get_memo(const FieldDescriptor& field, std::string_view bytes) {
  std::string text;
  const platform::FileStatus status = memo_.read(decode_memo_block(field, bytes), text);
  if (!status.ok()) {
    raise_read_error(status, memo_name_);
    return {};
  }
  return Item(std::move(text));
}

JQ_HOT_PATH bool WorkArea::put_value(std::size_t index, const Item& value) {
  if (!read_record()) return false;
  if (!positioned_) return true;  // past the last record: accepted, nothing changes
  if (!record_changed_ && !go_hot()) return false;
  const FieldDescriptor& field = fields_[index];
  if (field.kind == FieldKind::memo) return put_memo(field, value);

  // The value is encoded beside the record first. A number too wide for
  // its field encodes as asterisks, and those reach the buffer only once
  // the handler has answered Default: while it decides, and on Quit (whose
  // shutdown writes the record), the field keeps the bytes it had.
  char* bytes = record_.data() + field.offset;
  char* scratch = scratch_.data();
  std::memcpy(scratch, bytes, field.length);
  const PutOutcome outcome = encode_field(field, value, scratch);
  if (outcome == PutOutcome::ok) {
    std::memcpy(bytes, scratch, field.length);
    record_[0] = deleted_ ? dbf::kDeleted : dbf::kActive;
    return true;
  }
  const bool type = outcome == PutOutcome::type_mismatch;
  raise_area_error(type ? kGenDataType : kGenDataWidth, type ? subcode::kDataType : subcode::kDataWidth, kCanDefault,
                   field.name);
  // Default: the field takes what the encoding left (asterisks for a
  // number too wide), and the program goes on.
  std::memcpy(bytes, scratch, field.length);
  return true;
}

bool WorkArea::put_memo(const FieldDescriptor& field, const Item& value) {
  char* bytes = record_.data() + field.offset;
  auto raise_field_error = [&](int gencode, int sub) {
    raise_area_error(gencode, sub, kCanDefault, field.name);
    return true;
  };
  if (!value.is_string()) return raise_field_error(kGenDataType, subcode::kDataType);
  const std::string& text = value.as_string();
  std::uint32_t block = 0;
  if (!text.empty()) {
    const std::uint32_t current = decode_memo_block(field, std::string_view(bytes, field.length));
    const platform::FileStatus status = memo_.write(text, current, block);
    if (!status.ok()) {
      raise_write_error(status, memo_name_);
      return true;
    }
    memo_written_ = true;
  }
  if (!encode_memo_block(field, block, bytes)) return raise_field_error(kGenDataWidth, subcode::kDataWidth);
  record_[0] = deleted_ ? dbf::kDeleted : dbf::kActive;
  return true;
}

}  // namespace jq
