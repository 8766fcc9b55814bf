// Numbers as fixed-width text. format_number fills a buffer of exactly
// `size` positions; STR works out the size and decimals from the number's
// display attributes and its own arguments; LTRIM strips leading space.
#include "runtime/number_format.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/hot_path.hpp"
#include "runtime/call_stack.hpp"
#include "runtime/error_object.hpp"
#include "runtime/raise.hpp"
#include "runtime/text.hpp"

namespace jq {

namespace {

constexpr char kModule[] = "number_format";

// A double holds about 16 significant decimal digits; digits past that are
// noise of the binary fraction and show as zeros.
constexpr int kSignificantDigits = 16;

// The widest number STR starts from when it is not told a width.
constexpr int kWidestOwnWidth = 90;

// Widths and decimals that STR is given are held within this bound, far
// beyond any text the system shows: the size arithmetic then cannot
// overflow, and a stray huge width cannot ask for gigabytes of blanks.
constexpr std::int64_t kLongestStrWidth = 65535;

// Where the digits go: `size` positions, the integer part first, then (when
// there are decimals) the point at `point` and `decimals` fraction digits.
struct Layout {
  int size = 0;
  int decimals = 0;
  int point = 0;  // == size when there are no decimals

  Layout(int total, int wanted_decimals)
      : size(total), decimals(std::max(wanted_decimals, 0)), point(decimals > 0 ? total - decimals - 1 : total) {}

  bool has_point() const { return decimals > 0; }
  bool is_point(int pos) const { return has_point() && pos == point; }
  bool in_integer_part(int pos) const { return pos < point; }
};

FormattedNumber overflow(int size) { return {std::string(static_cast<std::size_t>(size), '*'), false}; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }
char digit_char(int digit) { return static_cast<char>('0' + std::clamp(digit, 0, 9)); }

void put_point_and_zero_fraction(std::string& buf, const Layout& layout) {
  if (!layout.has_point()) return;
  buf[static_cast<std::size_t>(layout.point)] = '.';
  std::fill(buf.begin() + layout.point + 1, buf.end(), '0');
}

// Integer kinds are exact: digits right to left from position end - 1, the
// sign in front, blanks before. False when they do not fit.
JQ_HOT_PATH bool put_whole_digits(std::int64_t value, char* buf, int end) {
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  int pos = end - 1;
  do {
    if (pos < 0) return false;
    buf[pos--] = digit_char(static_cast<int>(magnitude % 10));
    magnitude /= 10;
  } while (magnitude > 0);
  if (value < 0) {
    if (pos < 0) return false;
    buf[pos--] = '-';
  }
  std::fill(buf, buf + pos + 1, ' ');
  return true;
}

FormattedNumber format_integer(std::int64_t value, const Layout& layout) {
  std::string buf(static_cast<std::size_t>(layout.size), ' ');
  if (!put_whole_digits(value, buf.data(), layout.point)) return overflow(layout.size);
  put_point_and_zero_fraction(buf, layout);
  return {std::move(buf), true};
}

// Floating values are taken apart digit by digit in double arithmetic. The
// small additions of 0.01 keep a digit that the division or multiplication
// left a hair below its whole value (2.9999...) from coming out one short.
class FloatingDigits {
 public:
  FloatingDigits(double magnitude, const Layout& layout)
      : layout_(layout), buf_(static_cast<std::size_t>(layout.size), ' ') {
    fraction_ = std::modf(magnitude, &whole_);
  }

  // Fills buf_ with the rounded digits; false on overflow.
  bool run() {
    if (!integer_digits()) return false;
    fraction_digits();
    return round_last_position();
  }

  std::string& buffer() { return buf_; }

 private:
  char& at(int pos) { return buf_[static_cast<std::size_t>(pos)]; }

  int next_fraction_digit() {
    double whole = 0;
    fraction_ = std::modf(fraction_ * 10, &whole);
    return static_cast<int>(whole + 0.01);
  }

