// The operating-system line from the Windows version information.
#include "platform/win32/os_version.hpp"

#include <cstdio>

#include "platform/win32/windows_api.hpp"

namespace jq::platform::win32 {

// If `<windows.h>` defined any of these values differently, the build stops here instead of the
// edition text quietly going wrong.
static_assert(kPlatformWin32s == VER_PLATFORM_WIN32s);
static_assert(kPlatformWindows == VER_PLATFORM_WIN32_WINDOWS);
static_assert(kPlatformNt == VER_PLATFORM_WIN32_NT);
static_assert(kPlatformCe == 3);  // VER_PLATFORM_WIN32_CE, absent from desktop headers
static_assert(kProductWorkstation == VER_NT_WORKSTATION);
static_assert(kProductDomainController == VER_NT_DOMAIN_CONTROLLER);
static_assert(kProductServer == VER_NT_SERVER);
static_assert(kSuiteEnterprise == VER_SUITE_ENTERPRISE);
static_assert(kSuiteDatacenter == VER_SUITE_DATACENTER);
static_assert(kSuitePersonal == VER_SUITE_PERSONAL);
static_assert(kSuiteBlade == VER_SUITE_BLADE);

namespace {

// The tests run from the highest minor down, so 4.90 gives ME and not 98; minors 10 to 89 give 98,
// and anything else, including any major other than 4, gives 95.
const char* windows_9x_name(const OsVersion& v) {
  if (v.major == 4 && v.minor >= 90) return " ME";
  if (v.major == 4 && v.minor >= 10) return " 98";
  return " 95";
}

// Only 5.0, 5.1 and 5.2 have their own names; every other NT figure, 6.x and later included, gets
// plain " NT".
const char* nt_name(const OsVersion& v) {
  if (v.major == 5 && v.minor == 0) return " 2000";
  if (v.major == 5 && v.minor == 1) return " XP";
  if (v.major == 5 && v.minor == 2) return " Server 2003";
  return " NT";
}

// Datacenter is tested before Enterprise, so a mask with both bits gives Datacenter, and the Blade
// bit counts only on 5.2. For example, 5.0 with suite 0x0080 gives " Datacenter Server".
const char* nt_server_edition(const OsVersion& v) {
  if (v.major == 4) return " Server 4.0";
  bool server_2003 = v.major == 5 && v.minor == 2;
  if ((v.suite & kSuiteDatacenter) != 0) return server_2003 ? " Datacenter Edition" : " Datacenter Server";
  if ((v.suite & kSuiteEnterprise) != 0) return server_2003 ? " Enterprise Edition" : " Advanced Server";
  if (server_2003 && (v.suite & kSuiteBlade) != 0) return " Web Edition";
  return server_2003 ? " Standard Edition" : " Server";
}

// Only the workstation value is tested, so domain controllers and any unknown product type take
// the server wording.
const char* nt_edition(const OsVersion& v) {
  if (v.product != kProductWorkstation) return nt_server_edition(v);
  if (v.major == 4) return " Workstation 4.0";
  if ((v.suite & kSuitePersonal) != 0) return " Home Edition";
  return " Professional";
}

// An unknown platform id gives no edition, so the line starts with "Windows" and the figures.
std::string edition(const OsVersion& v) {
  switch (v.platform) {
    case kPlatformWin32s: return " 32s";
    case kPlatformWindows: return windows_9x_name(v);
    case kPlatformCe: return " CE";
    case kPlatformNt: return std::string(nt_name(v)) + nt_edition(v);
    default: return "";
  }
}

// Only spaces are cut, not tabs; text that is all blanks gives "", so os_line then adds no
// service-pack part.
std::string trimmed(const std::string& text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// RtlGetVersion is exported by ntdll but declared only in the driver kit.
using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOEXW*);

// Writes to out only after RtlGetVersion returned status 0; on any false return out is untouched,
// ready for the fallback.
bool read_true_version(OsVersion& out) {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  if (ntdll == nullptr) return false;
  FARPROC proc = GetProcAddress(ntdll, "RtlGetVersion");
  if (proc == nullptr) return false;
  // Through void(*)() so the compiler accepts the change of signature.
  auto rtl_get_version = reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void (*)()>(proc));
  OSVERSIONINFOEXW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  if (rtl_get_version(&info) != 0) return false;
  out.platform = info.dwPlatformId;
  out.major = info.dwMajorVersion;
  out.minor = info.dwMinorVersion;
  out.build = info.dwBuildNumber;
  out.product = info.wProductType;
  out.suite = info.wSuiteMask;
  // The array is zeroed and the conversion may use at most 255 bytes, so the text stays terminated
  // even when the conversion truncates or fails.
  char pack[256] = {};
  WideCharToMultiByte(CP_ACP, 0, info.szCSDVersion, -1, pack, sizeof(pack) - 1, nullptr, nullptr);
  out.service_pack = pack;
  return true;
}

// When the system refuses the extended structure, it is asked again with the plain size, and
// product and suite then stay 0.
void read_reported_version(OsVersion& out) {
  OSVERSIONINFOEXA info{};
  info.dwOSVersionInfoSize = sizeof(info);
  if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info))) {
    info = OSVERSIONINFOEXA{};
    info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
    GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info));
  }
  out.platform = info.dwPlatformId;
  out.major = info.dwMajorVersion;
  out.minor = info.dwMinorVersion;
  out.build = info.dwBuildNumber;
  out.product = info.wProductType;
  out.suite = info.wSuiteMask;
  out.service_pack = info.szCSDVersion;
}

}  // namespace

// Example: platform 1, major 4, minor 10, build 0x040A08AE keeps 0x08AE = 2222, giving "Windows 98
// 4.10.2222"; a build of 950 is padded to "0950".
std::string os_line(const OsVersion& v) {
  // 95, 98 and ME keep major and minor version in the high word of the
  // build number.
  unsigned build = v.platform == kPlatformWindows ? (v.build & 0xFFFFu) : v.build;
  char figures[64];
  std::snprintf(figures, sizeof(figures), " %lu.%02lu.%04d", static_cast<unsigned long>(v.major),
                static_cast<unsigned long>(v.minor), static_cast<int>(build));
  std::string line = "Windows" + edition(v) + figures;
  std::string pack = trimmed(v.service_pack);
  if (!pack.empty()) line += " " + pack;
  return line;
}

// Starts from the NT defaults and asks RtlGetVersion first, using GetVersionExA only when that
// cannot be used.
OsVersion current_os_version() {
  OsVersion v;
  if (!read_true_version(v)) read_reported_version(v);
  return v;
}

}  // namespace jq::platform::win32
