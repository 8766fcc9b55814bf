// The job module JQ: MAIN, the entry procedure, and INIT_DBF, the pass
// over the table.
#pragma once

#include "runtime/item.hpp"

namespace jq {

// The file the job's table is, in the current folder, as the open forms its
// name from the alias "jq".
inline constexpr const char* kJobTableFile = "jq.dbf";

void MAIN();
Item INIT_DBF();

}  // namespace jq
