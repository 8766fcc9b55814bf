// The version information Windows reports, and the operating-system line
// of the diagnostics and the error log made from it. The line is a pure
// function of the figures, so every edition can be tested on any Windows
// (wine included), whatever version that system itself reports.
#pragma once

#include <cstdint>
#include <string>

namespace jq::platform::win32 {

// Values of dwPlatformId, wProductType and wSuiteMask as Windows defines
// them (checked against <windows.h> in os_version.cpp).
inline constexpr std::uint32_t kPlatformWin32s = 0;
inline constexpr std::uint32_t kPlatformWindows = 1;  // 95, 98, ME
inline constexpr std::uint32_t kPlatformNt = 2;
inline constexpr std::uint32_t kPlatformCe = 3;
inline constexpr std::uint8_t kProductWorkstation = 1;
inline constexpr std::uint8_t kProductDomainController = 2;
inline constexpr std::uint8_t kProductServer = 3;
inline constexpr std::uint16_t kSuiteEnterprise = 0x0002;
inline constexpr std::uint16_t kSuiteDatacenter = 0x0080;
inline constexpr std::uint16_t kSuitePersonal = 0x0200;
inline constexpr std::uint16_t kSuiteBlade = 0x0400;

struct OsVersion {
  std::uint32_t platform = kPlatformNt;
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t build = 0;  // for 95/98/ME only the low word means the build
  std::uint8_t product = kProductWorkstation;
  std::uint16_t suite = 0;
  std::string service_pack;  // e.g. "Service Pack 3"; may be empty or blank
};

// "Windows" + edition + " major.minor(2 digits).build(4 digits)" + the
// service-pack text after a blank when it is not blank.
std::string os_line(const OsVersion& version);

// What the running system reports. RtlGetVersion gives the true figures;
// GetVersionExA would report 6.2 on every later Windows to a program
// without a compatibility manifest.
OsVersion current_os_version();

}  // namespace jq::platform::win32
