// Where the locks of a table lie in its file, per lock scheme. Programs
// that share a table coordinate through byte-range locks on offsets far
// beyond the data; no data byte is ever locked, the bytes exist only as
// lock names. The offsets are exact: every program sharing the table uses
// the same ones.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace jq {

enum class RecordLockRule : std::uint8_t {
  after_base,   // record n at base + n
  by_offset,    // record n at base + H + (n - 1) * L (the record's own file offset)
  before_base,  // record n at base - n
};

struct LockLayout {
  std::uint64_t base;         // also the header/append byte
  std::uint64_t file_length;  // bytes the file lock covers
  RecordLockRule record_rule;
};

struct LockRange {
  std::uint64_t offset;
  std::uint64_t length;
};

inline constexpr std::uint8_t kDefaultLockScheme = 1;

// Nothing for a scheme without a layout (every lock request then fails).
std::optional<LockLayout> lock_layout(std::uint8_t scheme, bool production_index);

// Offsets are unsigned 64-bit and wrap as such.
constexpr LockRange record_lock_range(const LockLayout& layout, std::uint32_t record, std::uint16_t header_length,
                                      std::uint32_t record_length) {
  switch (layout.record_rule) {
    case RecordLockRule::after_base: return {layout.base + record, 1};
    case RecordLockRule::by_offset:
      return {layout.base + header_length + (static_cast<std::uint64_t>(record) - 1) * record_length, 1};
    case RecordLockRule::before_base: return {layout.base - record, 1};
  }
  return {layout.base + record, 1};
}

constexpr LockRange file_lock_range(const LockLayout& layout) {
  if (layout.record_rule == RecordLockRule::before_base) return {layout.base - layout.file_length, layout.file_length};
  return {layout.base + 1, layout.file_length};
}

constexpr LockRange header_lock_range(const LockLayout& layout) { return {layout.base, 1}; }

namespace lock_schemes {
inline constexpr LockLayout kScheme1{1000000000ull, 1000000000ull, RecordLockRule::after_base};
inline constexpr LockLayout kScheme3{1073741824ull, 1073741821ull, RecordLockRule::by_offset};
inline constexpr LockLayout kScheme3Index{0x7FFFFFFEull, 134217727ull, RecordLockRule::before_base};
inline constexpr LockLayout kScheme4{4000000000ull, 294967295ull, RecordLockRule::after_base};
inline constexpr LockLayout kScheme5{0x7FFFFFFF00000001ull, 2147483646ull, RecordLockRule::after_base};

// The figures the other programs rely on.
static_assert(record_lock_range(kScheme1, 1, 0, 0).offset == 1000000001ull);
static_assert(record_lock_range(kScheme1, 250, 0, 0).offset == 1000000250ull);
static_assert(file_lock_range(kScheme1).offset == 1000000001ull &&
              file_lock_range(kScheme1).offset + file_lock_range(kScheme1).length - 1 == 2000000000ull);
static_assert(header_lock_range(kScheme1).offset == 1000000000ull);
static_assert(kScheme3.base == (1ull << 30));
static_assert(file_lock_range(kScheme3).offset + file_lock_range(kScheme3).length - 1 == 2147483645ull);
static_assert(file_lock_range(kScheme3Index).offset == 2013265919ull &&
              file_lock_range(kScheme3Index).offset + file_lock_range(kScheme3Index).length - 1 == 2147483645ull);
static_assert(record_lock_range(kScheme3Index, 1, 0, 0).offset == 2147483645ull);
static_assert(file_lock_range(kScheme4).offset + file_lock_range(kScheme4).length - 1 == 4294967295ull);
static_assert(record_lock_range(kScheme5, 1, 0, 0).offset == 0x7FFFFFFF00000002ull);
}  // namespace lock_schemes

}  // namespace jq
