// The conversion every file-system operation applies to a file name before
// the operating system sees it: trimming, the directory separator, and the
// case of the file and directory parts.
#pragma once

#include <string>
#include <string_view>

namespace jq {

// `trim` false is for the two operations that skip the trimming step (the
// is-a-directory test and creation with explicit attributes).
std::string convert_file_name(std::string_view name, bool trim = true);

}  // namespace jq
