// The OS line for every edition the version information can report.
#include <gtest/gtest.h>

#include "platform/win32/os_version.hpp"

namespace jq::platform::win32 {
namespace {

// Each case pairs a version record (platform, major, minor, build, product type, suite flags,
// service-pack text) with the exact line os_line must build: the edition name, then major, a
// two-digit minor and a build of at least four digits, then the trimmed service-pack text. For 95,
// 98 and ME only the low word of the build counts: 0x040003B6 holds 0x0400 (4.0) in its high word
// and 0x03B6 = 950 in its low word, shown as 4.00.0950.
TEST(OsLineTest, EveryEdition) {
  struct Case {
    OsVersion version;
    const char* line;
  };
  // Short names keep each row of the table on one line.
  constexpr auto nt = kPlatformNt;
  constexpr auto ws = kProductWorkstation;
  constexpr auto server = kProductServer;
  constexpr auto dc = kProductDomainController;
  // The suite flags choose among server editions: on 5.0 enterprise gives Advanced Server, and
  // datacenter with a domain controller gives Datacenter Server; on 5.2 datacenter wins over
  // enterprise in one row, and blade gives Web Edition; personal turns a workstation into Home
  // Edition.
  const Case cases[] = {
      {{kPlatformWin32s, 3, 10, 0, 0, 0, ""}, "Windows 32s 3.10.0000"},
      // 95, 98 and ME keep major and minor in the high word of the build.
      {{kPlatformWindows, 4, 0, 0x040003B6, 0, 0, " B"}, "Windows 95 4.00.0950 B"},
      {{kPlatformWindows, 4, 10, 0x040A07CE, 0, 0, ""}, "Windows 98 4.10.1998"},
      {{kPlatformWindows, 4, 10, 0x040A08AE, 0, 0, " A "}, "Windows 98 4.10.2222 A"},
      {{kPlatformWindows, 4, 90, 0x045A0BB8, 0, 0, ""}, "Windows ME 4.90.3000"},
      {{nt, 4, 0, 1381, ws, 0, "Service Pack 6"}, "Windows NT Workstation 4.0 4.00.1381 Service Pack 6"},
      {{nt, 4, 0, 1381, server, 0, ""}, "Windows NT Server 4.0 4.00.1381"},
      {{nt, 5, 0, 2195, ws, 0, "Service Pack 4"}, "Windows 2000 Professional 5.00.2195 Service Pack 4"},
      {{nt, 5, 0, 2195, server, kSuiteEnterprise, ""}, "Windows 2000 Advanced Server 5.00.2195"},
      {{nt, 5, 0, 2195, dc, kSuiteDatacenter, ""}, "Windows 2000 Datacenter Server 5.00.2195"},
      {{nt, 5, 0, 2195, server, 0, ""}, "Windows 2000 Server 5.00.2195"},
      {{nt, 5, 1, 2600, ws, kSuitePersonal, "Service Pack 3"}, "Windows XP Home Edition 5.01.2600 Service Pack 3"},
      {{nt, 5, 1, 2600, ws, 0, "Service Pack 2"}, "Windows XP Professional 5.01.2600 Service Pack 2"},
      {{nt, 5, 2, 3790, server, 0, "Service Pack 2"}, "Windows Server 2003 Standard Edition 5.02.3790 Service Pack 2"},
      {{nt, 5, 2, 3790, dc, kSuiteEnterprise, ""}, "Windows Server 2003 Enterprise Edition 5.02.3790"},
      {{nt, 5, 2, 3790, server, kSuiteDatacenter | kSuiteEnterprise, ""},
       "Windows Server 2003 Datacenter Edition 5.02.3790"},
      {{nt, 5, 2, 3790, server, kSuiteBlade, ""}, "Windows Server 2003 Web Edition 5.02.3790"},
      // Later systems have no name of their own in this line.
      {{nt, 6, 1, 7601, ws, 0, "Service Pack 1"}, "Windows NT Professional 6.01.7601 Service Pack 1"},
      {{nt, 10, 0, 19045, ws, 0, ""}, "Windows NT Professional 10.00.19045"},
      {{nt, 10, 0, 22631, ws, kSuitePersonal, ""}, "Windows NT Home Edition 10.00.22631"},
      {{nt, 10, 0, 17763, server, kSuiteDatacenter, ""}, "Windows NT Datacenter Server 10.00.17763"},
      {{kPlatformCe, 5, 0, 1400, 0, 0, ""}, "Windows CE 5.00.1400"},
      // A blank service-pack text adds nothing.
      {{nt, 5, 1, 2600, ws, 0, "   "}, "Windows XP Professional 5.01.2600"},
  };
  // Lines are compared whole, so a stray space left at either end of the service-pack text, as in
  // " A ", fails the case.
  for (const Case& c : cases) EXPECT_EQ(os_line(c.version), c.line);
}

}  // namespace
}  // namespace jq::platform::win32
