// Field encodings by kind.
#include "table/field_codec.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/hot_path.hpp"
#include "runtime/date.hpp"
#include "runtime/number_format.hpp"

namespace jq {

namespace {

std::int64_t get_signed_le(std::string_view bytes) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    v |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  }
  const unsigned bits = static_cast<unsigned>(8 * bytes.size());
  if (bits < 64 && (v >> (bits - 1)) != 0) v |= ~std::uint64_t{0} << bits;  // sign extension
  return static_cast<std::int64_t>(v);
}

std::uint64_t get_unsigned_le(std::string_view bytes) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    v |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  }
  return v;
}

void put_le(char* out, std::uint64_t v, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<char>(static_cast<unsigned char>(v >> (8 * i)));
}

// Display width of an integer field's value, by its length in bytes.
int integer_width(std::uint32_t length) {
  switch (length) {
    case 1: return 4;
    case 2: return 6;
    case 3:
    case 4: return 10;
    default: return 20;
  }
}

bool fits_integer_field(std::int64_t v, std::uint32_t length) {
  if (length >= 8) return true;
  const std::int64_t limit = std::int64_t{1} << (8 * length - 1);
  return v >= -limit && v < limit;
}

// A field's width is the number's true width; one of 99 or more characters
// is shown as the widest a number can be, never as the overflow mark that
// width 99 is.
int field_number_width(int width) { return std::min(width, Item::kWidestWidth); }

// The numeric field a pass reads at every record: no decimals, fewer than
// ten characters, blanks, an optional minus and digits to the end. False
// for any other text, which the general reading then takes; nine digits
// cannot overflow.
JQ_HOT_PATH bool read_plain_whole(std::string_view bytes, std::int64_t& value) {
  std::size_t i = 0;
  while (i < bytes.size() && bytes[i] == ' ') ++i;
  const bool negative = i < bytes.size() && bytes[i] == '-';
  if (negative) ++i;
  std::int64_t whole = 0;
  for (; i < bytes.size(); ++i) {
    const unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) - '0';
    if (digit > 9) return false;
    whole = whole * 10 + digit;
  }
  value = negative ? -whole : whole;
  return true;
}

// Any numeric field's text, through the general reading.
Item decode_numeric_text(const FieldDescriptor& field, std::string_view bytes) {
  const int length = static_cast<int>(field.length);
  const NumericText n = parse_numeric_text(bytes);
  if (field.decimals > 0) {
    return Item::floating(n.value, field_number_width(length - field.decimals - 1), field.decimals);
  }
  if (length >= 10) return Item::floating(n.value, field_number_width(length), 0);
  return Item::integer(n.whole, length);
}

JQ_HOT_PATH Item decode_numeric(const FieldDescriptor& field, std::string_view bytes) {
  const int length = static_cast<int>(field.length);
  std::int64_t whole = 0;
  if (field.decimals == 0 && length < 10 && read_plain_whole(bytes, whole)) return Item::integer(whole, length);
  return decode_numeric_text(field, bytes);
}

JQ_HOT_PATH PutOutcome encode_numeric(const FieldDescriptor& field, const Item& value, char* out) {
  if (!value.is_number()) return PutOutcome::type_mismatch;
  if (field.length == 0) return PutOutcome::too_wide;
  if (value.is_integer() && field.decimals == 0) {
    return format_whole_number(value.as_int64(), out, static_cast<int>(field.length)) ? PutOutcome::ok
                                                                                      : PutOutcome::too_wide;
  }
  const FormattedNumber text = format_number(value, static_cast<int>(field.length), field.decimals);
  std::memcpy(out, text.text.data(), std::min<std::size_t>(text.text.size(), field.length));
  return text.ok ? PutOutcome::ok : PutOutcome::too_wide;
}

