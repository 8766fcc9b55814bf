// Clock services on Windows: GetTickCount64, Sleep, GetLocalTime.
#include "platform/clock.hpp"

#include "platform/win32/windows_api.hpp"

namespace jq::platform {

std::int64_t monotonic_ms() {
  // The 64-bit tick never wraps (the 32-bit GetTickCount wraps after 49.7
  // days, which a workstation left running reaches).
  return static_cast<std::int64_t>(GetTickCount64());
}

void sleep_ms(int milliseconds) {
  if (milliseconds <= 0) return;
  Sleep(static_cast<DWORD>(milliseconds));
}

LocalTime local_time() {
  SYSTEMTIME st{};
  GetLocalTime(&st);
  return LocalTime{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
}

}  // namespace jq::platform
