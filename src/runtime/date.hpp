// Dates as day numbers (the Julian day; 0 is the empty date) and their
// texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace jq {

struct CalendarDate {
  int year = 0;
  int month = 0;
  int day = 0;
};

// 0 when the date is not valid (month 13, 30 February...).
std::int32_t julian_from_calendar(int year, int month, int day);
// The empty date (0) gives all zeros.
CalendarDate calendar_from_julian(std::int32_t julian);

// "YYYYMMDD", or eight blanks for the empty date.
std::string date_to_digits(std::int32_t julian);
// Eight digits to a day number; blanks, any other length or an invalid
// date give 0.
std::int32_t date_from_digits(std::string_view digits);

// The date in the date-format setting (4), e.g. "12/16/26" for "mm/dd/yy";
// the empty date shows its format with blanks in place of digits.
std::string date_to_text(std::int32_t julian);

// Today's date from the local clock.
std::int32_t today();

}  // namespace jq