PutOutcome encode_integer(const FieldDescriptor& field, const Item& value, char* out) {
  if (!value.is_number()) return PutOutcome::type_mismatch;
  std::int64_t whole = 0;
  if (value.is_floating()) {
    const double v = std::trunc(value.as_double());
    // 2^63 is the first double beyond the 64-bit range.
    if (!std::isfinite(v) || v < -9223372036854775808.0 || v >= 9223372036854775808.0) return PutOutcome::too_wide;
    whole = static_cast<std::int64_t>(v);
  } else {
    whole = value.as_int64();
  }
  if (!fits_integer_field(whole, field.length)) return PutOutcome::too_wide;
  put_le(out, static_cast<std::uint64_t>(whole), field.length);
  return PutOutcome::ok;
}

PutOutcome encode_date(const FieldDescriptor& field, const Item& value, char* out) {
  if (!value.is_date()) return PutOutcome::type_mismatch;
  const std::int32_t julian = value.as_date();
  if (field.length == 3) {
    if (julian < 0 || julian > 0xFFFFFF) return PutOutcome::too_wide;
    put_le(out, static_cast<std::uint64_t>(julian), 3);
    return PutOutcome::ok;
  }
  const std::string digits = date_to_digits(julian);
  if (digits.size() != 8) return PutOutcome::too_wide;
  std::memcpy(out, digits.data(), 8);
  return PutOutcome::ok;
}

}  // namespace

NumericText parse_numeric_text(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  // The value as its significant digits and a power of ten, for a
  // correctly rounded conversion when there is a fraction or the integer
  // part is too long for 64 bits. Zeros before the first significant
  // digit are not kept but counted in the power, wherever they stand: in
  // "0.000000015" the 1 and the 5 are the digits, not the zeros (a
  // numeric field may be 255 characters wide, and its first significant
  // digit as far in). Digits beyond kSignificant are far below a double's
  // precision; in the integer part they still count in the power.
  constexpr std::size_t kSignificant = 40;
  char digits[kSignificant + 1 + 1 + 24];  // sign, digits, 'e', power
  std::size_t used = 0;
  if (negative) digits[used++] = '-';
  const std::size_t first_digit = used;
  std::int64_t power = 0;
  bool point = false;
  bool fraction = false;
  std::uint64_t whole = 0;
  bool whole_fits = true;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    if (!point) {
      // whole * 10 + d overflows 64 bits exactly when whole is past
      // kMax / 10, or at it with d past kMax % 10.
      constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
      if (whole > kMax / 10 || (whole == kMax / 10 && d > kMax % 10)) whole_fits = false;
      whole = whole * 10 + d;
    } else {
      fraction = fraction || d != 0;
    }
    const bool leading_zero = d == 0 && used == first_digit;
    if (used - first_digit < kSignificant && !leading_zero) {
      digits[used++] = c;
      if (point) --power;
    } else if (leading_zero ? point : !point) {
      // A zero before the first significant digit of a fraction moves the
      // digits right; an integer digit beyond those kept moves them left.
      power += point ? -1 : 1;
    }
  }
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  if (whole > limit) whole_fits = false;

  NumericText result;
  result.whole_fits = whole_fits;
  if (whole_fits) result.whole = negative ? static_cast<std::int64_t>(0 - whole) : static_cast<std::int64_t>(whole);
  if (whole_fits && !fraction) {
    result.value = static_cast<double>(result.whole);
  } else if (used > first_digit) {
    digits[used++] = 'e';
    const auto [end, error] = std::to_chars(digits + used, digits + sizeof digits, power);
    (void)error;  // 24 characters hold any 64-bit number
    const auto [stop, range] = std::from_chars(digits, end, result.value);
    (void)stop;
    // Beyond a double's range the value is the largest or the smallest
    // there is, with the text's sign.
    if (range == std::errc::result_out_of_range) {
      result.value = power > 0 ? std::numeric_limits<double>::infinity() : 0.0;
      if (negative) result.value = -result.value;
    }
  }
  if (result.value == 0.0) result.value = 0.0;  // no negative zero
  return result;
}

