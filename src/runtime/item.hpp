// Item: the one value type that the job, the helpers and the runtime pass
// around. NIL, logical, number (32-bit, 64-bit or floating, each carrying
// the display width and decimals that STR uses), byte string, date (a
// Julian day number, 0 for the empty date) and array.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace jq {

class Item;

// A string or an array's elements, held through a pointer and copied with
// the Item that holds it: every Item of another type carries one null
// pointer instead of the value, and ends with a test of it. The pass makes
// and drops several number Items for every record; each one is small and
// its construction and destruction a few stores and tests.
template <class Value>
class HeapValue {
 public:
  HeapValue() = default;
  explicit HeapValue(Value value);
  HeapValue(const HeapValue& other);
  HeapValue& operator=(const HeapValue& other);
  HeapValue(HeapValue&& other) noexcept : value_(other.value_) { other.value_ = nullptr; }
  HeapValue& operator=(HeapValue&& other) noexcept {
    if (this != &other) {
      if (value_ != nullptr) release();
      value_ = other.value_;
      other.value_ = nullptr;
    }
    return *this;
  }
  ~HeapValue() {
    if (value_ != nullptr) release();
  }

  // Null when there is no value (not a string or array, or an empty
  // string).
  const Value* get() const { return value_; }

 private:
  void release();

  Value* value_ = nullptr;  // owned
};

using ItemText = HeapValue<std::string>;
using ItemElements = HeapValue<std::vector<Item>>;

enum class ItemType : std::uint8_t {
  nil,
  logical,
  integer,       // 32-bit
  long_integer,  // 64-bit
  floating,      // IEEE 754 double
  string,
  date,
  array,
};

class Item {
 public:
  // Width 99 marks a floating value that overflowed: it always shows as
  // asterisks.
  static constexpr int kOverflowWidth = 99;
  // The widest a number can be shown. A maker's width beyond it (a numeric
  // field of 99 characters or more) is held as this, never as the overflow
  // mark, which only a maker that means it gives.
  static constexpr int kWidestWidth = kOverflowWidth - 1;

  Item() = default;  // NIL
  Item(bool value) : type_(ItemType::logical), logical_(value) {}
  // Integers are made in place: the job makes one for nearly every
  // statement it runs.
  Item(int value) { set_int(value); }
  Item(long value) { set_int(value); }
  Item(long long value) { set_int(value); }
  Item(double value) { *this = from_double(value); }
  Item(const char* text) : Item(std::string_view(text)) {}
  Item(std::string text) : type_(ItemType::string), text_(text.empty() ? ItemText() : ItemText(std::move(text))) {}
  Item(std::string_view text)
      : type_(ItemType::string), text_(text.empty() ? ItemText() : ItemText(std::string(text))) {}
  Item(std::vector<Item> elements) : type_(ItemType::array), array_(std::move(elements)) {}

  // An integer result of the runtime: 32-bit when it fits (width 10, or 20
  // at -1,000,000,000 and below), 64-bit otherwise (width = its digits above
  // 999,999,999; 20 when negative).
  static Item from_int(std::int64_t value) {
    Item item;
    item.set_int(value);
    return item;
  }
  // A floating result made without an explicit width: width 10, or 20 from
  // 10,000,000,000 up, at -999,999,999 and below, and for NaN. Decimals as
  // given, or the decimals setting when negative. With 0 decimals a whole
  // value that fits becomes an integer.
  static Item from_double(double value, int decimals = -1);
  // The width from_double gives: results that must stay floating (a
  // quotient, an integer sum that overflowed) are made with it.
  static int floating_width(double value);
  // A number with attributes fixed by its maker (a field, STR's caller).
  // Widths above 99 become kWidestWidth; exactly 99 is the overflow mark.
  static Item floating(double value, int width, int decimals);
  static Item integer(std::int64_t value, int width) {
    Item item;
    item.set_int(value);
    item.width_ = held_width(width);
    return item;
  }
  static Item date(std::int32_t julian_day) {
    Item item;
    item.type_ = ItemType::date;
    item.integer_ = julian_day;
    return item;
  }

  ItemType type() const { return type_; }
  bool is_nil() const { return type_ == ItemType::nil; }
  bool is_logical() const { return type_ == ItemType::logical; }
  bool is_number() const {
    return type_ == ItemType::integer || type_ == ItemType::long_integer || type_ == ItemType::floating;
  }
  bool is_integer() const { return type_ == ItemType::integer || type_ == ItemType::long_integer; }
  bool is_floating() const { return type_ == ItemType::floating; }
  bool is_string() const { return type_ == ItemType::string; }
  bool is_date() const { return type_ == ItemType::date; }
  bool is_array() const { return type_ == ItemType::array; }

  // Accessors; each returns a neutral value for another type (false, 0, "",
  // empty array), so callers test the type first where it matters.
  bool as_logical() const { return type_ == ItemType::logical && logical_; }
  // Floating values are cut toward zero.
  std::int64_t as_int64() const { return holds_integer() ? integer_ : floating_as_int64(); }
  double as_double() const { return holds_integer() ? static_cast<double>(integer_) : floating_as_double(); }
  const std::string& as_string() const;
  std::int32_t as_date() const { return type_ == ItemType::date ? static_cast<std::int32_t>(integer_) : 0; }
  const std::vector<Item>& as_array() const;

  int width() const { return width_; }
  int decimals() const { return decimals_; }

  // "C", "N", "L", "D", "A" or "U", as error arguments and VALTYPE show it.
  char type_letter() const;

 private:
  // Widths fit the display attribute's byte. Above 99 is a maker's true
  // width, too wide to show; only exactly 99 is the overflow mark.
  static std::uint8_t held_width(int width) {
    if (width < 0) return 0;
    if (width > kOverflowWidth) return kWidestWidth;
    return static_cast<std::uint8_t>(width);
  }
  void set_int(std::int64_t value) {
    integer_ = value;
    if (value >= INT32_MIN && value <= INT32_MAX) {
      type_ = ItemType::integer;
      width_ = value <= -1000000000 ? 20 : 10;
    } else {
      set_long_integer(value);
    }
  }
  void set_long_integer(std::int64_t value);
  // Integer kinds and dates hold their value in integer_.
  bool holds_integer() const {
    return type_ == ItemType::integer || type_ == ItemType::long_integer || type_ == ItemType::date;
  }
  std::int64_t floating_as_int64() const;
  double floating_as_double() const { return type_ == ItemType::floating ? floating_ : 0.0; }

  ItemType type_ = ItemType::nil;
  bool logical_ = false;
  std::uint8_t width_ = 0;
  std::uint8_t decimals_ = 0;
  union {
    std::int64_t integer_ = 0;  // integer kinds and dates
    double floating_;           // floating
  };
  ItemText text_;  // a string's bytes; none for the empty string
  ItemElements array_;
};

// A pass makes, passes and drops several Items for every record, by value:
// at four words (type and attributes, value, the two owned pointers) one
// is copied with a few stores, and the frames that hold them stay small.
static_assert(sizeof(Item) == 32, "an Item is four words");

// Two integers: the pairing the operators decide without their general
// rules, as a pass over numeric fields meets it at every record.
inline bool both_integers(const Item& left, const Item& right) { return left.is_integer() && right.is_integer(); }

// Builds the argument list of an upper-case operation that takes a span:
// SCROLL(args(15, 30, 19, 72)).
template <class... T>
std::array<Item, sizeof...(T)> args(T&&... values) {
  return {Item(std::forward<T>(values))...};
}

}  // namespace jq