  bool integer_digits() {
    int pos = layout_.point - 1;
    do {
      if (pos < 0) return false;
      double g = std::modf(whole_ / 10 + 0.01, &whole_);
      int digit = std::min(static_cast<int>(g * 10 + 0.01), 9);
      at(pos) = digit_char(digit);
      if (digit != 0) first_significant_ = pos;
      --pos;
    } while (whole_ >= 1);
    return true;
  }

  // The first non-zero fraction digit makes the position left of it the
  // first significant one, so that "size - first - 16 - 1" counts the
  // fraction digits past the 16th the same way it does for integer digits.
  void fraction_digits() {
    if (!layout_.has_point()) return;
    for (int pos = layout_.point + 1; pos < layout_.size; ++pos) {
      int digit = next_fraction_digit();
      at(pos) = digit_char(digit);
      if (first_significant_ < 0 && digit != 0) first_significant_ = pos - 1;
      if (first_significant_ >= 0 && pos >= first_significant_ + kSignificantDigits) return;
    }
  }

  // Positions to clear at the right end: those past the 16th significant
  // digit (negative: how many more digits would still be significant).
  int positions_to_clear() const {
    if (first_significant_ < 0) return 0;
    return layout_.size - first_significant_ - kSignificantDigits - (layout_.has_point() ? 1 : 0);
  }

  // A value such as 8.995 is held as 8.99499999999999921...: the digit
  // after the last position reads 4, followed by nines up to the 16th
  // significant digit and a remainder of binary noise. Such a tail counts
  // as the 5 that was written.
  int rounding_digit(int clear) {
    int r = next_fraction_digit();
    if (r != 4 || clear >= 0) return r;
    const int further = -clear;
    for (int i = 1; i <= further; ++i) {
      int digit = next_fraction_digit();
      if (digit < (i == further ? 2 : 9)) return r;
    }
    return 5;
  }

  // Walks from the right end: clears the positions past the 16th digit,
  // then carries a round-up leftwards through nines. A carry into a blank
  // makes it "1"; a carry past the left end does not fit.
  bool round_last_position() {
    int clear = positions_to_clear();
    bool round_up = rounding_digit(clear) >= 5;
    for (int pos = layout_.size - 1;; --pos) {
      if (pos < 0) return false;
      if (layout_.is_point(pos)) continue;
      char& c = at(pos);
      if (clear > 0) {
        // Cleared digits that were really extracted decide the rounding;
        // the other cleared positions were never filled.
        if (!layout_.has_point() || layout_.in_integer_part(pos) || pos == layout_.point + 1) {
          round_up = c >= '5';
        }
        c = '0';
        --clear;
        continue;
      }
      if (!round_up) return true;
      if (c == '9') {
        c = '0';
        continue;
      }
      c = is_digit(c) ? static_cast<char>(c + 1) : '1';
      return true;
    }
  }

