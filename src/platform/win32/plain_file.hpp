// The files the program empties or writes beside the table (trace.log,
// error.log) lie in a folder that other workstations share. On Windows a
// name there may be a symbolic link or junction (a reparse point) made by
// someone else: such a file is opened without following the link
// (kPlainFileFlags). It is used only when it is a plain disk file with one
// name that is not the table: a hard link (CreateHardLink) gives a file a
// second name in any folder of the volume, and emptying that name would
// empty the file.
#pragma once

#include "platform/win32/windows_api.hpp"

namespace jq::platform::win32 {

inline constexpr DWORD kPlainFileFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;

// True when the handle is a side file that may be emptied or written
// (above; the table is the name given to keep_side_files_off).
bool is_lone_side_file(HANDLE handle);

// True when the handle is open on the table (keep_side_files_off): the
// same volume serial number and file index as the file the table's name
// names.
bool is_the_table(HANDLE handle);

}  // namespace jq::platform::win32
