// The look an open takes at the file system under its table before the
// table is used: whether the locks of the protocol keep programs apart
// there at all (platform/lock_separation.hpp).
#pragma once

#include <string>
#include <string_view>

namespace jq {

// For a table just opened as `os_name` (its open holds the share byte).
// True when its locks keep programs apart, or when that cannot be told.
// Otherwise raises the lock failure "Locks not kept apart" (generic code
// 41, subcode 1023, subsystem `subsystem`, the file name, no retry and no
// default: the file system will not change while the answer is awaited,
// and going on would count records no lock protected) and returns false.
bool locks_kept_apart(const std::string& os_name, std::string_view subsystem);

}  // namespace jq
