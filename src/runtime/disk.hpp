// Drive and folder operations of the runtime.
#pragma once

#include "runtime/item.hpp"

namespace jq {

// DISKREADY(drive): true when the drive named by the first character can
// be made the current drive (the current drive is put back afterwards). An
// empty text, or one that does not begin with a letter, tests the current
// drive.
Item DISKREADY(const Item& drive);

// DIRMAKE(name): creates one folder (the file-name conversion applies);
// 0 on success, the negated OS code on failure.
Item DIRMAKE(const Item& name);

}  // namespace jq
