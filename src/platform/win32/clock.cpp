// Clock services on Windows: QueryPerformanceCounter for ticks, Sleep,
// GetLocalTime.
#include "platform/clock.hpp"

#include "platform/win32/windows_api.hpp"

namespace jq::platform {

namespace {

// GetTickCount64 moves in steps of 10 to 16 ms on Windows and unevenly
// under wine, so a 10 ms sleep can measure 0 or 9 ms with it; the keyboard
// layer rations its looks at the console in 5 ms and measures its waits
// with this clock. The performance counter is exact to the millisecond,
// never wraps, and is the same on every processor.
std::int64_t counter_frequency() {
  static const std::int64_t frequency = [] {
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);
    return static_cast<std::int64_t>(f.QuadPart);
  }();
  return frequency;
}

}  // namespace

std::int64_t monotonic_ms() {
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  const std::int64_t f = counter_frequency();
  // Whole seconds first: counter * 1000 overflows after 29 years of uptime
  // at 10 MHz, but within months at the GHz frequencies some systems report.
  return now.QuadPart / f * 1000 + now.QuadPart % f * 1000 / f;
}

void sleep_ms(int milliseconds) {
  if (milliseconds <= 0) return;
  // Sleep may end up to one timer step early for short waits; callers
  // count on having slept at least what they asked, by monotonic_ms.
  const std::int64_t end = monotonic_ms() + milliseconds;
  for (std::int64_t left = milliseconds; left > 0; left = end - monotonic_ms()) {
    Sleep(static_cast<DWORD>(left));
  }
}

LocalTime local_time() {
  SYSTEMTIME st{};
  GetLocalTime(&st);
  return LocalTime{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
}

}  // namespace jq::platform
