// Day numbers and the proleptic Gregorian calendar, the "YYYYMMDD" form
// that table fields and error arguments use, and the date text that the
// date-format setting shapes.
#include "runtime/date.hpp"

#include "platform/clock.hpp"
#include "runtime/settings.hpp"
#include "runtime/text.hpp"

namespace jq {

namespace {

// Only years 1 to 9999 are dates: they are what four year digits hold.
constexpr int kFirstYear = 1;
constexpr int kLastYear = 9999;

constexpr bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

constexpr int days_in_month(int year, int month) {
  constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

constexpr bool is_valid(int year, int month, int day) {
  return year >= kFirstYear && year <= kLastYear && month >= 1 && month <= 12 && day >= 1 &&
         day <= days_in_month(year, month);
}

// Counting from March makes February, the month of varying length, the
// last of the counted year, so that 153/5 days per month-step fits the rest.
constexpr std::int32_t day_number(int year, int month, int day) {
  const int a = (14 - month) / 12;
  const int y = year + 4800 - a;
  const int m = month + 12 * a - 3;
  return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

constexpr CalendarDate calendar_date(std::int32_t julian) {
  const int a = julian + 32044;
  const int b = (4 * a + 3) / 146097;
  const int c = a - 146097 * b / 4;
  const int d = (4 * c + 3) / 1461;
  const int e = c - 1461 * d / 4;
  const int m = (5 * e + 2) / 153;
  return CalendarDate{100 * b + d - 4800 + m / 10, m + 3 - 12 * (m / 10), e - (153 * m + 2) / 5 + 1};
}

constexpr std::int32_t kFirstDay = day_number(kFirstYear, 1, 1);
constexpr std::int32_t kLastDay = day_number(kLastYear, 12, 31);
static_assert(day_number(2000, 1, 1) == 2451545);
static_assert(day_number(1970, 1, 1) == 2440588);
static_assert(kFirstDay == 1721426);
static_assert(calendar_date(2451545).year == 2000 && calendar_date(2451545).day == 1);

// The last `count` digits of `value`, zero-padded on the left.
std::string last_digits(int value, std::size_t count) {
  std::string digits = std::to_string(value);
  if (digits.size() < count) digits.insert(0, count - digits.size(), '0');
  return digits.substr(digits.size() - count);
}

}  // namespace

std::int32_t julian_from_calendar(int year, int month, int day) {
  return is_valid(year, month, day) ? day_number(year, month, day) : 0;
}

CalendarDate calendar_from_julian(std::int32_t julian) {
  if (julian < kFirstDay || julian > kLastDay) return {};
  return calendar_date(julian);
}

std::string date_to_digits(std::int32_t julian) {
  CalendarDate date = calendar_from_julian(julian);
  if (date.year == 0) return std::string(8, ' ');
  return last_digits(date.year, 4) + last_digits(date.month, 2) + last_digits(date.day, 2);
}

std::int32_t date_from_digits(std::string_view digits) {
  if (digits.size() != 8) return 0;
  int fields[3] = {0, 0, 0};
  constexpr std::size_t kStart[3] = {0, 4, 6};
  constexpr std::size_t kLength[3] = {4, 2, 2};
  for (int f = 0; f < 3; ++f) {
    for (std::size_t i = 0; i < kLength[f]; ++i) {
      const char c = digits[kStart[f] + i];
      if (c < '0' || c > '9') return 0;
      fields[f] = fields[f] * 10 + (c - '0');
    }
  }
  return julian_from_calendar(fields[0], fields[1], fields[2]);
}

// Each run of one letter (y, m or d, in either case) in the format stands
// for that many digits of the year, month or day: the last ones, so "yy"
// shows 26 for 2026 and "yyyy" 2026. Every other character stands for
// itself. The empty date keeps the layout with blanks for digits.
std::string date_to_text(std::int32_t julian) {
  const std::string& format = setting_text(Set::date_format);
  const CalendarDate date = calendar_from_julian(julian);
  const bool empty = date.year == 0;
  std::string text;
  for (std::size_t i = 0; i < format.size();) {
    const char letter = lower_ascii(format[i]);
    std::size_t run = 1;
    while (i + run < format.size() && lower_ascii(format[i + run]) == letter) ++run;
    const int value = letter == 'y' ? date.year : letter == 'm' ? date.month : date.day;
    if (letter != 'y' && letter != 'm' && letter != 'd') {
      text.append(format, i, run);
    } else if (empty) {
      text.append(run, ' ');
    } else {
      text += last_digits(value, run);
    }
    i += run;
  }
  return text;
}

std::int32_t today() {
  const platform::LocalTime now = platform::local_time();
  return julian_from_calendar(now.year, now.month, now.day);
}

}  // namespace jq
