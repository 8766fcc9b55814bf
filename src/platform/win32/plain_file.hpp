// The files the program empties or writes beside the table (trace.log,
// error.log) lie in a folder that other workstations share. On Windows a
// name there may be a symbolic link or junction (a reparse point) made by
// someone else: such a file is opened without following the link
// (kPlainFileFlags) and used only when it is a plain disk file.
#pragma once

#include "platform/win32/windows_api.hpp"

namespace jq::platform::win32 {

inline constexpr DWORD kPlainFileFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;

inline bool is_plain_file(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info)) return false;
  return (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0;
}

}  // namespace jq::platform::win32
