// Item construction with the display attributes numbers are made with.
#include "runtime/item.hpp"

#include <cmath>
#include <limits>

#include "runtime/settings.hpp"

namespace jq {

namespace {

int digit_count(std::int64_t value) {
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  int digits = 1;
  while (magnitude >= 10) {
    magnitude /= 10;
    ++digits;
  }
  return digits;
}

// Widths fit the display attribute's byte. Above 99 is a maker's true
// width, too wide to show; only exactly 99 is the overflow mark.
std::uint8_t held_width(int width) {
  if (width < 0) return 0;
  if (width > Item::kOverflowWidth) return Item::kWidestWidth;
  return static_cast<std::uint8_t>(width);
}

}  // namespace

int Item::floating_width(double value) {
  if (std::isnan(value) || value >= 10000000000.0 || value <= -999999999.0) return 20;
  return 10;
}

Item Item::from_int(std::int64_t value) {
  Item item;
  item.integer_ = value;
  if (value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max()) {
    item.type_ = ItemType::integer;
    item.width_ = value <= -1000000000 ? 20 : 10;
  } else {
    item.type_ = ItemType::long_integer;
    if (value < 0) {
      item.width_ = 20;
    } else {
      item.width_ = static_cast<std::uint8_t>(value > 999999999 ? digit_count(value) : 10);
    }
  }
  return item;
}

Item Item::from_double(double value, int decimals) {
  if (decimals < 0) decimals = static_cast<int>(setting_number(Set::decimals));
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
  item.decimals_ = static_cast<std::uint8_t>(decimals < 0 ? 0 : (decimals > 99 ? 99 : decimals));
  return item;
}

Item Item::integer(std::int64_t value, int width) {
  Item item = from_int(value);
  item.width_ = held_width(width);
  return item;
}

std::int64_t Item::as_int64() const {
  switch (type_) {
    case ItemType::integer:
    case ItemType::long_integer:
    case ItemType::date: return integer_;
    case ItemType::floating: {
      if (std::isnan(floating_)) return 0;
      if (floating_ >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
      if (floating_ <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
      return static_cast<std::int64_t>(floating_);
    }
    default: return 0;
  }
}

double Item::as_double() const {
  switch (type_) {
    case ItemType::integer:
    case ItemType::long_integer:
    case ItemType::date: return static_cast<double>(integer_);
    case ItemType::floating: return floating_;
    default: return 0.0;
  }
}

const std::string& Item::as_string() const {
  static const std::string kEmpty;
  return type_ == ItemType::string ? string_ : kEmpty;
}

const std::vector<Item>& Item::as_array() const {
  static const std::vector<Item> kEmpty;
  return type_ == ItemType::array ? array_ : kEmpty;
}

char Item::type_letter() const {
  switch (type_) {
    case ItemType::nil: return 'U';
    case ItemType::logical: return 'L';
    case ItemType::integer:
    case ItemType::long_integer:
    case ItemType::floating: return 'N';
    case ItemType::string: return 'C';
    case ItemType::date: return 'D';
    case ItemType::array: return 'A';
  }
  return 'U';
}

}  // namespace jq
