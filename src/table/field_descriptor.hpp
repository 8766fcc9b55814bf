// FieldDescriptor: one decoded field of a table, and the field kinds with
// the type letters that name them on disk.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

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

namespace field_name_detail {
template <typename Word>
Word load_word(const char* bytes) {
  Word word;
  std::memcpy(&word, bytes, sizeof word);  // one load; no call
  return word;
}

// Two words that overlap in the middle cover a name of one to two words.
template <typename Word>
bool same_words(const char* a, const char* b, std::size_t size) {
  const std::size_t last = size - sizeof(Word);
  return load_word<Word>(a) == load_word<Word>(b) && load_word<Word>(a + last) == load_word<Word>(b + last);
}
}  // namespace field_name_detail

// Exact equality of a field's name (at most ten characters) with a given
// one, a word at a time and without a call into the C library: the pass
// names a field twice for every record.
inline bool same_field_name(const std::string& name, std::string_view other) {
  const std::size_t size = other.size();
  if (name.size() != size) return false;
  const char* a = name.data();
  const char* b = other.data();
  if (size >= 8 && size <= 16) return field_name_detail::same_words<std::uint64_t>(a, b, size);
  if (size >= 4 && size < 8) return field_name_detail::same_words<std::uint32_t>(a, b, size);
  for (std::size_t i = 0; i < size; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace jq
