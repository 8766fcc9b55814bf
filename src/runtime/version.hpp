// What this build says about itself in the diagnostics and the error log.
#pragma once

#include <string>

namespace jq {

std::string runtime_version_line();  // "jqjob 0.1.0"
std::string compiler_line();         // compiler name and version
std::string build_date_line();       // date and time of the build

}  // namespace jq
