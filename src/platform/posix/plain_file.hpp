// The files the program empties or writes beside the table (trace.log,
// error.log) lie in a folder that other workstations share, so anyone may
// have put a link, a FIFO or a device there under that name. Such a file is
// opened only when it is a plain file of the folder itself.
#pragma once

#include <fcntl.h>

namespace jq::platform::posix {

// Added to the open: a symbolic link as the last part of the name fails
// (ELOOP) instead of being followed to a file anywhere else; a FIFO without
// a reader or a device that waits for a carrier cannot hold the open up;
// a terminal never becomes the controlling one.
inline constexpr int kPlainFileFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// True when the name exists and is anything but a plain file. Looked at
// before the open, so that a device is not even opened (an open alone can
// rewind a tape or hang up a line).
bool names_other_than_plain_file(const char* name);

// True when the open descriptor is a side file that may be emptied: a
// plain file with exactly one name that is not the table (fs.hpp,
// keep_side_files_off). Looked at after the open as well, since the name
// may have been replaced in between, and before anything is emptied.
bool is_lone_side_file(int fd);

// True when the open descriptor is the table (keep_side_files_off): the
// same device and inode as the file the table's name names.
bool is_the_table(int fd);

}  // namespace jq::platform::posix
