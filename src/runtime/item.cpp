// Item construction with the display attributes numbers are made with.
#include "runtime/item.hpp"

#include <cmath>
#include <limits>

#include "runtime/settings.hpp"

namespace jq {

namespace {

// Counts the decimal digits of the magnitude; negating in unsigned arithmetic keeps INT64_MIN from
// overflowing, and it gives 19.
int digit_count(std::int64_t value) {
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  int digits = 1;
  while (magnitude >= 10) {
    magnitude /= 10;
    ++digits;
  }
  return digits;
}

}  // namespace

// Each non-null pointer owns its own allocated Value; the copy constructor below keeps a null
// source null.
template <class Value>
HeapValue<Value>::HeapValue(Value value) : value_(new Value(std::move(value))) {}

template <class Value>
HeapValue<Value>::HeapValue(const HeapValue& other)
    : value_(other.value_ != nullptr ? new Value(*other.value_) : nullptr) {}

template <class Value>
HeapValue<Value>& HeapValue<Value>::operator=(const HeapValue& other) {
  // The copy is made before the old value goes: `other` may be part of it.
  HeapValue copy(other);
  // Moving the local copy in lets the move assignment release the old value, so self-assignment
  // ends with the same value it started with.
  return *this = std::move(copy);
}

template <class Value>
void HeapValue<Value>::release() {
  delete value_;
  value_ = nullptr;
}

// The member definitions live only in this file, so these two explicit instantiations are the
// HeapValue types that can be used.
template class HeapValue<std::string>;
template class HeapValue<std::vector<Item>>;

int Item::floating_width(double value) {
  // The bounds are uneven: 9999999999.0 gives 10 and 1e10 gives 20, while -999999998 gives 10. NaN
  // fails every comparison, so it needs its own test to get 20.
  if (std::isnan(value) || value >= 10000000000.0 || value <= -999999999.0) return 20;
  return 10;
}

void Item::set_long_integer(std::int64_t value) {
  type_ = ItemType::long_integer;
  // From set_int, only values outside 32 bits arrive here, so 12345678901 gets width 11 from its
  // digits and any negative value gets 20.
  if (value < 0) {
    width_ = 20;
  } else {
    width_ = static_cast<std::uint8_t>(value > 999999999 ? digit_count(value) : 10);
  }
}

Item Item::from_double(double value, int decimals) {
  if (decimals < 0) decimals = static_cast<int>(setting_number(Set::decimals));
  // The range test keeps the cast defined, excluding 2^63, which int64 cannot hold. With 0
  // decimals, 3.0 becomes the integer 3 and 3.5 stays floating.
  if (decimals == 0 && std::isfinite(value) && value == std::trunc(value) && value >= -9223372036854775808.0 &&
      value < 9223372036854775808.0) {
    return from_int(static_cast<std::int64_t>(value));
  }
  return floating(value, floating_width(value), decimals);
}

Item Item::floating(double value, int width, int decimals) {
  Item item;
  item.type_ = ItemType::floating;
  item.floating_ = value;
  item.width_ = held_width(width);
  // Decimals are clamped to 0..99 so they fit the attribute byte.
  item.decimals_ = static_cast<std::uint8_t>(decimals < 0 ? 0 : (decimals > 99 ? 99 : decimals));
  return item;
}

std::int64_t Item::floating_as_int64() const {
  if (type_ != ItemType::floating || std::isnan(floating_)) return 0;
  // Values beyond the int64 range saturate to its ends rather than going through an out-of-range
  // cast; NaN and non-floating types give 0.
  if (floating_ >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (floating_ <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(floating_);
}

const std::string& Item::as_string() const {
  static const std::string kEmpty;
  // An empty string holds a null pointer, so it also yields the shared empty text.
  const std::string* text = text_.get();
  return type_ == ItemType::string && text != nullptr ? *text : kEmpty;
}

const std::vector<Item>& Item::as_array() const {
  static const std::vector<Item> kEmpty;
  const std::vector<Item>* elements = array_.get();
  return type_ == ItemType::array && elements != nullptr ? *elements : kEmpty;
}

char Item::type_letter() const {
  switch (type_) {
    case ItemType::nil: return 'U';
    case ItemType::logical: return 'L';
    case ItemType::integer:
    case ItemType::long_integer:
    // The three number kinds share the letter N.
    case ItemType::floating: return 'N';
    case ItemType::string: return 'C';
    case ItemType::date: return 'D';
    case ItemType::array: return 'A';
  }
  // Reached only for a value outside the listed enumerators.
  return 'U';
}

}  // namespace jq
