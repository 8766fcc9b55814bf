// The job module JQ: MAIN, the entry procedure, and INIT_DBF, the pass
// over the table.
#pragma once

#include "runtime/item.hpp"

namespace jq {

void MAIN();
Item INIT_DBF();

}  // namespace jq
