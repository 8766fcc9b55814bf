// The local date and time as a test works them out for itself: from the
// UTC clock and the time zone the test runs in, so that a date or a time
// the code under test took from UTC where it must take the local one
// differs from what the test expects. The time-zone runs (jq_time_zone_runs
// in tests/CMakeLists.txt) set TZ to zones far from UTC without daylight
// saving; their offsets are known here, and for them the C library is not
// asked: the Windows C library reads TZ in a format of its own and takes
// such a name for UTC, while the system's clock calls under wine take the
// zone from it as the Linux ones do. In any other zone (TZ not set, as on
// a workstation) the C library's local time is the answer.
#pragma once

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string_view>

namespace jq::test {

struct LocalMoment {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;

  friend bool operator==(const LocalMoment&, const LocalMoment&) = default;
};

struct KnownZone {
  std::string_view name;
  int offset_minutes;  // local time minus UTC
};
inline constexpr KnownZone kKnownZones[] = {
    {"Pacific/Kiritimati", 14 * 60},  // the furthest ahead of UTC
    {"Pacific/Pago_Pago", -11 * 60},  // nearly the furthest behind
};

// The offset of the zone TZ names, when it is one of the zones above.
inline std::optional<int> known_zone_offset_minutes() {
  const char* tz = std::getenv("TZ");
  if (tz == nullptr) return std::nullopt;
  for (const KnownZone& zone : kKnownZones) {
    if (zone.name == tz) return zone.offset_minutes;
  }
  return std::nullopt;
}

inline LocalMoment local_moment(std::chrono::system_clock::time_point when) {
  namespace chr = std::chrono;
  if (const std::optional<int> offset = known_zone_offset_minutes()) {
    const auto local = chr::floor<chr::seconds>(when) + chr::minutes(*offset);
    const auto day = chr::floor<chr::days>(local);
    const chr::year_month_day date(day);
    const chr::hh_mm_ss<chr::seconds> time(local - day);
    return {static_cast<int>(date.year()),
            static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day())),
            static_cast<int>(time.hours().count()),
            static_cast<int>(time.minutes().count()),
            static_cast<int>(time.seconds().count())};
  }
  const std::time_t t = chr::system_clock::to_time_t(when);
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &t);
#else
  localtime_r(&t, &tm);
#endif
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

inline LocalMoment local_now() { return local_moment(std::chrono::system_clock::now()); }

// The local moments just before and just after something the test runs:
// whatever the code read of the clock in between lies between them.
struct LocalSpan {
  LocalMoment before;
  LocalMoment after;

  bool same_day(int year, int month, int day) const {
    return (before.year == year && before.month == month && before.day == day) ||
           (after.year == year && after.month == month && after.day == day);
  }
  // A time of day (seconds since midnight) within the span, which may
  // cross midnight.
  bool holds_time(int hour, int minute, int second) const {
    const int t = hour * 3600 + minute * 60 + second;
    const int from = before.hour * 3600 + before.minute * 60 + before.second;
    const int to = after.hour * 3600 + after.minute * 60 + after.second;
    return from <= to ? from <= t && t <= to : t >= from || t <= to;
  }
};

template <typename Action>
LocalSpan local_span_of(Action&& action) {
  LocalSpan span;
  span.before = local_now();
  action();
  span.after = local_now();
  return span;
}

}  // namespace jq::test
