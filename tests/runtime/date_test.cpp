// Dates: day numbers and the calendar (checked against the standard
// library's civil calendar over every day of years 1 to 9999), the
// "YYYYMMDD" form, date texts by the date-format setting, today.
#include "runtime/date.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/clock.hpp"
#include "runtime/settings.hpp"
#include "support/error_recorder.hpp"
#include "support/local_clock.hpp"

namespace jq {
namespace {

namespace chr = std::chrono;

// The day number of 1970-01-01, where the standard library's days start.
constexpr std::int32_t kUnixEpochDay = 2440588;

// Each test starts from fresh settings, so a date format set by one test is not seen by the next.
// The error recorder is kept for the test's life, and TextByTheDateFormatSetting checks at its end
// that it is still empty.
class DateTest : public ::testing::Test {
 protected:
  void SetUp() override { create_settings(); }
  test::ErrorRecorder recorder_;
};

// Converts one day number and compares all three fields. Each failure message carries the day
// number, so a failure inside a loop names the day that failed.
void expect_calendar(std::int32_t julian, int year, int month, int day) {
  CalendarDate date = calendar_from_julian(julian);
  EXPECT_EQ(date.year, year) << julian;
  EXPECT_EQ(date.month, month) << julian;
  EXPECT_EQ(date.day, day) << julian;
}

// Each case is checked in both directions. For example, 2000-01-01 is 2451545, and 1970-01-01 is
// 2440588, which equals kUnixEpochDay. The two 1582 days are 11 numbers apart, just as their dates
// are. Year 1 and year 9999 mark the ends of the valid range.
TEST_F(DateTest, KnownDays) {
  struct Case {
    int year, month, day;
    std::int32_t julian;
  };
  const Case cases[] = {
      {2000, 1, 1, 2451545},   {1970, 1, 1, 2440588},   {1858, 11, 17, 2400001},
      {1582, 10, 15, 2299161}, {1582, 10, 4, 2299150},  // proleptic: no gap at the reform
      {2000, 2, 29, 2451604},  {1900, 3, 1, 2415080},   {1, 1, 1, 1721426},
      {9999, 12, 31, 5373484}, {2026, 12, 16, 2461391},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(julian_from_calendar(c.year, c.month, c.day), c.julian) << c.year << "-" << c.month;
    expect_calendar(c.julian, c.year, c.month, c.day);
  }
}

// This walks about 3.65 million days. ASSERT stops at the first mismatch instead of reporting
// millions of them. Each day is also round-tripped through julian_from_calendar and through the
// eight-digit form.
TEST_F(DateTest, EveryDayOfYearsOneTo9999MatchesTheCivilCalendar) {
  const std::int32_t first = julian_from_calendar(1, 1, 1);
  const std::int32_t last = julian_from_calendar(9999, 12, 31);
  for (std::int32_t julian = first; julian <= last; ++julian) {
    // Shifts to the standard library's day count. For example, julian 2440589 becomes days{1},
    // which is 1970-01-02.
    const chr::year_month_day civil{chr::sys_days{chr::days{julian - kUnixEpochDay}}};
    const CalendarDate date = calendar_from_julian(julian);
    ASSERT_EQ(date.year, static_cast<int>(civil.year())) << julian;
    ASSERT_EQ(date.month, static_cast<int>(static_cast<unsigned>(civil.month()))) << julian;
    ASSERT_EQ(date.day, static_cast<int>(static_cast<unsigned>(civil.day()))) << julian;
    ASSERT_EQ(julian_from_calendar(date.year, date.month, date.day), julian);
    ASSERT_EQ(date_from_digits(date_to_digits(julian)), julian);
  }
}

// A month outside 1..12, a day past the month's end, or a year outside 1..9999 all give 0. So does
// February 29 in 1900, 2100 and 2023. Day numbers at or below 0, and those outside
// 1721426..5373484, read back as 0-0-0. 1721425 is the day before 0001-01-01, and 5373485 is the
// day after 9999-12-31.
TEST_F(DateTest, InvalidDatesAreTheEmptyDate) {
  struct Case {
    int year, month, day;
  };
  const Case cases[] = {
      {2026, 2, 30}, {2026, 13, 1}, {2026, 0, 1},  {2026, 1, 0}, {2026, 4, 31}, {1900, 2, 29},  {2100, 2, 29},
      {2023, 2, 29}, {0, 1, 1},     {10000, 1, 1}, {-5, 1, 1},   {2026, 1, 32}, {2026, -1, 10},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(julian_from_calendar(c.year, c.month, c.day), 0) << c.year << "-" << c.month << "-" << c.day;
  }
  // 2024 is divisible by 4 and 1600 by 400, so both have a February 29.
  EXPECT_NE(julian_from_calendar(2024, 2, 29), 0);
  EXPECT_NE(julian_from_calendar(1600, 2, 29), 0);
  for (std::int32_t julian : {0, -1, 1, 1721425, 5373485, 2147483647}) expect_calendar(julian, 0, 0, 0);
}

// Output is always eight characters: a zero-padded year, so year 1 gives "00010101", and eight
// blanks for the empty date. Parsing accepts only exactly eight digits that form a valid date. Any
// other length, blanks, signs, letters, year 0 or an impossible day gives 0.
TEST_F(DateTest, EightDigitForm) {
  EXPECT_EQ(date_to_digits(2451545), "20000101");
  EXPECT_EQ(date_to_digits(1721426), "00010101");
  EXPECT_EQ(date_to_digits(5373484), "99991231");
  EXPECT_EQ(date_to_digits(0), "        ");
  EXPECT_EQ(date_to_digits(-3), "        ");

  EXPECT_EQ(date_from_digits("20000101"), 2451545);
  EXPECT_EQ(date_from_digits("20240229"), 2460370);
  const char* invalid[] = {"",         "        ", "2000010",  "200001011", "20000132", "20001301", "19000229",
                           "2000 101", " 2000101", "2000-1-1", "00000101",  "abcdefgh", "2000010a"};
  for (const char* text : invalid) EXPECT_EQ(date_from_digits(text), 0) << '"' << text << '"';
}

// Runs of d, m and y in either case become the day's digits. Other characters are copied as they
// are. The run length picks the digits: y gives "6", yy gives "26" and yyy gives "026" for 2026.
// For the empty date, the letter positions become blanks.
TEST_F(DateTest, TextByTheDateFormatSetting) {
  const std::int32_t day = julian_from_calendar(2026, 7, 4);
  struct Case {
    const char* format;
    std::string text;
    std::string empty;
  };
  const Case cases[] = {
      {"mm/dd/yy", "07/04/26", "  /  /  "},
      {"dd.mm.yyyy", "04.07.2026", "  .  .    "},
      {"yyyy-mm-dd", "2026-07-04", "    -  -  "},
      {"YYYY/MM/DD", "2026/07/04", "    /  /  "},
      {"yy.mm.dd", "26.07.04", "  .  .  "},
      {"d/m/y", "4/7/6", " / / "},
      {"dd mm yyy", "04 07 026", "         "},
      {"mm-yy", "07-26", "  -  "},
      {"[ddmmyyyy]!", "[04072026]!", "[        ]!"},
      {"dd-mm-yyyy at noon", "04-07-2026 at noon", "  -  -     at noon"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SET(args(Set::date_format, c.format));
    EXPECT_EQ(date_to_text(day), c.text) << c.format;
    EXPECT_EQ(date_to_text(0), c.empty) << c.format;
  }
  // The default format, and the epoch setting has no say in output.
  create_settings();
  SET(args(Set::epoch, 2000));
  EXPECT_EQ(date_to_text(julian_from_calendar(1999, 12, 31)), "12/31/99");
  EXPECT_EQ(date_to_text(julian_from_calendar(2101, 1, 2)), "01/02/01");
  EXPECT_TRUE(recorder_.empty());
}

// The local span is taken around the call to today(). The failure message names TZ when it is set.
TEST_F(DateTest, TodayIsTheLocalCalendarDay) {
  std::int32_t day = 0;
  const test::LocalSpan span = test::local_span_of([&] { day = today(); });
  const CalendarDate date = calendar_from_julian(day);
  EXPECT_TRUE(span.same_day(date.year, date.month, date.day))
      << date.year << "-" << date.month << "-" << date.day << " is not the local day of "
      << (std::getenv("TZ") ? std::getenv("TZ") : "this machine");
}

}  // namespace
}  // namespace jq
