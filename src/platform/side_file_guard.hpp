// The name of the file that no side file may be (fs.hpp,
// keep_side_files_off), for the bindings' side-file checks.
#pragma once

#include <string>

namespace jq::platform {

// Empty until keep_side_files_off has run.
const std::string& side_file_guard();

}  // namespace jq::platform
