// FUN_FOLDER of the module "_fun1": creates a folder path level by level
// after checking that its drive is ready.
#pragma once

#include "runtime/item.hpp"

namespace jq {

// False only when the path names a drive that is not ready.
Item FUN_FOLDER(const Item& path);

}  // namespace jq
