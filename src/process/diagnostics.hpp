// The INFO and BUILD start-up reports on the error stream.
#pragma once

namespace jq {

void write_info_lines();
void write_build_report();

}  // namespace jq
