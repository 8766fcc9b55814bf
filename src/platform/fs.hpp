// Whole-file services for the few places that do not need a table file
// handle: existence tests, emptying, writing a small file, folders.
// Names reach the OS exactly as given; callers apply the file-name
// conversion first.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace jq::platform {

bool file_exists(const std::string& name);
bool is_directory(const std::string& name);

// The side files (trace.log, error.log) are emptied or replaced only when
// they are plain files of their folder with exactly one name, and not the
// file named here (the table). A second name of a file is a hard link that
// anyone on the share may have made, to the table itself or to a file of
// any other folder; emptying it would empty that file. Set once at
// start-up, before the first side file is touched; until then only the
// count of names is looked at.
void keep_side_files_off(const std::string& table_name);

// Whether the handle, numbered as write_handle numbers it, is open on the
// file named to keep_side_files_off (the same file, by device and inode,
// or volume and file index, whatever name it was opened by). False until
// that name is set, and for a handle that is not open.
bool handle_is_the_table(int handle);

// Empties the file if it exists as a side file as above; never creates it,
// never follows a symbolic link, never opens a FIFO or a device. True when
// emptied.
bool truncate_if_exists(const std::string& name);

// Creates or replaces a plain file with these bytes, on the same terms: a
// name that is a symbolic link, a FIFO, a device, a folder, a file with
// more than one name or the table is refused with "access denied" and left
// as it is. A file that not all the bytes reached (a full disk) is removed.
// Returns 0 or the Windows-style OS code of the failure.
int replace_plain_file(const std::string& name, std::string_view bytes);

// Whether the name is there as anything but a folder: a file, a FIFO, a
// device or a symbolic link (not followed: a dangling one counts).
bool names_non_folder(const std::string& name);

// Removes the file if it is an empty side file (as above) that no other
// program has open: the remains of a write that did not get through. True
// when removed.
bool remove_empty_side_file(const std::string& name);

// Creates or replaces the file with these bytes (append adds to its end).
// Returns 0 or the Windows-style OS code of the failure.
int write_file(const std::string& name, std::string_view bytes, bool append);

// Creates one folder. Returns 0 or the Windows-style OS code of the failure
// (183 when it exists already, 3 when the parent is missing).
int make_directory(const std::string& name);

// The name as an absolute path: the current folder's own path joined with
// it when it is relative. Nothing when the current folder has no path any
// more (it was removed under the process) or the OS refuses the name.
std::optional<std::string> absolute_name(const std::string& name);

// Whether the drive (a letter; '\0' for the current drive) can be made the
// current drive; the current drive is put back afterwards. A POSIX system
// has one file tree and no drive letters: only the current drive is ready.
bool drive_ready(char drive_letter);

}  // namespace jq::platform
