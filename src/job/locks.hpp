// The helper module "locks": open, lock and append with retries within a
// time budget in seconds (0 = no limit), for tables shared with other
// programs. Each reports success as a logical and raises nothing of its own.
#pragma once

#include "runtime/item.hpp"

namespace jq {

Item NET_USE(const Item& file, const Item& alias, const Item& exclusive, const Item& wait);
Item REC_LOCK(const Item& wait);
Item FIL_LOCK(const Item& wait);
Item ADD_REC(const Item& wait);

}  // namespace jq