namespace {

// The kinds other than numbers. Out of line, here and in
// encode_other_kind: inline in decode_field and encode_field, their code
// would lie among the pass's (platform/hot_path.hpp) and spread the code a
// record runs past what the job's budget allows (tests/budget).
[[gnu::noinline]] Item decode_other_kind(const FieldDescriptor& field, std::string_view bytes) {
  switch (field.kind) {
    case FieldKind::character: return Item(std::string(bytes));
    case FieldKind::numeric: return decode_numeric_text(field, bytes);
    case FieldKind::logical: {
      const char c = bytes.empty() ? ' ' : bytes[0];
      return Item(c == 'T' || c == 't' || c == 'Y' || c == 'y');
    }
    case FieldKind::date:
      if (field.length == 3) return Item::date(static_cast<std::int32_t>(get_unsigned_le(bytes)));
      return Item::date(date_from_digits(bytes));
    case FieldKind::integer: return Item::integer(get_signed_le(bytes), integer_width(field.length));
    case FieldKind::double_: {
      const double v = std::bit_cast<double>(get_unsigned_le(bytes));
      const int width = 20 - (field.decimals > 0 ? field.decimals + 1 : 0);
      return Item::floating(v, width, field.decimals);
    }
    case FieldKind::memo: break;
  }
  return Item();
}

// The kinds other than numbers, likewise.
[[gnu::noinline]] PutOutcome encode_other_kind(const FieldDescriptor& field, const Item& value, char* out) {
  switch (field.kind) {
    case FieldKind::character: {
      if (!value.is_string()) return PutOutcome::type_mismatch;
      const std::string& text = value.as_string();
      const std::size_t n = std::min<std::size_t>(text.size(), field.length);
      std::memcpy(out, text.data(), n);
      std::memset(out + n, ' ', field.length - n);
      return PutOutcome::ok;
    }
    case FieldKind::numeric: return encode_numeric(field, value, out);
    case FieldKind::logical:
      if (!value.is_logical()) return PutOutcome::type_mismatch;
      out[0] = value.as_logical() ? 'T' : 'F';
      return PutOutcome::ok;
    case FieldKind::date: return encode_date(field, value, out);
    case FieldKind::integer: return encode_integer(field, value, out);
    case FieldKind::double_:
      if (!value.is_number()) return PutOutcome::type_mismatch;
      put_le(out, std::bit_cast<std::uint64_t>(value.as_double()), 8);
      return PutOutcome::ok;
    case FieldKind::memo: break;
  }
  return PutOutcome::type_mismatch;
}

}  // namespace

JQ_HOT_PATH Item decode_field(const FieldDescriptor& field, std::string_view bytes) {
  // Numbers apart: the pass reads one for every record.
  if (field.kind == FieldKind::numeric) return decode_numeric(field, bytes);
  return decode_other_kind(field, bytes);
}

JQ_HOT_PATH PutOutcome encode_field(const FieldDescriptor& field, const Item& value, char* out) {
  // Numbers apart: the pass writes one for every record it changes.
  if (field.kind == FieldKind::numeric) return encode_numeric(field, value, out);
  return encode_other_kind(field, value, out);
}

std::uint32_t decode_memo_block(const FieldDescriptor& field, std::string_view bytes) {
  if (field.length == 4) return static_cast<std::uint32_t>(get_unsigned_le(bytes));
  std::size_t i = 0;
  while (i < bytes.size() && bytes[i] == ' ') ++i;
  std::uint64_t block = 0;
  for (; i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9'; ++i) {
    block = block * 10 + static_cast<std::uint64_t>(bytes[i] - '0');
    if (block > 0xFFFFFFFFu) return 0;  // no block of a 32-bit file layout
  }
  return static_cast<std::uint32_t>(block);
}

bool encode_memo_block(const FieldDescriptor& field, std::uint32_t block, char* out) {
  if (field.length == 4) {
    put_le(out, block, 4);
    return true;
  }
  if (block == 0) {
    std::memset(out, ' ', field.length);
    return true;
  }
  char digits[16];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, block);
  const std::size_t n = static_cast<std::size_t>(end - digits);
  if (ec != std::errc() || n > field.length) return false;
  std::memset(out, ' ', field.length - n);
  std::memcpy(out + field.length - n, digits, n);
  return true;
}

}  // namespace jq
