// The codes of the errors the table engine raises, and the subsystems that
// raise them: "DBCMD" for the work-area commands, the driver's name
// ("DBFNTX") for errors inside an open table, "BASE" for a field name that
// names nothing.
#pragma once

#include <string_view>

namespace jq {

inline constexpr std::string_view kDbcmd = "DBCMD";
inline constexpr std::string_view kBase = "BASE";
inline constexpr int kGenNotSupported = 30;
inline constexpr int kGenLockFailure = 41;

namespace subcode {
inline constexpr int kOpen = 1001;
inline constexpr int kNoVariable = 1003;
inline constexpr int kNoFileName = 1005;
inline constexpr int kIllegalAlias = 1010;
inline constexpr int kRead = 1010;
inline constexpr int kAliasInUse = 1011;
inline constexpr int kWrite = 1011;
inline constexpr int kCorruption = 1012;
inline constexpr int kNoDriver = 1015;
inline constexpr int kDataType = 1020;
inline constexpr int kDataWidth = 1021;
inline constexpr int kLockRequired = 1022;
inline constexpr int kLocksNotKeptApart = 1023;
inline constexpr int kAppendLock = 1024;
inline constexpr int kReadOnly = 1025;
inline constexpr int kNoWorkarea = 2001;
}  // namespace subcode

}  // namespace jq
