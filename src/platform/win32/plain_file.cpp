#include "platform/win32/plain_file.hpp"

#include "platform/side_file_guard.hpp"

namespace jq::platform::win32 {

namespace {

bool same_file(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// Whether the file is the table, under whatever name. The table is
// opened for no access at all, which no share mode refuses, so the check
// works while this or another program has the table open exclusively.
bool is_the_table(const BY_HANDLE_FILE_INFORMATION& side) {
  const std::string& table = side_file_guard();
  if (table.empty()) return false;
  HANDLE h = CreateFileA(table.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool same = GetFileInformationByHandle(h, &info) && same_file(info, side);
  CloseHandle(h);
  return same;
}

}  // namespace

bool is_the_table(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  return GetFileInformationByHandle(handle, &info) && is_the_table(info);
}

bool is_lone_side_file(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info)) return false;
  if ((info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) return false;
  return info.nNumberOfLinks == 1 && !is_the_table(info);
}

}  // namespace jq::platform::win32