  const Layout& layout_;
  std::string buf_;
  double whole_ = 0;
  double fraction_ = 0;
  int first_significant_ = -1;
};

// The sign goes left of the leftmost significant digit; when the integer
// part is zero, left of that zero (-0.5 reads " -0.50"). A value that
// rounded to all zeros shows no sign.
bool put_sign(std::string& buf, const Layout& layout) {
  auto first = std::find_if(buf.begin(), buf.end(), [](char c) { return c >= '1' && c <= '9'; });
  if (first == buf.end()) return true;
  int pos = static_cast<int>(first - buf.begin());
  int sign_at = layout.in_integer_part(pos) ? pos - 1 : layout.point - 2;
  if (sign_at < 0) return false;
  buf[static_cast<std::size_t>(sign_at)] = '-';
  return true;
}

FormattedNumber format_floating(const Item& value, const Layout& layout) {
  const double v = value.as_double();
  if (value.width() == Item::kOverflowWidth || !std::isfinite(v)) return overflow(layout.size);
  FloatingDigits digits(std::fabs(v), layout);
  if (!digits.run()) return overflow(layout.size);
  std::string& buf = digits.buffer();
  if (v < 0 && !put_sign(buf, layout)) return overflow(layout.size);
  if (layout.has_point()) buf[static_cast<std::size_t>(layout.point)] = '.';
  return {std::move(buf), true};
}

Item raise_argument_error(int subcode, const char* operation, std::vector<Item> arguments) {
  ErrorObject error = new_runtime_error({.gencode = kGenArgument,
                                         .subcode = subcode,
                                         .operation = operation,
                                         .flags = kCanSubstitute,
                                         .args = std::move(arguments)});
  return raise_error_substitute(error);
}

bool passed(std::span<const Item> arguments, std::size_t i) { return i < arguments.size() && !arguments[i].is_nil(); }

std::int64_t bounded(const Item& number) { return std::clamp(number.as_int64(), -kLongestStrWidth, kLongestStrWidth); }

// The text STR gives for arguments already known to be numbers.
std::string str_text(std::span<const Item> arguments) {
  const Item& number = arguments[0];
  std::int64_t w = std::min(number.width(), kWidestOwnWidth);
  // The fixed-decimals setting is ignored here on purpose: STR always
  // shows a number with its own decimals.
  std::int64_t d = number.decimals();
  const bool width_given = passed(arguments, 1);
  const bool decimals_given = passed(arguments, 2);
  const std::int64_t width = width_given ? bounded(arguments[1]) : 0;
  const std::int64_t k = decimals_given ? bounded(arguments[2]) : 0;
  if (width_given) {
    w = width > 0 ? width : 10;
    d = 0;
  }
  if (decimals_given) {
    // Zero decimals asked for are zero decimals, as a negative count is.
    d = k > 0 ? k : 0;
    if (k > 0) w = w - k - 1;
  }
  if (w == 0) {
    if (width_given && decimals_given && width == k + 1) {
      return std::string(static_cast<std::size_t>(width), '*');
    }
    return {};
  }
  const std::int64_t size = d > 0 ? w + d + 1 : w;
  return format_number(number, static_cast<int>(size), static_cast<int>(d)).text;
}

}  // namespace

JQ_HOT_PATH bool format_whole_number(std::int64_t value, char* out, int size) {
  if (size < 1) return false;
  if (put_whole_digits(value, out, size)) return true;
  std::fill(out, out + size, '*');
  return false;
}

FormattedNumber format_number(const Item& value, int size, int decimals) {
  if (size < 1) return {{}, false};
  Layout layout(size, decimals);
  if (layout.point < 0) return overflow(size);
  if (value.is_floating()) return format_floating(value, layout);
  return format_integer(value.is_integer() ? value.as_int64() : 0, layout);
}

// STR(number, width, decimals, trim): a fourth argument is honoured together
// with the other three; when it is .T. the leading blanks of the result are
// removed. Width and decimals keep their meaning whether or not it is there.
Item STR(std::span<const Item> arguments) {
  ProcFrame frame("STR", kModule);
  const bool numbers = !arguments.empty() && arguments[0].is_number() &&
                       (!passed(arguments, 1) || arguments[1].is_number()) &&
                       (!passed(arguments, 2) || arguments[2].is_number());
  if (!numbers) {
    return raise_argument_error(1099, "STR", std::vector<Item>(arguments.begin(), arguments.end()));
  }
  std::string text = str_text(arguments);
  if (arguments.size() > 3 && arguments[3].as_logical()) return Item(trim_left_space(text));
  return Item(std::move(text));
}

Item LTRIM(const Item& text) {
  ProcFrame frame("LTRIM", kModule);
  if (!text.is_string()) return raise_argument_error(1101, "LTRIM", {text});
  return Item(trim_left_space(text.as_string()));
}

std::string number_display(const Item& number) {
  if (!number.is_number()) return {};
  return str_text(std::span<const Item>(&number, 1));
}

std::string number_text(const Item& number) { return std::string(trim_left_space(number_display(number))); }

}  // namespace jq
