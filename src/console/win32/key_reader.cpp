#include "console/win32/key_reader.hpp"

#include <algorithm>

#include "console/win32/key_translation.hpp"

namespace jq::win32 {

// Every key record meets the Alt+keypad entry once, in the order typed, and
// records read together are all handled before the console is asked again:
// an entry spread over two reads, or a key typed behind it, is never lost.
int ConsoleKeyReader::read_key(int event_mask, RecordSource& source) {
  if (!has_pending()) {
    count_ = index_ = 0;
    if (source.waiting() > 0) count_ = std::clamp(source.read(records_), 0, kBufferRecords);
    if (count_ == 0) return key::kNone;
  }
  const InputRecord& record = records_[static_cast<std::size_t>(index_)];
  int code = key::kNone;
  if (record.kind == InputRecord::Kind::key) {
    code = key_code(record.key);
  } else if (record.kind == InputRecord::Kind::mouse && mouse_input_ && mask_wants_mouse(event_mask)) {
    mouse_ = CursorPosition{record.mouse.row, record.mouse.column};
    code = mouse_translation_.translate(record.mouse, event_mask);
  }
  if (repeat_left_ == 0) ++index_;
  return code;
}

// A held key comes as one record with a repeat count; the record stays
// current until each repetition has been given.
int ConsoleKeyReader::key_code(const KeyRecord& record) {
  if (repeat_left_ == 0) {
    const AltNumpadEntry::Outcome entry = alt_numpad_.feed(record);
    if (entry.consumed) return entry.code;
    if (!record.key_down) return key::kNone;
    repeat_left_ = std::max(record.repeat_count, 1);
  }
  --repeat_left_;
  return translate_key(record);
}

}  // namespace jq::win32
