// Operating-system error codes in the Windows numbering, which is what the
// messages, the error object and the error log show on every platform.
#pragma once

namespace jq::platform {

inline constexpr int kOsFileNotFound = 2;
inline constexpr int kOsPathNotFound = 3;
inline constexpr int kOsTooManyOpenFiles = 4;
inline constexpr int kOsAccessDenied = 5;
inline constexpr int kOsInvalidHandle = 6;
inline constexpr int kOsNotEnoughMemory = 8;
inline constexpr int kOsWriteFault = 29;
inline constexpr int kOsReadFault = 30;
inline constexpr int kOsSharingViolation = 32;
inline constexpr int kOsLockViolation = 33;
inline constexpr int kOsHandleEof = 38;
inline constexpr int kOsFileExists = 80;
inline constexpr int kOsInvalidParameter = 87;
inline constexpr int kOsDiskFull = 112;
inline constexpr int kOsInvalidName = 123;
inline constexpr int kOsAlreadyExists = 183;
inline constexpr int kOsFileTooLarge = 223;

// The native error number of the last failed call, mapped (errno on POSIX,
// GetLastError on Windows).
int last_os_code();

}  // namespace jq::platform
